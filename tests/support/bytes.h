// A file's bytes as a string, and the little-endian numbers of a file
// header, for tests that look at or build files byte by byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tilorm::test {

// The whole file ("" when it cannot be read).
std::string ReadFileBytes(const std::string& path);
// `length` bytes from `offset` (fewer at the end of the file).
std::string BytesAt(const std::string& path, std::uint64_t offset, std::size_t length);
// Replaces the file with exactly these bytes.
void WriteFileBytes(const std::string& path, const std::string& bytes);

unsigned GetU16(const std::string& bytes, std::size_t at);
std::uint32_t GetU32(const std::string& bytes, std::size_t at);
void PutU16(std::string& bytes, std::size_t at, unsigned value);
void PutU32(std::string& bytes, std::size_t at, std::uint32_t value);

}  // namespace tilorm::test
