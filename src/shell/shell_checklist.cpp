/*
 * Runs the register check on a worker thread and shows what it found in a dialog that is reused
 * from one check to the next. RunFrameCheck refreshes the frame's sibling registers and hands the
 * thread its own copy of them. It then waits in a local event loop, under a window-modal progress
 * dialog, while a timer polls the shared CheckRun every 40 ms. A failure on the thread is rethrown
 * on the caller's thread after join. The dialog owns its copy of the listing, and the table model
 * only points into it; InstallHandoverCheck puts the same check in front of export and print.
 */
#include "shell/shell_checklist.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QColor>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/errors.h"
#include "core/messages.h"
#include "core/numtext.h"
#include "core/text.h"
#include "printing/print_checklist.h"
#include "printing/print_pdf.h"
#include "registers/sibling_registers.h"
#include "registers/uCustFrame.h"
#include "report/render.h"
#include "widgets/qtext.h"

namespace tilorm {

namespace {

// What the check's thread and the window share.
struct CheckRun {
  // The thread writes done and total on every progress callback, and the timer reads them. Cancel
  // goes the other way, from the dialog to the thread.
  std::atomic<int> done{0};
  std::atomic<int> total{0};
  std::atomic<bool> cancel{false};
  // The thread sets this last. The plain fields below are read only after join, so they need no
  // atomics.
  std::atomic<bool> finished{false};
  bool cancelled = false;
  CheckListing result;
  std::exception_ptr failure;
};

// The progress window appears only for a check that takes this long.
constexpr int kProgressAfterMs = 400;
// Poll interval of the timer. A check that has ended is noticed at most this long after it ends.
constexpr int kPollMs = 40;

// Russian plural of a count: one, few (2-4), many.
const char* PluralOf(int n, const char* one, const char* few, const char* many) {
  // Worked values: 21 gives m100=21 and m10=1, so "one"; 12 gives "many"; 104 gives m10=4, so
  // "few"; 111 gives m100=11, so "many".
  const int m100 = n % 100, m10 = n % 10;
  if (m100 >= 11 && m100 <= 14) return many;
  if (m10 == 1) return one;
  if (m10 >= 2 && m10 <= 4) return few;
  return many;
}

std::string Count(int n) { return FormatNumber("# ##0", n); }

}  // namespace

// The noun agrees with n: 1 gives "талон с ошибкой", 3 gives "талона с ошибками", 11 gives
// "талонов с ошибками".
std::string CouponsInErrorText(int n) {
  return Count(n) + " " + PluralOf(n, "талон с ошибкой", "талона с ошибками", "талонов с ошибками");
}

std::optional<CheckListing> RunFrameCheck(TCustFrame& frame, QWidget* parent) {
  // Thrown before any thread exists, so nothing needs joining on this path.
  if (!frame.IsTableOpen()) throw Exception("Реестр не открыт");
  const std::string path = frame.FileName();
  // The siblings are brought up to date here, where a save would do it;
  // the thread gets a copy of its own to look keys up in.
  SiblingRegisters& siblings = frame.Siblings();
  siblings.SetRegister(path);
  siblings.Refresh();
  // The copy is shared with the thread and lives as long as the thread's lambda holds it, whatever
  // happens to the frame's own object.
  auto lookup = std::make_shared<SiblingRegisters>(siblings);
  // The copy carries no OnUnreadable handler, so no handler set on the frame's object is called
  // from the worker thread.
  lookup->OnUnreadable = nullptr;

  auto run = std::make_shared<CheckRun>();
  // Captures only values and shared pointers. The thread never touches the frame or any widget.
  std::thread worker([run, path, lookup] {
    try {
      // Returning false once Cancel was pressed asks the check to stop. That stop is expected to
      // arrive as the EAbort caught below.
      run->result = ListRegisterCheck(path, lookup.get(), [&r = *run](int done, int total) {
        r.done = done;
        r.total = total;
        return !r.cancel.load();
      });
    } catch (const EAbort&) {
      run->cancelled = true;
    } catch (...) {
      // Any other exception is kept so it can be rethrown on the GUI thread after join.
      run->failure = std::current_exception();
    }
    run->finished = true;
  });

  // A range of 0..100 makes the value a percentage rather than a coupon count.
  QProgressDialog progress(QStringLiteral("Проверка реестра…"), QStringLiteral("Отмена"), 0, 100, parent);
  progress.setObjectName("dlgCheckProgress");
  progress.setWindowTitle(QString::fromUtf8(kAppTitle));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(kProgressAfterMs);
  // With both turned off, reaching 100 neither hides nor resets the dialog. It is closed
  // explicitly after join.
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  // Only raises the flag. The thread sees it at its next progress callback.
  QObject::connect(&progress, &QProgressDialog::canceled, [run] { run->cancel = true; });
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(kPollMs);
  // Each tick either ends the loop once the thread is done or refreshes the label and the bar.
  // Before the first callback, total is 0 and nothing is updated.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (run->finished) {
      loop.quit();
      return;
    }
    const int total = run->total, done = run->done;
    if (total > 0) {
      progress.setLabelText(
          Q(Format("Проверено талонов: %s из %s", Count(done).c_str(), Count(total).c_str())));
      // The 64-bit product avoids overflow on large registers. For example, 7 of 20 gives 700 / 20
      // = 35.
      progress.setValue(static_cast<int>(100LL * done / total));
    }
  });
  poll.start();
  progress.setValue(0);
  // A check that ended already needs no loop. Otherwise the next tick after finished calls quit.
  if (!run->finished) loop.exec();
  poll.stop();
  // Join comes before reading result, failure or cancelled. Since finished is set, it returns
  // promptly.
  worker.join();
  progress.close();
  if (run->failure) std::rethrow_exception(run->failure);
  if (run->cancelled) return std::nullopt;
  // The result is moved out; run itself is freed when its last owner goes.
  return std::move(run->result);
}

