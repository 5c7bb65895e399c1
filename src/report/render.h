// Renderers of a prepared document: any paint device (screen, preview,
// printer), a PDF file with its fonts embedded, the preview window.
#pragma once
#include <string>

#include "report/report.h"

class QPainter;
class QPrinter;
class QWidget;

namespace tilorm {

// Draws a page; the painter's units are device pixels, `pxPerMm` of them to
// a millimetre.
void RenderPage(QPainter& p, const TPreparedDoc& doc, std::size_t page, double pxPerMm);

// Writes the document as PDF. The file appears only when complete; a file
// that cannot be written raises an Exception naming it.
void WritePdf(const TPreparedDoc& doc, const std::string& path, const std::string& title);

// Prints every page on an open printer.
void PrintDoc(QPrinter& printer, const TPreparedDoc& doc);

// The preview window (TReportPreview, "Предварительный просмотр"); the user
// prints from it. Returns when it is closed.
void PreviewDoc(const TPreparedDoc& doc, QWidget* parent = nullptr);

}  // namespace tilorm
