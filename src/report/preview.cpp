/*
 * Shows a prepared report page by page in a dialog. TPreviewPage paints one page at a given
 * pixels-per-millimetre scale through RenderPage, inside a scroll area under a toolbar. The dialog
 * is built either over a finished document or over a job: a job's first page is laid out before
 * the window shows, and the rest are laid out in timer slices of about 40 ms. Page turns, printing
 * and PDF saving call LayOutTo first to force the pages they need, and ShowCount keeps the page
 * box and the count label in step as pages appear. A layout error shows a message and rejects the
 * dialog.
 */
#include "report/preview.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/messages.h"
#include "report/render.h"

namespace tilorm {

// Keeps a reference to the document, which must outlive the widget. It is sized to one page at the
// current scale.
class TPreviewPage : public QWidget {
 public:
  TPreviewPage(const TPreparedDoc& doc, QWidget* parent) : QWidget(parent), doc_(doc) {
    // paintEvent fills the whole rectangle, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  void SetPage(int page, double pxPerMm) {
    page_ = page;
    k_ = pxPerMm;
    const TReportTemplate& t = doc_.TemplateOf(doc_.pages.at(static_cast<std::size_t>(page)));
    // Each page takes its own template's size. The two extra pixels hold the frame: 210 mm at 3
    // px/mm gives 632 px.
    setFixedSize(static_cast<int>(t.pageWidth * k_) + 2, static_cast<int>(t.pageHeight * k_) + 2);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(160, 160, 160));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setRenderHint(QPainter::TextAntialiasing);
    RenderPage(p, doc_, static_cast<std::size_t>(page_), k_);
  }

 private:
  const TPreparedDoc& doc_;
  int page_ = 0;
  double k_ = 1;
};

// With a finished document there is no layout and no timer, and every page is available at once.
TReportPreview::TReportPreview(const TPreparedDoc& doc, QWidget* parent, PdfSaver savePdf)
    : QDialog(parent), doc_(doc), savePdf_(std::move(savePdf)) {
  Build();
}

TReportPreview::TReportPreview(const TReportJob& job, QWidget* parent, PdfSaver savePdf)
    : QDialog(parent),
      layout_(std::make_unique<TJobLayout>(job)),
      doc_(layout_->Doc()),
      savePdf_(std::move(savePdf)) {
  // Only the first page before the window shows; a fault there is the
  // caller's to report.
  layout_->Reach(1);
  Build();
  more_ = new QTimer(this);
  connect(more_, &QTimer::timeout, this, [this] { LayOutMore(); });
  // A zero interval makes each LayOutMore run as soon as the event loop is free, one slice per
  // timeout.
  if (!layout_->Done()) more_->start(0);
}

TReportPreview::~TReportPreview() = default;

// For a job, this counts only the pages finished so far.
int TReportPreview::PageCount() const {
  return static_cast<int>(layout_ ? layout_->Finished() : doc_.pages.size());
}

bool TReportPreview::Counted() const { return !layout_ || layout_->Done(); }

void TReportPreview::LayOutMore() {
  // Slices short enough for the window to keep answering keys.
  QElapsedTimer slice;
  slice.start();
  try {
    while (!layout_->Done() && slice.elapsed() < 40) layout_->Advance();
  } catch (const std::exception& e) {
    more_->stop();
    ErrorBox(e.what());
    // After an error, the dialog closes rather than show a partial document.
    reject();
    return;
  }
  ShowCount();
  if (layout_->Done()) {
    more_->stop();
    view_->update();  // the page count on the page shown
  }
}

// An index of -1 means every page, and index 4 needs 5 pages laid out. Returns false only after an
// error has closed the dialog, so callers must stop.
bool TReportPreview::LayOutTo(int index) {
  if (!layout_ || layout_->Done() || (index >= 0 && index < PageCount())) return true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    if (index < 0)
      layout_->Finish();
    else
      layout_->Reach(static_cast<std::size_t>(index) + 1);
  } catch (const std::exception& e) {
    // The wait cursor is restored before the message box appears.
    QApplication::restoreOverrideCursor();
    if (more_) more_->stop();
    ErrorBox(e.what());
    reject();
    return false;
  }
  QApplication::restoreOverrideCursor();
  ShowCount();
  if (layout_->Done()) {
    if (more_) more_->stop();
    view_->update();
  }
  return true;
}

