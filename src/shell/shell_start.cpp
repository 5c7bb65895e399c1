/*
 * Runs the start page's list of recent registers and fills each row from a summary read in the
 * background. SetFiles shows rows at once from the in-memory cache Kept, which is loaded once from
 * the kept file. StartReads runs after the page shows and starts one detached thread per register.
 * Each thread reads or reuses a summary and posts it through the shared Mailbox to Deliver, which
 * updates the cache, the matching rows and, after a short delay, the kept file. The Mailbox
 * outlives the page, whose destructor clears its page pointer so that late results are dropped.
 */
#include "shell/shell_start.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "core/dates.h"
#include "core/numtext.h"
#include "registers/kinds.h"
#include "storage/fileio.h"
#include "widgets/qtext.h"

namespace tilorm {
namespace {

enum Column { kName, kKind, kCoupons, kSum, kChanged, kColumns };

// What each register held when it was last read, in this run or (from the
// file beside the settings) an earlier one.
std::map<std::string, TRegisterSummary>& Kept() {
  // One map for the whole process, keyed by register path, so every page and every SetFiles see
  // what earlier reads found.
  static std::map<std::string, TRegisterSummary> kept;
  return kept;
}

struct KeptFile {
  std::string path;
  bool loaded = false;
};
KeptFile& TheKeptFile() {
  static KeptFile file;
  return file;
}

// Reads the summaries of earlier runs once. The file is small and lies
// beside the settings; one that cannot be read merely costs a read of each
// register.
void LoadKept() {
  KeptFile& file = TheKeptFile();
  if (file.loaded || file.path.empty()) return;
  // Marked before reading, so a missing or bad file is tried once per run rather than on each
  // SetFiles; ForgetSummaries clears the mark.
  file.loaded = true;
  try {
    auto in = fileio::Files().Open(file.path, fileio::Access::ReadOnly, fileio::Share::Shared);
    const std::uint64_t size = in->Size();
    // A file over 1 << 20 = 1,048,576 bytes is ignored, and every register is then read afresh.
    if (size > (1u << 20)) return;
    std::string text(static_cast<std::size_t>(size), '\0');
    in->ReadExact(0, text.data(), text.size());
    for (auto& [path, summary] : ParseKeptSummaries(text)) Kept().emplace(path, std::move(summary));
  } catch (const std::exception&) {
    // Not there yet, or unreadable: every register is read afresh.
  }
}

void SaveKept(const std::vector<std::string>& paths) {
  const KeptFile& file = TheKeptFile();
  if (file.path.empty()) return;
  // Only the paths now listed are written, so a register that has left the recent list also leaves
  // the file.
  std::vector<std::pair<std::string, TRegisterSummary>> kept;
  for (const std::string& path : paths)
    if (auto it = Kept().find(path); it != Kept().end()) kept.emplace_back(path, it->second);
  try {
    const std::string text = FormatKeptSummaries(kept);
    fileio::Replacement out(file.path);
    out.Out().WriteAt(0, text.data(), text.size());
    out.Commit();
  } catch (const std::exception&) {
    // The page works as well without it; the next run reads the registers.
  }
}

TStartPage::TReader& Reader() {
  static TStartPage::TReader reader = ReadRegisterSummary;
  return reader;
}

// "Реестр талонов №3-1" -> "№3-1": the column is narrow, its title says the rest.
QString ShortKind(const std::string& title) {
  const QString t = Q(title);
  const qsizetype at = t.indexOf(QChar(u'№'));
  return at >= 0 ? t.mid(at) : t;
}

}  // namespace

// Where a worker leaves its result: the page, while it lives.
struct TStartPage::Mailbox {
  std::mutex m;
  TStartPage* page = nullptr;
  std::set<std::string> reading;  // paths whose read has not come back
};

// An empty reader puts ReadRegisterSummary back. Reads already running keep the copy they took in
// StartReads.
void TStartPage::SetReader(TReader reader) { Reader() = reader ? std::move(reader) : ReadRegisterSummary; }

void TStartPage::ForgetSummaries() {
  Kept().clear();
  TheKeptFile().loaded = false;
}

void TStartPage::SetKeptFile(const std::string& path) {
  // Setting the same path again keeps its loaded mark; a new path is read by the next SetFiles.
  // Summaries already in memory stay.
  if (TheKeptFile().path == path) return;
  TheKeptFile() = KeptFile{path, false};
}

TStartPage::TStartPage(QWidget* parent) : QWidget(parent), mailbox_(std::make_shared<Mailbox>()) {
  setObjectName("pnlStart");
  mailbox_->page = this;

  lblRecent = new QLabel(QStringLiteral("Последние реестры"), this);
  lblRecent->setObjectName("lblRecent");
  QFont bold = lblRecent->font();
  bold.setBold(true);
  lblRecent->setFont(bold);

  lvRecent = new QTreeWidget(this);
  lvRecent->setObjectName("lvRecent");
  lvRecent->setAccessibleName(QStringLiteral("Последние реестры"));
  lvRecent->setRootIsDecorated(false);
  lvRecent->setUniformRowHeights(true);
  lvRecent->setAllColumnsShowFocus(true);
  lvRecent->setColumnCount(kColumns);
  lvRecent->setHeaderLabels({QStringLiteral("Реестр"), QStringLiteral("Вид"), QStringLiteral("Талонов"),
                             QStringLiteral("К оплате"), QStringLiteral("Изменён")});
  lvRecent->headerItem()->setTextAlignment(kCoupons, Qt::AlignRight | Qt::AlignVCenter);
  lvRecent->headerItem()->setTextAlignment(kSum, Qt::AlignRight | Qt::AlignVCenter);
  lvRecent->header()->setStretchLastSection(false);
  lvRecent->header()->setSectionResizeMode(kName, QHeaderView::Stretch);
  const QFontMetrics fm(font());
  // Each fixed column is as wide as its widest expected text plus 24 pixels; only the name column
  // stretches.
  lvRecent->setColumnWidth(kKind, fm.horizontalAdvance(QStringLiteral("№3-1")) + 24);
  lvRecent->setColumnWidth(kCoupons, fm.horizontalAdvance(QStringLiteral("Талонов")) + 24);
  lvRecent->setColumnWidth(kSum, fm.horizontalAdvance(QStringLiteral("9 999 999.99")) + 24);
  lvRecent->setColumnWidth(kChanged, fm.horizontalAdvance(QStringLiteral("00.00.0000 00:00")) + 24);
  lvRecent->installEventFilter(this);
  connect(lvRecent, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    // The full path is kept in the name column's UserRole; the visible text is only the file name.
    if (item && OnOpen) OnOpen(S(item->data(kName, Qt::UserRole).toString()));
  });

