#pragma once
// Field names are looked up by name on every coupon of an export or a check;
// the tables that make that fast hash a name as the dataset compares it:
// ASCII letters without regard to case.

#include <cstdint>
#include <string>
#include <string_view>

namespace tilorm {

inline unsigned char AsciiCapital(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// FNV-1a of a name with ASCII letters in capitals; other bytes as they are.
inline std::uint64_t FieldNameHash(std::string_view name) {
  std::uint64_t h = 14695981039346656037ULL;
  for (char ch : name) h = (h ^ AsciiCapital(static_cast<unsigned char>(ch))) * 1099511628211ULL;
  return h;
}

inline bool IsAsciiName(std::string_view name) {
  for (char ch : name)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

// `capitals` is a name already in ASCII capitals.
inline bool SameFieldName(const std::string& capitals, std::string_view name) {
  if (capitals.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (static_cast<unsigned char>(capitals[i]) != AsciiCapital(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

}  // namespace tilorm
