// Sequential reading of a file through std::istream, with the failures a plain
// std::ifstream hides: a file that cannot be opened (or is a directory) throws
// the system's error, and a read that fails throws EReadError instead of
// looking like the end of the file.
#pragma once
#include <istream>
#include <memory>
#include <string>

namespace tilorm {

// Opens the file for reading; throws EOSError with the system's text.
std::unique_ptr<std::istream> OpenInputFile(const std::string& path);

}  // namespace tilorm
