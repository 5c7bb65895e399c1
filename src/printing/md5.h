// The MD5 digest (RFC 1321) printed on every register: it ties the paper to the
// submission document written at the moment of printing.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

namespace tilorm {

struct MD5Context {
  std::uint32_t state[4];
  std::uint64_t bits;  // bits processed so far
  std::uint8_t buffer[64];
};

using TMD5Digest = std::array<std::uint8_t, 16>;

void MD5Init(MD5Context& ctx);
void MD5Update(MD5Context& ctx, const void* data, std::size_t count);
// Pads, writes the digest and clears the context.
void MD5Final(TMD5Digest& digest, MD5Context& ctx);

// The digest of the whole stream from its first byte, whatever its position;
// the position is restored afterwards. A stream beyond 2 GiB is refused with
// ERangeError.
TMD5Digest StreamDigest(std::istream& stream);
// Throws the system's error when the file cannot be opened.
TMD5Digest FileDigest(const std::string& fileName);

// 32 upper-case hexadecimal digits.
std::string DigestToHex(const TMD5Digest& digest);

}  // namespace tilorm
