// Saving prepared pages as a PDF file: the report engine writes into a
// device, and the device is the temporary of the one file-replacing helper,
// so the old PDF stays until the new one is complete and on the disk.
#pragma once
#include <string>

namespace tilorm {

struct TPreparedDoc;

// Throws with the file's name when a write fails (a full disk included);
// the target is then as it was.
void SavePdfFile(const TPreparedDoc& doc, const std::string& path, const std::string& title);

}  // namespace tilorm
