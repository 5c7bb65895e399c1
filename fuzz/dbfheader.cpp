// Reads arbitrary bytes as the header area of a register and decodes every
// column of the first record as every field type. Failures must be the
// program's own errors; text and dates must survive a write and a re-read.
#include <cstdint>
#include <vector>

#include "core/errors.h"
#include "storage/dbfformat.h"

using namespace tilorm;
using namespace tilorm::dbf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ConstBytes bytes(data, size);
  DbfLayout L;
  try {
    ReadLayout(bytes, size, true);
  } catch (const Exception&) {
  }
  try {
    L = ReadLayout(bytes, size, false);
  } catch (const Exception&) {
    return 0;
  }
  std::vector<std::uint8_t> rec(L.recordSize, 0);
  for (std::size_t i = 0; i < rec.size() && L.firstRecordOffset + i < size; ++i)
    rec[i] = data[L.firstRecordOffset + i];

  static const TFieldType kTypes[] = {TFieldType::ftString,   TFieldType::ftSmallint, TFieldType::ftInteger,
                                      TFieldType::ftLargeint, TFieldType::ftWord,     TFieldType::ftFloat,
                                      TFieldType::ftCurrency, TFieldType::ftDate,     TFieldType::ftDateTime,
                                      TFieldType::ftBoolean,  TFieldType::ftUnknown};
  FieldTypeOptions opts;
  for (const DbfColumn& c : L.columns) {
    (void)FieldTypeForColumn(c, opts);
    for (TFieldType t : kTypes) {
      DbfValue v;
      try {
        v = DecodeField(c, t, rec);
      } catch (const Exception&) {
        continue;
      }
      std::vector<std::uint8_t> copy = rec;
      try {
        EncodeField(c, t, v, copy);
      } catch (const Exception&) {
        continue;
      }
      DbfValue again = DecodeField(c, t, copy);
      if (v.kind == DbfValue::Kind::Text && again.text != v.text) __builtin_trap();
      if (c.type == 'D' && v.kind == DbfValue::Kind::Date && c.width >= 8 &&
          (again.kind != v.kind || again.integer != v.integer))
        __builtin_trap();
    }
  }
  return 0;
}
