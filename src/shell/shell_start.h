// The start page: what the main window shows while no register is open. The
// recent registers with their kind, coupon count, payable sum and last
// change, and the three ways to begin: «Создать», «Открыть», «Импорт».
//
// The counts and sums come from reading each register, which may take long
// (a long register, a far share) or never end (a share that went away): each
// register is read on a thread of its own after the page shows. What was read
// is kept, for the run and in a small file beside the settings for the next
// runs, with the file's size and change time: the page shows it at once, and
// the register is read again only when it changed.
#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/register_summary.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tilorm {

class TStartPage : public QWidget {
  Q_OBJECT

 public:
  explicit TStartPage(QWidget* parent = nullptr);
  ~TStartPage() override;

  // Lists the registers (most recent first) and starts reading them.
  void SetFiles(const std::vector<std::string>& paths);
  // The path of the highlighted row, "" when there is none.
  std::string CurrentPath() const;
  // Reads that have not come back yet.
  int Pending() const { return pending_; }

  // Reads a register's summary; ReadRegisterSummary unless a test says
  // otherwise. Called on a worker thread.
  using TReader = std::function<TRegisterSummary(const std::string&)>;
  static void SetReader(TReader reader);
  // Forgets every summary kept in memory so far; the kept file is read again.
  static void ForgetSummaries();
  // Where the summaries are kept between runs ("" keeps them for the run).
  static void SetKeptFile(const std::string& path);

  // Enter or a double-click on a row.
  std::function<void(const std::string&)> OnOpen;

  QLabel* lblRecent = nullptr;
  QTreeWidget* lvRecent = nullptr;
  QPushButton* btnNew = nullptr;
  QPushButton* btnOpen = nullptr;
  QPushButton* btnImport = nullptr;

 signals:
  // A row has got what its register holds (or why it could not be read).
  void SummaryShown(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Mailbox;
  void ShowSummary(QTreeWidgetItem* item, const TRegisterSummary& s);
  void Deliver(const std::string& path, const TRegisterSummary& s);
  void StartReads();

  std::shared_ptr<Mailbox> mailbox_;
  std::vector<std::string> paths_;
  bool readsStarted_ = false;
  bool saveQueued_ = false;
  int pending_ = 0;
};

}  // namespace tilorm