void TReportPreview::ShowCount() {
  const int n = PageCount();
  // The maximum is at least 1 because the box's minimum is 1.
  sePage->setMaximum(std::max(n, 1));
  lblPages->setText(Counted() ? QStringLiteral(" из %1 ").arg(n)
                              : QStringLiteral(" из %1 ").arg(QString::fromUtf8(kPageCountPending)));
}

void TReportPreview::Build() {
  setObjectName("frPreview");
  setWindowTitle(QStringLiteral("Предварительный просмотр"));
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  tbPreview = new QToolBar(this);
  tbPreview->setObjectName("tbPreview");
  tbPreview->setToolButtonStyle(Qt::ToolButtonIconOnly);
  lay->addWidget(tbPreview);

  acPrint =
      tbPreview->addAction(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("Печать..."));
  acPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  acPdf = tbPreview->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton),
                               QStringLiteral("Сохранить в PDF..."));
  tbPreview->addSeparator();
  auto* first =
      tbPreview->addAction(style()->standardIcon(QStyle::SP_MediaSkipBackward), QStringLiteral("Первая"));
  auto* prev =
      tbPreview->addAction(style()->standardIcon(QStyle::SP_MediaSeekBackward), QStringLiteral("Предыдущая"));
  sePage = new QSpinBox(this);
  sePage->setObjectName("sePage");
  // Pages count from 1; the box's own 0 would show until the first turn.
  sePage->setMinimum(1);
  tbPreview->addWidget(new QLabel(QStringLiteral(" Страница "), this));
  tbPreview->addWidget(sePage);
  lblPages = new QLabel(this);
  tbPreview->addWidget(lblPages);
  // Called only after sePage and lblPages exist, since ShowCount writes to both.
  ShowCount();
  auto* next =
      tbPreview->addAction(style()->standardIcon(QStyle::SP_MediaSeekForward), QStringLiteral("Следующая"));
  auto* end =
      tbPreview->addAction(style()->standardIcon(QStyle::SP_MediaSkipForward), QStringLiteral("Последняя"));
  tbPreview->addSeparator();
  cbZoom = new QComboBox(this);
  cbZoom->setObjectName("cbZoom");
  cbZoom->addItem(QStringLiteral("По ширине"), 0);
  cbZoom->addItem(QStringLiteral("Страница целиком"), -1);
  for (int z : {50, 75, 100, 150, 200}) cbZoom->addItem(QStringLiteral("%1%").arg(z), z);
  tbPreview->addWidget(cbZoom);
  tbPreview->addSeparator();
  auto* close =
      tbPreview->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Закрыть"));
  // The commands with their names, the page turns as icons with hints.
  for (QAction* a : {acPrint, acPdf, close})
    if (auto* b = qobject_cast<QToolButton*>(tbPreview->widgetForAction(a)))
      b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

  scroll_ = new QScrollArea(this);
  scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  scroll_->setBackgroundRole(QPalette::Dark);
  view_ = new TPreviewPage(doc_, scroll_);
  scroll_->setWidget(view_);
  lay->addWidget(scroll_, 1);
  // The viewport's resizes drive the fit-width and whole-page zoom modes.
  scroll_->viewport()->installEventFilter(this);
  // Page keys from any control of the window (see eventFilter).
  qApp->installEventFilter(this);

  connect(first, &QAction::triggered, this, [this] { ShowPage(0); });
  connect(prev, &QAction::triggered, this, [this] { ShowPage(page_ - 1); });
  connect(next, &QAction::triggered, this, [this] { ShowPage(page_ + 1); });
  connect(end, &QAction::triggered, this, [this] { ShowLast(); });
  // The box shows pages from 1, while indexes start at 0.
  connect(sePage, &QSpinBox::valueChanged, this, [this](int v) { ShowPage(v - 1); });
  connect(cbZoom, &QComboBox::currentIndexChanged, this,
          [this](int i) { SetZoom(cbZoom->itemData(i).toInt()); });
  connect(acPrint, &QAction::triggered, this, [this] { Print(); });
  connect(acPdf, &QAction::triggered, this, [this] { SavePdf(); });
  // Without a saver, the PDF command is hidden.
  acPdf->setVisible(static_cast<bool>(savePdf_));
  connect(close, &QAction::triggered, this, &QDialog::reject);
  resize(1000, 760);
  // An empty document shows nothing.
  if (PageCount() > 0) Relayout();
}

void TReportPreview::ShowLast() {
  // Every page is laid out first, so the last index is final.
  if (LayOutTo(-1)) ShowPage(PageCount() - 1);
}

