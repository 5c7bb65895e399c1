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

// The families of field types, the one place that says which type is which.
// Text: character fields with a size in characters.
constexpr bool IsTextType(TFieldType t) {
  return t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftWideString ||
         t == TFieldType::ftFixedWideChar;
}
// Text, and the byte and memo fields that take a column's bytes as they are.
constexpr bool IsTextOrBytesType(TFieldType t) {
  return IsTextType(t) || t == TFieldType::ftBytes || t == TFieldType::ftMemo;
}
constexpr bool IsIntegerType(TFieldType t) {
  return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord ||
         t == TFieldType::ftAutoInc || t == TFieldType::ftLargeint;
}
constexpr bool IsFloatType(TFieldType t) { return t == TFieldType::ftFloat || t == TFieldType::ftCurrency; }
// Dates, times and date-times.
constexpr bool IsDateType(TFieldType t) {
  return t == TFieldType::ftDate || t == TFieldType::ftDateTime || t == TFieldType::ftTimeStamp ||
         t == TFieldType::ftTime;
}
// The types whose value is a day (with or without a time of day): a time
// alone is not one.
constexpr bool IsDayType(TFieldType t) {
  return t == TFieldType::ftDate || t == TFieldType::ftDateTime || t == TFieldType::ftTimeStamp;
}
// Numbers of any kind: integers, floats, money (BCD included, which no
// storage here makes but a number it is).
constexpr bool IsNumberType(TFieldType t) {
  return IsIntegerType(t) || IsFloatType(t) || t == TFieldType::ftBCD;
}

enum class TFieldKind { fkData, fkCalculated };

// One declared field: what a frame declares for its table, in column order.
struct FieldDecl {
  std::string name;
  TFieldType type = TFieldType::ftString;
  int size = 0;        // text fields: characters (0 = the default 20)
  std::string origin;  // "w.d" for N columns
  TFieldKind kind = TFieldKind::fkData;
  std::string displayFormat;
};

using FieldDecls = std::vector<FieldDecl>;

}  // namespace tilorm
