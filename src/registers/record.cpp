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
    return v == std::floor(v) ? std::to_string(static_cast<long long>(v)) : FormatFixed(v, 3);
  }
  return {};
}

long long MapRecord::Int(std::string_view f) const {
  std::string k = Key(f);
  if (auto it = num_.find(k); it != num_.end()) return static_cast<long long>(it->second);
  if (auto it = text_.find(k); it != text_.end()) {
    long long v = 0;
    return ParseInt64(it->second, v) ? v : 0;
  }
  return 0;
}

int MapRecord::Date(std::string_view f) const { return static_cast<int>(Int(f)); }

double MapRecord::Float(std::string_view f) const {
  std::string k = Key(f);
  if (auto it = num_.find(k); it != num_.end()) return it->second;
  return 0;
}

std::string OverlayRecord::AsciiKey(std::string_view f) {
  std::string k(f);
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return k;
}

}  // namespace tilorm
