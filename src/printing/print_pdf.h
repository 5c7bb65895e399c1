// Saving prepared pages as a PDF file: the report engine writes into a
// device, and the device is the temporary of the one file-replacing helper,
// so the old PDF stays until the new one is complete and on the disk.
#pragma once
#include <string>

namespace tilorm {

struct TPreparedDoc;
class TReportJob;

// Throws with the file's name when a write fails (a full disk included);
// the target is then as it was.
void SavePdfFile(const TPreparedDoc& doc, const std::string& path, const std::string& title);
// The same for a job, laid out and written a page at a time (WriteJobPdf):
// the memory it takes does not grow with the register.
void SaveJobPdf(const TReportJob& job, const std::string& path, const std::string& title);

}  // namespace tilorm