  btnNew = new QPushButton(QStringLiteral("Создать"), this);
  btnNew->setObjectName("btnNew");
  btnOpen = new QPushButton(QStringLiteral("Открыть"), this);
  btnOpen->setObjectName("btnOpen");
  btnImport = new QPushButton(QStringLiteral("Импорт"), this);
  btnImport->setObjectName("btnImport");
  // Enter belongs to the list: no button is the page's default.
  for (QPushButton* b : {btnNew, btnOpen, btnImport}) b->setAutoDefault(false);
  btnNew->setToolTip(QStringLiteral("Создать новый реестр (Ctrl+N)"));
  btnOpen->setToolTip(QStringLiteral("Открыть реестр (Ctrl+O)"));
  btnImport->setToolTip(QStringLiteral("Создать реестр из xml-файла"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnNew);
  buttons->addWidget(btnOpen);
  buttons->addWidget(btnImport);
  buttons->addStretch(1);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(12, 10, 12, 10);
  lay->addWidget(lblRecent);
  lay->addWidget(lvRecent, 1);
  lay->addLayout(buttons);
  setFocusProxy(lvRecent);
  setTabOrder(lvRecent, btnNew);
  setTabOrder(btnNew, btnOpen);
  setTabOrder(btnOpen, btnImport);
}

TStartPage::~TStartPage() {
  // A save still waiting on the 300 ms timer would be lost with the page, so it is done here.
  if (saveQueued_) SaveKept(paths_);
  // Cleared under the lock, so no worker checks the pointer while it is being cleared; workers
  // keep the Mailbox itself alive through their shared_ptr copies.
  std::lock_guard lock(mailbox_->m);
  mailbox_->page = nullptr;
}

void TStartPage::SetFiles(const std::vector<std::string>& paths) {
  LoadKept();
  paths_ = paths;
  lvRecent->clear();
  for (const std::string& path : paths) {
    auto* item = new QTreeWidgetItem(lvRecent);
    const QString qpath = Q(path);
    item->setData(kName, Qt::UserRole, qpath);
    item->setText(kName, QFileInfo(qpath).fileName());
    item->setToolTip(kName, qpath);
    item->setTextAlignment(kCoupons, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(kSum, Qt::AlignRight | Qt::AlignVCenter);
    auto kept = Kept().find(path);
    if (kept != Kept().end()) {
      ShowSummary(item, kept->second);
    } else {
      // Without a summary, the kind is found from the file path alone, and the counts show "…"
      // until the read comes back.
      const KindInfo* k = FindKindOfFile(path);
      const std::string kind = k ? k->title : "";
      item->setText(kKind, ShortKind(kind));
      item->setToolTip(kKind, Q(kind));
      item->setText(kCoupons, QStringLiteral("…"));
      item->setText(kSum, QStringLiteral("…"));
    }
  }
  lblRecent->setText(
      paths.empty() ? QStringLiteral("Последних реестров нет: создайте, откройте или импортируйте реестр")
                    : QStringLiteral("Последние реестры"));
  lvRecent->setVisible(!paths.empty());
  // With no rows the list is hidden, so focus goes to «Создать» instead.
  setFocusProxy(paths.empty() ? static_cast<QWidget*>(btnNew) : lvRecent);
  if (!paths.empty()) lvRecent->setCurrentItem(lvRecent->topLevelItem(0));
  // Cleared so that the new list is read; when the page is hidden, showEvent starts the reads
  // later.
  readsStarted_ = false;
  // The page shows first; the registers are read afterwards.
  if (isVisible()) QTimer::singleShot(0, this, &TStartPage::StartReads);
}

void TStartPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Deferred by a zero timer so the page paints before any thread starts; a second call to
  // StartReads returns at once.
  if (!readsStarted_) QTimer::singleShot(0, this, &TStartPage::StartReads);
}

void TStartPage::StartReads() {
  if (readsStarted_) return;
  readsStarted_ = true;
  for (const std::string& path : paths_) {
    {
      std::lock_guard lock(mailbox_->m);
      // A read still out (a share that hangs) is not started again.
      if (!mailbox_->reading.insert(path).second) continue;
    }
    // A skipped path is not counted here, but its earlier read still fills the row when it
    // returns, because Deliver matches rows by path.
    ++pending_;
    std::optional<TRegisterSummary> known;
    // The thread gets its own copy of the cached summary, so it never touches Kept.
    if (auto it = Kept().find(path); it != Kept().end()) known = it->second;
    // Detached, so nothing joins it: a read that never ends holds a thread but not the page.
    std::thread([box = mailbox_, reader = Reader(), path, known] {
      TRegisterSummary s;
      try {
        // A file not changed since it was read is not read again; asking is
        // done here too, since a share that went away does not answer.
        s = known && StillHolds(path, *known) ? *known : reader(path);
      } catch (const std::exception& e) {
        s.error = e.what();
      }
      std::lock_guard lock(box->m);
      // Removed before posting, so a later StartReads may read this path again.
      box->reading.erase(path);
      // Posted to the page's thread only while the page lives; the queued lambda checks again
      // because the page may be destroyed before the lambda runs.
      if (box->page)
        QMetaObject::invokeMethod(
            box->page,
            [box, path, s] {
              if (box->page) box->page->Deliver(path, s);
            },
            Qt::QueuedConnection);
    }).detach();
  }
}

void TStartPage::Deliver(const std::string& path, const TRegisterSummary& s) {
  // Kept from going below zero, since a result can come from a read that this page did not count.
  if (pending_ > 0) --pending_;
  // operator[] makes an empty entry for a new path, so the first result is compared against
  // default values.
  TRegisterSummary& kept = Kept()[path];
  const bool changed = kept.size != s.size || kept.changeNs != s.changeNs || kept.coupons != s.coupons ||
                       kept.kopecks != s.kopecks || kept.error != s.error || kept.kind != s.kind;
  kept = s;
  // What changed goes to the file once the reads coming back together are in.
  if (changed && !saveQueued_) {
    saveQueued_ = true;
    QTimer::singleShot(300, this, [this] {
      saveQueued_ = false;
      SaveKept(paths_);
    });
  }
  const QString qpath = Q(path);
  for (int i = 0; i < lvRecent->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvRecent->topLevelItem(i);
    if (item->data(kName, Qt::UserRole).toString() == qpath) ShowSummary(item, s);
  }
  emit SummaryShown(qpath);
}

void TStartPage::ShowSummary(QTreeWidgetItem* item, const TRegisterSummary& s) {
  item->setText(kKind, ShortKind(s.kind));
  item->setToolTip(kKind, Q(s.kind));
  item->setText(kChanged,
                s.changed > 0 ? Q(FormatDateTimePattern("dd.mm.yyyy hh:nn", s.changed)) : QString());
  if (!s.error.empty()) {
    item->setText(kCoupons, QStringLiteral("—"));
    item->setText(kSum, QStringLiteral("—"));
    // With no change time, the error text takes the Changed column so that it shows without a
    // tooltip.
    if (s.changed <= 0) item->setText(kChanged, Q(s.error));
    for (int c = 0; c < kColumns; ++c) item->setToolTip(c, Q(s.error));
    return;
  }
  item->setText(kCoupons, QString::number(s.coupons));
  item->setText(kSum, Q(FormatNumber("# ##0.00", Roubles(s.kopecks))));
  // Tooltips are reset because an earlier result for this row may have put the error text on every
  // column.
  item->setToolTip(kName, item->data(kName, Qt::UserRole).toString());
  for (int c = 1; c < kColumns; ++c) item->setToolTip(c, QString());
  item->setToolTip(kKind, Q(s.kind));
}

std::string TStartPage::CurrentPath() const {
  QTreeWidgetItem* item = lvRecent->currentItem();
  return item ? S(item->data(kName, Qt::UserRole).toString()) : std::string();
}

bool TStartPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvRecent && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    // Only a bare Enter or Return opens the row; the keypad flag is ignored so that keypad Enter
    // counts too.
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
        (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      const std::string path = CurrentPath();
      if (!path.empty() && OnOpen) OnOpen(path);
      // Consumed even when there is no row or no OnOpen, so Enter does not go on past the list.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tilorm
