#include "printing/print_pdf.h"

#include <QIODevice>

#include "core/errors.h"
#include "core/text.h"
#include "report/render.h"
#include "storage/fileio.h"

namespace tilorm {
namespace {

// A write-only sequential device over a file of the file-access layer. A
// failed write is remembered, for the PDF writer does not report it.
class FileDevice : public QIODevice {
 public:
  explicit FileDevice(fileio::File& f) : file_(f) { open(QIODevice::WriteOnly); }
  bool isSequential() const override { return true; }
  bool Failed() const { return failed_; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 n) override {
    if (failed_) return -1;
    try {
      file_.WriteAt(at_, data, static_cast<std::size_t>(n));
    } catch (const std::exception&) {
      failed_ = true;
      return -1;
    }
    at_ += static_cast<std::uint64_t>(n);
    return n;
  }

 private:
  fileio::File& file_;
  std::uint64_t at_ = 0;
  bool failed_ = false;
};

}  // namespace

void SavePdfFile(const TPreparedDoc& doc, const std::string& path, const std::string& title) {
  try {
    fileio::Replacement out(path);
    {
      FileDevice dev(out.Out());
      WritePdf(doc, dev, title);
      if (dev.Failed()) throw EWriteError();
    }
    out.Commit();
  } catch (const std::exception& e) {
    throw Exception(Format("Не удалось записать файл '%s': %s", path.c_str(), e.what()));
  }
}

}  // namespace tilorm
