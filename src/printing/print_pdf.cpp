#include "printing/print_pdf.h"

#include <QIODevice>
#include <string>

#include "core/errors.h"
#include "core/text.h"
#include "report/render.h"
#include "storage/fileio.h"

namespace tilorm {
namespace {

// A write-only sequential device over a file of the file-access layer. The
// PDF writer hands over a few bytes at a time; they go to the file in large
// blocks, for on a shared disk every write is a round trip. A failed write
// is remembered, for the PDF writer does not report it.
class FileDevice : public QIODevice {
 public:
  static constexpr std::size_t kBlock = 256 << 10;

  explicit FileDevice(fileio::File& f) : file_(f) {
    buf_.reserve(kBlock);
    open(QIODevice::WriteOnly);
  }
  bool isSequential() const override { return true; }
  // Writes what is still held; false when any write failed.
  bool Finish() {
    Drain();
    return !failed_;
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 n) override {
    if (failed_) return -1;
    buf_.append(data, static_cast<std::size_t>(n));
    if (buf_.size() >= kBlock) Drain();
    return failed_ ? -1 : n;
  }

 private:
  void Drain() {
    if (failed_ || buf_.empty()) return;
    try {
      file_.WriteAt(at_, buf_.data(), buf_.size());
    } catch (const std::exception&) {
      failed_ = true;
      return;
    }
    at_ += buf_.size();
    buf_.clear();
  }

  fileio::File& file_;
  std::uint64_t at_ = 0;
  std::string buf_;
  bool failed_ = false;
};

// Writes through `write` into the temporary of the replacing helper; the
// file takes its place only when complete.
template <class Write>
void SaveReplacing(const std::string& path, const Write& write) {
  try {
    fileio::Replacement out(path);
    {
      FileDevice dev(out.Out());
      write(dev);
      if (!dev.Finish()) throw EWriteError();
    }
    out.Commit();
  } catch (const std::exception& e) {
    throw Exception(Format("Не удалось записать файл '%s': %s", path.c_str(), e.what()));
  }
}

}  // namespace

void SavePdfFile(const TPreparedDoc& doc, const std::string& path, const std::string& title) {
  SaveReplacing(path, [&](QIODevice& dev) { WritePdf(doc, dev, title); });
}

void SaveJobPdf(const TReportJob& job, const std::string& path, const std::string& title) {
  SaveReplacing(path, [&](QIODevice& dev) { WriteJobPdf(job, dev, title); });
}

}  // namespace tilorm
