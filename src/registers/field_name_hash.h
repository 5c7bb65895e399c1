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

// A name of up to sixteen bytes as two words, zero past its end: read in
// a few loads whatever its length (overlapping loads put the same bytes in
// the same places).
struct NameWords {
  std::uint64_t w[2] = {0, 0};
  static std::uint64_t Load(const char* p, std::size_t n) {
    const auto load4 = [](const char* q) {
      std::uint32_t v;
      std::memcpy(&v, q, 4);
      return static_cast<std::uint64_t>(v);
    };
    if (n >= 8) {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      return v;
    }
    if (n >= 4) return load4(p) | load4(p + n - 4) << (8 * (n - 4));
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
      v |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
  }
  explicit NameWords(std::string_view name) {
    const std::size_t n = name.size();
    w[0] = Load(name.data(), n < 8 ? n : 8);
    if (n > 8) w[1] = Load(name.data() + 8, n < 16 ? n - 8 : 8);
  }
};

// Every byte with its 0x20 bit cleared: ASCII letters hash as their
// capitals (other bytes may meet, which only the comparison after the hash
// tells apart). Names past sixteen bytes hash by their first sixteen.
inline std::uint64_t FieldNameHash(std::size_t size, const NameWords& words) {
  constexpr std::uint64_t kCase = 0xDFDFDFDFDFDFDFDFULL, kMul = 0x9E3779B97F4A7C15ULL;
  std::uint64_t h = size * kMul;
  h = (h ^ (words.w[0] & kCase)) * kMul;
  h = (h ^ (words.w[1] & kCase)) * kMul;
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
      const NameWords words(name);
      const std::uint64_t h = FieldNameHash(name.size(), words);
      std::size_t i = h & (size - 1);
      while (slots_[i].index >= 0 && !(slots_[i].hash == h && SameFieldName(slots_[i].name, name)))
        i = (i + 1) & (size - 1);
      if (slots_[i].index >= 0) continue;
      Slot& s = slots_[i];
      s.hash = h;
      s.name.assign(name);
      for (char& c : s.name) c = static_cast<char>(AsciiCapital(static_cast<unsigned char>(c)));
      // A letter matches either case (its 0x20 bit is masked off), any
      // other byte only itself.
      const NameWords capitals(s.name);
      for (int k = 0; k < 2; ++k) {
        s.words[k] = capitals.w[k];
        s.masks[k] = ~0ULL;
        for (int b = 0; b < 8; ++b) {
          const auto c = static_cast<unsigned char>(capitals.w[k] >> (8 * b));
          if (c >= 'A' && c <= 'Z') s.masks[k] &= ~(0x20ULL << (8 * b));
        }
      }
      s.index = index;
    }
  }
  bool Built() const { return !slots_.empty(); }
  // The place of a name; -1 when the list has none such (or it is not ASCII).
  int Find(std::string_view name) const {
    if (slots_.empty()) return -1;
    const NameWords words(name);
    const std::uint64_t h = FieldNameHash(name.size(), words);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.index < 0) return -1;
      if (s.hash != h || s.name.size() != name.size()) continue;
      if (name.size() > 16) {
        if (SameFieldName(s.name, name)) return s.index;
      } else if ((words.w[0] & s.masks[0]) == s.words[0] && (words.w[1] & s.masks[1]) == s.words[1]) {
        return s.index;
      }
    }
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    // The name in capitals as NameWords, and which of its bits a name
    // found by it must match.
    std::uint64_t words[2] = {0, 0};
    std::uint64_t masks[2] = {0, 0};
    std::string name;
    int index = -1;  // -1: a free slot
  };
  std::vector<Slot> slots_;  // a power of two in size
};

}  // namespace tilorm
