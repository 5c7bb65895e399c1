/*
 * Binary file helpers for tests. They read a whole file or a byte range, replace a file's
 * contents, and get or put little-endian 16- and 32-bit numbers at byte offsets. Each Put is the
 * inverse of the matching Get.
 */
#include "support/bytes.h"

#include <fstream>
#include <iterator>

namespace tilorm::test {

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // The iterators copy every byte; if the file fails to open, the stream yields nothing and the
  // result is "".
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string BytesAt(const std::string& path, std::uint64_t offset, std::size_t length) {
  std::ifstream f(path, std::ios::binary);
  f.seekg(static_cast<std::streamoff>(offset));
  std::string out(length, '\0');
  f.read(out.data(), static_cast<std::streamsize>(length));
  // A short read sets the stream's fail state, so the string is cut to gcount(). For example,
  // asking for 10 bytes at offset 95 of a 100-byte file gives 5.
  out.resize(f ? length : static_cast<std::size_t>(f.gcount()));
  return out;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

unsigned GetU16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) |
         (static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8);
}

std::uint32_t GetU32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  // Builds the value from the highest byte down: bytes 01 02 03 04 give 0x04030201.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

void PutU16(std::string& b, std::size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void PutU32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace tilorm::test
