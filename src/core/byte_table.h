#pragma once
// A table that turns each byte into up to three bytes: recoding between
// code pages, with or without replacements of the caller's own.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tilorm {

struct ByteTable {
  std::array<std::array<char, 4>, 256> seq{};  // length, then the bytes

  void Set(unsigned char b, std::string_view to) {
    seq[b][0] = static_cast<char>(std::min<std::size_t>(to.size(), 3));
    for (std::size_t k = 0; k < to.size() && k < 3; ++k) seq[b][k + 1] = to[k];
  }

  void AppendTo(std::string& out, std::string_view bytes) const {
    // Byte for byte while each byte stays one, the usual case; the rest by
    // its sequences.
    const std::size_t at = out.size();
    out.resize(at + bytes.size());
    char* o = out.data() + at;
    std::size_t i = 0;
    for (; i < bytes.size(); ++i) {
      const auto& q = seq[static_cast<unsigned char>(bytes[i])];
      if (q[0] != 1) break;
      o[i] = q[1];
    }
    if (i == bytes.size()) return;
    out.resize(at + i);
    for (; i < bytes.size(); ++i) {
      const auto& q = seq[static_cast<unsigned char>(bytes[i])];
      out.append(q.data() + 1, static_cast<std::size_t>(q[0]));
    }
  }
};

}  // namespace tilorm
