// The preview window: the pages one at a time, drawn when shown. Given a job
// rather than prepared pages, it lays out the first page and shows it at
// once however long the register is; the rest is laid out while the window
// is open, and the page count shows when it is known. The clerk pages
// through, zooms, prints (the system's print dialog) or saves a PDF.
#pragma once
#include <QDialog>
#include <memory>

#include "report/render.h"
#include "report/report.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QTimer;
class QToolBar;

namespace tilorm {

class TPreviewPage;

class TReportPreview : public QDialog {
  Q_OBJECT

 public:
  TReportPreview(const TPreparedDoc& doc, QWidget* parent = nullptr, PdfSaver savePdf = {});
  // Throws what laying out the first page throws (a template fault).
  TReportPreview(const TReportJob& job, QWidget* parent = nullptr, PdfSaver savePdf = {});
  ~TReportPreview() override;

  int PageIndex() const { return page_; }
  // Pages ready to show; all of them once Counted().
  int PageCount() const;
  bool Counted() const;
  // Lays the page out first when it is not ready yet.
  void ShowPage(int index);
  void ShowLast();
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
  void Build();
  // Lays out until page `index` (from 0) is ready or the job ends; the rest
  // of the job when index is -1. False when the layout failed (the window
  // then closes).
  bool LayOutTo(int index);
  // A slice of the layout in the background.
  void LayOutMore();
  void ShowCount();
  void Relayout();
  // Turns the page for PageUp, PageDown, Home and End; false for other keys.
  bool PageKey(const QKeyEvent& e);
  void Print();
  void SavePdf();

  std::unique_ptr<TJobLayout> layout_;  // a job being laid out; none for prepared pages
  const TPreparedDoc& doc_;
  QTimer* more_ = nullptr;
  PdfSaver savePdf_;
  QString jobTitle_;
  int page_ = 0;
  int zoom_ = 0;
  QScrollArea* scroll_ = nullptr;
  TPreviewPage* view_ = nullptr;
};

}  // namespace tilorm
