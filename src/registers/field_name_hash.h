#pragma once
// Field names are looked up by name on every coupon of an export or a check;
// the tables that make that fast hash a name as the dataset compares it:
// ASCII letters without regard to case.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tilorm {

inline unsigned char AsciiCapital(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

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

// The name read eight bytes at a time, every byte with its 0x20 bit
// cleared: ASCII letters hash as their capitals (other bytes may meet,
// which only the comparison after the hash tells apart).
inline std::uint64_t FieldNameHash(std::string_view name) {
  constexpr std::uint64_t kCase = 0xDFDFDFDFDFDFDFDFULL, kMul = 0x9E3779B97F4A7C15ULL;
  std::uint64_t h = name.size() * kMul;
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, name.data() + i, 8);
    h = (h ^ (w & kCase)) * kMul;
  }
  if (i < name.size()) {
    std::uint64_t w = 0;
    for (std::size_t k = name.size(); k-- > i;) w = (w << 8) | static_cast<unsigned char>(name[k]);
    h = (h ^ (w & kCase)) * kMul;
  }
  return h ^ (h >> 31);
}

// Names resolved once into an open-addressed table of their places in a
// list; the first of equal names wins. Names with other than ASCII bytes are
// left out (their owners look them up the slow way).
class FieldNameIndex {
 public:
  template <typename Names>
  void Build(const Names& names) {
    std::size_t size = 16;
    while (size < 2 * names.size() + 1) size *= 2;
    slots_.assign(size, Slot());
    int at = 0;
    for (std::string_view name : names) {
      const int index = at++;
      if (!IsAsciiName(name)) continue;
      const std::uint64_t h = FieldNameHash(name);
      std::size_t i = h & (size - 1);
      while (slots_[i].index >= 0 && !(slots_[i].hash == h && SameFieldName(slots_[i].name, name)))
        i = (i + 1) & (size - 1);
      if (slots_[i].index >= 0) continue;
      slots_[i].hash = h;
      slots_[i].name.assign(name);
      for (char& c : slots_[i].name) c = static_cast<char>(AsciiCapital(static_cast<unsigned char>(c)));
      slots_[i].index = index;
    }
  }
  bool Built() const { return !slots_.empty(); }
  // The place of a name; -1 when the list has none such (or it is not ASCII).
  int Find(std::string_view name) const {
    if (slots_.empty()) return -1;
    const std::uint64_t h = FieldNameHash(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.index < 0) return -1;
      if (s.hash == h && SameFieldName(s.name, name)) return s.index;
    }
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::string name;
    int index = -1;  // -1: a free slot
  };
  std::vector<Slot> slots_;  // a power of two in size
};

}  // namespace tilorm
