// The preview window: the prepared pages one at a time, drawn when shown, so
// the first page is there at once however long the register is. The clerk
// pages through, zooms, prints (the system's print dialog) or saves a PDF.
#pragma once
#include <QDialog>

#include "report/render.h"
#include "report/report.h"

class QComboBox;
class QLabel;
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
  void Print();
  void SavePdf();

  const TPreparedDoc& doc_;
  PdfSaver savePdf_;
  int page_ = 0;
  int zoom_ = 0;
  QScrollArea* scroll_ = nullptr;
  TPreviewPage* view_ = nullptr;
};

}  // namespace tilorm
