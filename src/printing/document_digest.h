// The digest printed on a register, taken of a document the program holds
// open: the export names it when the paper no longer matches the document.
#pragma once
#include <string>

namespace tilorm {

namespace fileio {
class File;
}

// DigestToHex of the file's whole content, as FileDigest gives it for a
// file of that content (over 2 GiB: ERangeError).
std::string DigestTextOf(fileio::File& file);

// Makes the export name digests (DocumentDigest of export_content).
void InstallDocumentDigest();

}  // namespace tilorm
