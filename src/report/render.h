// Renderers of a prepared document: any paint device (screen, preview,
// printer), a PDF file with its fonts embedded, the preview window.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report/report.h"

class QIODevice;
class QPainter;
class QPrinter;
class QWidget;

namespace tilorm {

// A ruled line of a page: frames of texts and the template's lines, in the
// units of whoever draws them.
struct TRule {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double width = 0;  // of the pen
  bool operator==(const TRule&) const = default;
};

// The same rules as fewer strokes, covering the same ink with square caps:
// a side two cells share is drawn once, and sides of one width that meet or
// overlap on one horizontal or vertical become one line. Coordinates closer
// than `same` are one. Horizontal rules come out left to right and vertical
// ones top to bottom; others as given.
std::vector<TRule> MergeRules(std::vector<TRule> rules, double same);

// Draws a page; the painter's units are device pixels, `pxPerMm` of them to
// a millimetre.
void RenderPage(QPainter& p, const TPreparedDoc& doc, std::size_t page, double pxPerMm);

// Writes the document as PDF into an open device. The caller owns the file
// and decides when it is complete; a failed PDF painter throws.
void WritePdf(const TPreparedDoc& doc, QIODevice& out, const std::string& title);

// Writes pages into a PDF one at a time, as a layout finishes them, so that
// a document of any length is never held whole.
class TPdfPages {
 public:
  TPdfPages(QIODevice& out, const std::string& title);
  ~TPdfPages();
  TPdfPages(const TPdfPages&) = delete;
  TPdfPages& operator=(const TPdfPages&) = delete;

  // `page` is laid out from the templates of `doc`.
  void Add(const TPreparedDoc& doc, const TPage& page);
  // Completes the document; throws when there was no page or the PDF
  // painter failed.
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// Lays the job out and writes it as PDF page by page: a counting run first
// (TOTALPAGES# is on the first page), then each page written as it is laid
// out and dropped.
void WriteJobPdf(const TReportJob& job, QIODevice& out, const std::string& title);

// Saves the pages as a PDF file at the path the user chose (throws on failure).
using PdfSaver = std::function<void(const TPreparedDoc& doc, const std::string& path)>;

// Prints every page on an open printer.
void PrintDoc(QPrinter& printer, const TPreparedDoc& doc);

// The preview window (TReportPreview, "Предварительный просмотр"); the user
// prints from it, or saves a PDF through `savePdf` (without one the preview
// offers no PDF). The printer's queue shows the job as `jobTitle`. Returns
// when it is closed.
void PreviewDoc(const TPreparedDoc& doc, QWidget* parent = nullptr, PdfSaver savePdf = {},
                const std::string& jobTitle = {});
// The same for a job not laid out yet: the first page shows at once, the
// rest is laid out while the preview is open.
void PreviewJob(const TReportJob& job, QWidget* parent = nullptr, PdfSaver savePdf = {},
                const std::string& jobTitle = {});

}  // namespace tilorm
