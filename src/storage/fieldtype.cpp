/*
 * Maps each TFieldType enumerator to its own spelled-out name, the text used when a field's type
 * has to be reported. The switch has one case for every enumerator declared in fieldtype.h, and
 * each result is a string literal with static storage, so a caller may keep the pointer and never
 * frees it.
 */
#include "storage/fieldtype.h"

namespace tilorm {

const char* FieldTypeName(TFieldType t) {
  switch (t) {
    case TFieldType::ftUnknown:
      return "ftUnknown";
    case TFieldType::ftString:
      return "ftString";
    case TFieldType::ftSmallint:
      return "ftSmallint";
    case TFieldType::ftInteger:
      return "ftInteger";
    case TFieldType::ftWord:
      return "ftWord";
    case TFieldType::ftBoolean:
      return "ftBoolean";
    case TFieldType::ftFloat:
      return "ftFloat";
    case TFieldType::ftCurrency:
      return "ftCurrency";
    case TFieldType::ftBCD:
      return "ftBCD";
    case TFieldType::ftDate:
      return "ftDate";
    case TFieldType::ftTime:
      return "ftTime";
    case TFieldType::ftDateTime:
      return "ftDateTime";
    case TFieldType::ftBytes:
      return "ftBytes";
    case TFieldType::ftAutoInc:
      return "ftAutoInc";
    case TFieldType::ftMemo:
      return "ftMemo";
    case TFieldType::ftFixedChar:
      return "ftFixedChar";
    case TFieldType::ftWideString:
      return "ftWideString";
    case TFieldType::ftLargeint:
      return "ftLargeint";
    case TFieldType::ftTimeStamp:
      return "ftTimeStamp";
    case TFieldType::ftFixedWideChar:
      return "ftFixedWideChar";
  }
  // Reached only for a value outside the declared enumerators, such as an integer 99 cast to
  // TFieldType; it then reads as "ftUnknown" instead of leaving the function without a return
  // value.
  return "ftUnknown";
}

}  // namespace tilorm
