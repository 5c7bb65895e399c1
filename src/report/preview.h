// The preview window: the prepared pages one at a time, drawn when shown, so
// the first page is there at once however long the register is. The clerk
// pages through, zooms, prints (the system's print dialog) or saves a PDF.
#pragma once
#include <QDialog>

#include "report/render.h"
#include "report/report.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QToolBar;

namespace tilorm {

class TPreviewPage;

class TReportPreview : public QDialog {
  Q_OBJECT

 public:
  TReportPreview(const TPreparedDoc& doc, QWidget* parent = nullptr, PdfSaver savePdf = {});

  int PageIndex() const { return page_; }
  void ShowPage(int index);
  // Scale: 0 the page's width fills the window, -1 the whole page shows,
  // otherwise a percentage.
  void SetZoom(int percent);
  // The name the printed job carries in the printer's queue.
  void SetJobTitle(const QString& title) { jobTitle_ = title; }
  const QString& JobTitle() const { return jobTitle_; }
  // The printer is set up as Print sets it up (range, job title).
  void SetUpPrinter(QPrinter& printer) const;

  QToolBar* tbPreview = nullptr;
  QSpinBox* sePage = nullptr;
  QLabel* lblPages = nullptr;
  QComboBox* cbZoom = nullptr;
  QAction* acPrint = nullptr;
  QAction* acPdf = nullptr;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Relayout();
  // Turns the page for PageUp, PageDown, Home and End; false for other keys.
  bool PageKey(const QKeyEvent& e);
  void Print();
  void SavePdf();

  const TPreparedDoc& doc_;
  PdfSaver savePdf_;
  QString jobTitle_;
  int page_ = 0;
  int zoom_ = 0;
  QScrollArea* scroll_ = nullptr;
  TPreviewPage* view_ = nullptr;
};

}  // namespace tilorm