// ---------------------------------------------------------------- model

class TCheckListModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  // Reset so attached views drop all cached rows. The pointer is not owned, and it must stay valid
  // while the model shows it.
  void Set(const CheckListing* listing) {
    beginResetModel();
    listing_ = listing;
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // A flat table: valid parents have no children, and there are no rows without a listing.
    return parent.isValid() || !listing_ ? 0 : static_cast<int>(listing_->findings.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : 5;
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    static const char* const titles[] = {"№ п/п", "Сертификат", "Фамилия и инициалы", "Результат",
                                         "Сообщение"};
    // Only horizontal display titles for the five columns; any other request gets an empty value.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 4) return {};
    return QString::fromUtf8(titles[section]);
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!listing_ || !index.isValid() || index.row() >= rowCount()) return {};
    const CheckFinding& f = listing_->findings[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
      switch (index.column()) {
        case 0:
          return f.row;
        case 1:
          return Q(f.key);
        case 2:
          return Q(f.name);
        case 3:
          return QString::fromUtf8(VerdictText(f.verdict));
        case 4:
          // The message is squeezed to one line in the cell, and the full text goes in the tooltip
          // below.
          return Q(OneLine(f.message));
      }
    }
    if (role == Qt::ToolTipRole && index.column() == 4) return Q(f.message);
    // Only findings with the Error verdict turn red, and only in the result column.
    if (role == Qt::ForegroundRole && index.column() == 3 && f.verdict == CheckFinding::Error)
      return QColor(Qt::red);
    if (role == Qt::TextAlignmentRole && index.column() == 0)
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
  }

 private:
  // Points into the owning dialog's listing_; it is null until Set.
  const CheckListing* listing_ = nullptr;
};

// ---------------------------------------------------------------- window

TfmCheckList::TfmCheckList(QWidget* parent) : QDialog(parent) {
  // ShowCheckList looks the dialog up by this name to reuse it.
  setObjectName("fmCheckList");
  setWindowTitle(QStringLiteral("Проверка реестра"));
  auto* lay = new QVBoxLayout(this);
  grdCheck = new QTableView(this);
  grdCheck->setObjectName("grdCheck");
  model_ = new TCheckListModel(this);
  grdCheck->setModel(model_);
  grdCheck->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdCheck->setSelectionMode(QAbstractItemView::SingleSelection);
  grdCheck->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdCheck->verticalHeader()->hide();
  grdCheck->horizontalHeader()->setStretchLastSection(true);
  grdCheck->setWordWrap(false);
  // Tab leaves the list for the buttons; the arrows move within it.
  grdCheck->setTabKeyNavigation(false);
  // Lets eventFilter take Enter before the table handles it.
  grdCheck->installEventFilter(this);
  connect(grdCheck, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    // The row is captured by value. RunGuarded wraps the open like every other action of the
    // dialog.
    if (i.isValid()) RunGuarded([this, row = i.row()] { OpenFinding(row); });
  });
  lay->addWidget(grdCheck, 1);
  lblTotals = new QLabel(this);
  lblTotals->setObjectName("lblTotals");
  lblTotals->setWordWrap(true);
  lblTotals->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lay->addWidget(lblTotals);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnPrint = new QPushButton(QStringLiteral("Печать…"), this);
  btnPrint->setObjectName("btnPrint");
  btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
  btnClose->setObjectName("btnClose");
  // Enter belongs to the list: it opens a coupon, it presses no button.
  for (QPushButton* b : {btnPrint, btnClose}) {
    b->setAutoDefault(false);
    b->setDefault(false);
    buttons->addWidget(b);
  }
  lay->addLayout(buttons);
  connect(btnPrint, &QPushButton::clicked, this, [this] { RunGuarded([this] { PrintList(); }); });
  // QDialog::close only hides the window here, since delete-on-close is not set, so the dialog and
  // its listing stay for reuse.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
  resize(900, 420);
}

TfmCheckList::~TfmCheckList() = default;

