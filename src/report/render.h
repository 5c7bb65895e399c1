// Renderers of a prepared document: any paint device (screen, preview,
// printer), a PDF file with its fonts embedded, the preview window.
#pragma once
#include <functional>
#include <string>

#include "report/report.h"

class QIODevice;
class QPainter;
class QPrinter;
class QWidget;

namespace tilorm {

// Draws a page; the painter's units are device pixels, `pxPerMm` of them to
// a millimetre.
void RenderPage(QPainter& p, const TPreparedDoc& doc, std::size_t page, double pxPerMm);

// Writes the document as PDF into an open device. The caller owns the file
// and decides when it is complete; a failed PDF painter throws.
void WritePdf(const TPreparedDoc& doc, QIODevice& out, const std::string& title);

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

}  // namespace tilorm