void TReportPreview::ShowPage(int index) {
  // Only moves past page 0 can need more layout.
  if (index > 0 && !LayOutTo(index)) return;
  if (PageCount() == 0) return;
  // An index past the end lands on the last page, so PageDown there stays put.
  index = std::clamp(index, 0, PageCount() - 1);
  const bool moved = index != page_;
  page_ = index;
  if (sePage->value() != index + 1) {
    // The blocker keeps the box's valueChanged from calling ShowPage again.
    const QSignalBlocker b(sePage);
    sePage->setValue(index + 1);
  }
  Relayout();
  // The view returns to the top only on a real page change, not on a zoom.
  if (moved) scroll_->verticalScrollBar()->setValue(0);
}

// 0 fits the width, -1 fits the whole page, and any other value is a percent.
void TReportPreview::SetZoom(int percent) {
  zoom_ = percent;
  Relayout();
}

void TReportPreview::Relayout() {
  if (PageCount() == 0) return;
  const TReportTemplate& t = doc_.TemplateOf(doc_.pages.at(static_cast<std::size_t>(page_)));
  // A 24-pixel margin is kept around the page.
  const QSize room = scroll_->viewport()->size() - QSize(24, 24);
  double k;
  if (zoom_ == 0)
    k = room.width() / t.pageWidth;
  else if (zoom_ < 0)
    k = std::min(room.width() / t.pageWidth, room.height() / t.pageHeight);
  else
    k = logicalDpiX() / 25.4 * zoom_ / 100.0;
  // The floor of 0.5 px/mm keeps a tiny viewport from collapsing the page.
  view_->SetPage(page_, std::max(k, 0.5));
}

void TReportPreview::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  Relayout();
}

bool TReportPreview::eventFilter(QObject* o, QEvent* e) {
  // The page fits the room the scroll area has once its own layout is done.
  if (o == scroll_->viewport() && e->type() == QEvent::Resize && zoom_ <= 0) Relayout();
  // The page keys turn pages wherever the focus is: the page number box
  // would take PageUp as ten pages up and Home as the start of its text.
  if (e->type() == QEvent::KeyPress && o->isWidgetType() && static_cast<QWidget*>(o)->window() == this &&
      PageKey(*static_cast<QKeyEvent*>(e)))
    return true;
  return QDialog::eventFilter(o, e);
}

bool TReportPreview::PageKey(const QKeyEvent& e) {
  // Keypad and Ctrl are ignored, so Ctrl+End acts like End. Shift, Alt or any other modifier
  // leaves the key to the focused control.
  const Qt::KeyboardModifiers mods = e.modifiers() & ~(Qt::KeypadModifier | Qt::ControlModifier);
  if (mods != Qt::NoModifier) return false;
  switch (e.key()) {
    case Qt::Key_PageDown:
      ShowPage(page_ + 1);
      return true;
    case Qt::Key_PageUp:
      ShowPage(page_ - 1);
      return true;
    case Qt::Key_Home:
      ShowPage(0);
      return true;
    case Qt::Key_End:
      ShowLast();
      return true;
    default:
      return false;
  }
}

void TReportPreview::keyPressEvent(QKeyEvent* e) {
  if (!PageKey(*e)) QDialog::keyPressEvent(e);
}

void TReportPreview::SetUpPrinter(QPrinter& printer) const {
  // Called only after every page is laid out, so the range covers the whole document.
  printer.setFromTo(1, static_cast<int>(doc_.pages.size()));
  printer.setDocName(jobTitle_.isEmpty() ? windowTitle() : jobTitle_);
}

void TReportPreview::Print() {
  // Every page is printed (and counted on its page) only once laid out.
  if (!LayOutTo(-1)) return;
  QPrinter printer(QPrinter::HighResolution);
  SetUpPrinter(printer);
  QPrintDialog dlg(&printer, this);
  dlg.setWindowTitle(QStringLiteral("Печать"));
  if (dlg.exec() != QDialog::Accepted) return;
  PrintDoc(printer, doc_);
}

void TReportPreview::SavePdf() {
  // The file is asked for before layout, so cancelling costs no layout time.
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить в PDF"), QString(),
                                                    QStringLiteral("Документы PDF (*.pdf)"));
  if (path.isEmpty()) return;
  if (!LayOutTo(-1)) return;
  QString file = path;
  // A missing .pdf extension is added, in any letter case.
  if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) file += QStringLiteral(".pdf");
  try {
    savePdf_(doc_, file.toStdString());
  } catch (const std::exception& e) {
    // A save error is only reported; the preview stays open.
    ErrorBox(e.what());
  }
}

}  // namespace tilorm
