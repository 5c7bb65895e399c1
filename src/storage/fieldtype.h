// Field data types and field declarations shared by the dataset base, the
// DBF engine and the register layouts.
#pragma once
#include <string>
#include <vector>

namespace tilorm {

enum class TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftAutoInc,
  ftMemo,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftTimeStamp,
  ftFixedWideChar,
};

// "ftString", "ftBCD" …
const char* FieldTypeName(TFieldType t);

enum class TFieldKind { fkData, fkCalculated };

// One declared field: what a frame declares for its table, in column order.
struct FieldDecl {
  std::string name;
  TFieldType type = TFieldType::ftString;
  int size = 0;             // text fields: characters (0 = the default 20)
  std::string origin;       // "w.d" for N columns
  TFieldKind kind = TFieldKind::fkData;
  std::string displayFormat;
};

using FieldDecls = std::vector<FieldDecl>;

}  // namespace tilorm