void TfmCheckList::SetListing(TCustFrame& frame, CheckListing listing, const std::string& note) {
  frame_ = &frame;
  path_ = frame.FileName();
  note_ = note;
  // The listing is moved in before the model is pointed at it, so the model never sees the
  // caller's object.
  listing_ = std::move(listing);
  model_->Set(&listing_);
  setWindowTitle(Q("Проверка реестра " + std::filesystem::path(path_).filename().string()));
  grdCheck->resizeColumnsToContents();
  // Set again after sizing the columns, so the message column keeps the width left over.
  grdCheck->horizontalHeader()->setStretchLastSection(true);
  lblTotals->setText(TotalsText());
  // Making the first row current lets Enter open a coupon at once.
  if (model_->rowCount() > 0) grdCheck->setCurrentIndex(model_->index(0, 0));
  btnPrint->setEnabled(true);
}

QString TfmCheckList::TotalsText() const {
  std::string t = Format(
      "Проверено талонов: %s. С ошибками: %s. Не подлежат оплате: %s. Уже есть в других "
      "реестрах: %s. К оплате: %s руб.",
      Count(listing_.checked).c_str(), Count(listing_.errors).c_str(), Count(listing_.unpayable).c_str(),
      Count(listing_.paidElsewhere).c_str(),
      FormatNumber("# ##0.00", static_cast<double>(listing_.sum)).c_str());
  // Unreadable sibling files, when any, go on a line of their own under the totals.
  if (!note_.empty()) t += "\n" + note_;
  return Q(t);
}

bool TfmCheckList::OpenFinding(int row) {
  if (row < 0 || row >= model_->rowCount()) return false;
  // frame_ is a QPointer, so it turns null when the frame is destroyed. The path comparison
  // catches another register opened in the same frame.
  if (!frame_ || !frame_->IsTableOpen() || frame_->FileName() != path_) {
    InfoBox("Проверенный реестр уже закрыт. Откройте его и проверьте снова.");
    return false;
  }
  const CheckFinding& f = listing_.findings[static_cast<std::size_t>(row)];
  // The list would cover the card it opens; the next check shows it again.
  if (!frame_->ShowCoupon(f.recNo, f.childRow, f.field)) return false;
  hide();
  frame_->window()->activateWindow();
  return true;
}

void TfmCheckList::PrintList() {
  // The report is titled with the register's file name only. The callback writes the PDF when
  // saving is chosen in the preview.
  const TPreparedDoc doc = PrepareCheckListReport(listing_, std::filesystem::path(path_).filename().string());
  PreviewDoc(doc, this,
             [](const TPreparedDoc& d, const std::string& path) { SavePdfFile(d, path, "Тилорм"); });
}

bool TfmCheckList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grdCheck && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Only a bare Return or Enter is taken. It is consumed even with no current row, so it never
    // reaches a button or the table.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
      const QModelIndex i = grdCheck->currentIndex();
      if (i.isValid()) RunGuarded([this, row = i.row()] { OpenFinding(row); });
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

TfmCheckList* ShowCheckList(TCustFrame& frame, CheckListing listing, QWidget* parent) {
  // With no parent, a new window is made every time. Otherwise the parent's direct child is
  // reused.
  auto* list = parent ? parent->findChild<TfmCheckList*>("fmCheckList", Qt::FindDirectChildrenOnly) : nullptr;
  if (!list) list = new TfmCheckList(parent);
  std::string note;
  const auto& unread = frame.Siblings().Unreadables();
  // Builds "Не прочитаны: a, b" from the unreadable sibling files; the note stays empty when all
  // were read.
  for (const auto& u : unread) note += (note.empty() ? "Не прочитаны: " : ", ") + u.file;
  list->SetListing(frame, std::move(listing), note);
  list->show();
  list->raise();
  list->activateWindow();
  list->grdCheck->setFocus(Qt::OtherFocusReason);
  return list;
}

// Nothing is shown when the clerk cancels. A check failure propagates to the caller.
void CheckRegisterCommand(TCustFrame& frame, QWidget* parent) {
  std::optional<CheckListing> listing = RunFrameCheck(frame, parent);
  if (listing) ShowCheckList(frame, std::move(*listing), parent);
}

void InstallHandoverCheck(TFrameServices& services) {
  // True lets the export or print go on; false stops it. A cancelled check stops it, and a check
  // without errors lets it go on.
  services.handoverCheck = [](TCustFrame& frame, TCustFrame::Handover what) {
    QWidget* top = frame.window();
    std::optional<CheckListing> listing = RunFrameCheck(frame, top);
    if (!listing) return false;
    if (listing->errors == 0) return true;
    const std::string question =
        Format("В реестре %s: фонд %s не примет.\r\nПоказать список?\r\n(«Нет» — %s реестр как есть.)",
               CouponsInErrorText(listing->errors).c_str(), PluralOf(listing->errors, "его", "их", "их"),
               what == TCustFrame::Handover::Export ? "экспортировать" : "печатать");
    // "Да" shows the list and stops the handover; "Нет" goes on with the register as it is.
    if (YesNo(question)) {
      ShowCheckList(frame, std::move(*listing), top);
      return false;
    }
    return true;
  };
}

}  // namespace tilorm
