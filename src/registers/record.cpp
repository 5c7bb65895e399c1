/*
 * Implements the in-memory record and the single written value: values live in a text map and a
 * number map, both keyed by the upper-cased field name, and each reader converts between them,
 * preferring text where both exist.
 */
#include "registers/record.h"

#include <cmath>

#include "core/text.h"

namespace tilorm {

std::string MapRecord::Key(std::string_view f) { return UpperCase(f); }

bool MapRecord::Has(std::string_view f) const {
  std::string k = Key(f);
  return text_.count(k) || num_.count(k);
}

std::string MapRecord::Text(std::string_view f) const {
  std::string k = Key(f);
  if (auto it = text_.find(k); it != text_.end()) return std::string(TrimRight(it->second));
  if (auto it = num_.find(k); it != num_.end()) {
    double v = it->second;
    // A whole number prints without decimals, so 3.0 reads as "3"; any other goes through
    // FormatFixed with 3.
    return v == std::floor(v) ? std::to_string(static_cast<long long>(v)) : FormatFixed(v, 3);
  }
  return {};
}

long long MapRecord::Int(std::string_view f) const {
  std::string k = Key(f);
  // The cast truncates toward zero, so 2.9 reads as 2.
  if (auto it = num_.find(k); it != num_.end()) return static_cast<long long>(it->second);
  if (auto it = text_.find(k); it != text_.end()) {
    long long v = 0;
    // Text that does not parse as a whole number reads as 0.
    return ParseInt64(it->second, v) ? v : 0;
  }
  return 0;
}

int MapRecord::Date(std::string_view f) const { return static_cast<int>(Int(f)); }

// Only numbers are read here: a field set through SetText reads as 0.
double MapRecord::Float(std::string_view f) const {
  std::string k = Key(f);
  if (auto it = num_.find(k); it != num_.end()) return it->second;
  return 0;
}

std::string WrittenValue::Text() const {
  if (hasText) return std::string(TrimRight(text));
  if (hasNumber)
    return number == std::floor(number) ? std::to_string(static_cast<long long>(number))
                                        : FormatFixed(number, 3);
  return {};
}

long long WrittenValue::Int() const {
  if (hasNumber) return static_cast<long long>(number);
  long long v = 0;
  return hasText && ParseInt64(text, v) ? v : 0;
}

}  // namespace tilorm
