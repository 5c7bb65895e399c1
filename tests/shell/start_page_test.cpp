/*
 * Drives the main window's start page through real key presses. A recent-file list is written into
 * the ini file that TDM reads, and TfmMain is built on that TDM. The page fills lvRecent with rows
 * whose summaries are read in the background, and Pending() counts the reads still out. TStartPage
 * keeps its reader and its summaries in shared state, so the fixture forgets the summaries at both
 * ends and restores the default reader at teardown. Swapping the reader lets a test hold a read
 * open, count reads, or tell a fresh read from a kept one.
 */
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "registers/uCustFrame.h"
#include "shell/register_summary.h"
#include "shell/shell_start.h"
#include "shell/uDM.h"
#include "shell/uMRUList.h"
#include "shell/uMain.h"
#include "shell_test_util.h"
#include "support/registers.h"
#include "widgets/qtext.h"

namespace tilorm {
namespace {

// The column order of lvRecent, used as indexes into each row's text.
enum Column { kName, kKind, kCoupons, kSum, kChanged };

// A coupon 1 of 2007: 3000 roubles when payable (CHK 1), nothing otherwise.
test::CouponFill Paid(int number, const char* lname, int chk) {
  // The lambda holds chk by value, so the fill still carries the flag after Paid returns.
  return test::Recipient(number, lname, [chk](TDataSet& t) { test::IntF(t, "CHK", chk); });
}

// A read that waits until the test lets it go: a share that does not answer.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  // Sets open under the lock before notifying, so a waiter that checks the predicate can't miss
  // the release.
  void Release() {
    std::lock_guard l(m);
    open = true;
    cv.notify_all();
  }
  void Wait() {
    std::unique_lock l(m);
    // The predicate covers spurious wakeups and a Release that comes before the wait.
    cv.wait(l, [this] { return open; });
  }
};

class StartPageTest : public test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // TStartPage holds the summaries itself and they outlive a window, so one test's reads would
    // otherwise show up in the next.
    TStartPage::ForgetSummaries();
  }
  void TearDown() override {
    // main_ was built on a reference to *dm_, so it is destroyed first; the reader and the
    // summaries are then reset for the next test.
    main_.reset();
    dm_.reset();
    TStartPage::SetReader(nullptr);
    TStartPage::ForgetSummaries();
    ShellTest::TearDown();
  }
  TfmMain& MainWith(const std::vector<std::string>& recent) {
    // The recent list goes into a [FileHist] section numbered from 1 with CRLF line ends; for {a,
    // b} the file holds "1=a" and "2=b".
    std::string ini = "[FileHist]\r\n";
    for (std::size_t i = 0; i < recent.size(); ++i) ini += std::to_string(i + 1) + "=" + recent[i] + "\r\n";
    test::WriteFileBytes(Path("tilorm.ini"), ini);
    dm_ = std::make_unique<TDM>(Path("tilorm.ini"));
    main_ = std::make_unique<TfmMain>(*dm_);
    main_->resize(800, 500);
    return *main_;
  }
  void ShowActive() {
    main_->show();
    main_->activateWindow();
    // ASSERT leaves only this helper, so a caller that must stop has to check for the fatal
    // failure itself.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
  }
  QTreeWidgetItem* Row(int i) const { return main_->pgStart->lvRecent->topLevelItem(i); }
  std::string Cell(int row, int column) const { return S(Row(row)->text(column)); }

  std::unique_ptr<TDM> dm_;
  std::unique_ptr<TfmMain> main_;
};

TEST_F(StartPageTest, RecentRegistersShowWhatTheyHoldAndEnterOpensTheHighlightedOne) {
  const std::string jan = Path("jan.001"), feb = Path("feb.002"), gone = Path("gone.031");
  // Two of jan's three coupons are payable, so its sum is 2 × 3000 = 6 000.00 while its count is
  // 3.
  test::WriteRegister(jan, RegisterKind::Coupon1,
                      {Paid(1, "Иванова", 1), Paid(2, "Петрова", 0), Paid(3, "Сидорова", 1)});
  test::WriteRegister(feb, RegisterKind::Coupon2, {});
  // gone.031 is never written, yet its row must still appear, with the kind taken from the
  // extension alone.
  TfmMain& w = MainWith({jan, gone, feb});
  ShowActive();
  ASSERT_TRUE(w.pgStart->isVisible());
  EXPECT_TRUE(w.pgStart->lvRecent->hasFocus());
  ASSERT_EQ(w.pgStart->lvRecent->topLevelItemCount(), 3);
  // QTRY keeps the event loop running until no read is outstanding.
  QTRY_COMPARE(w.pgStart->Pending(), 0);

  EXPECT_EQ(Cell(0, kName), "jan.001");
  EXPECT_EQ(Cell(0, kKind), "№1");
  EXPECT_EQ(Cell(0, kCoupons), "3");
  EXPECT_EQ(Cell(0, kSum), "6 000.00");
  // The change time depends on when the file was written, so only the length of the date-and-time
  // form is checked.
  EXPECT_EQ(Cell(0, kChanged).size(), std::string("00.00.0000 00:00").size()) << Cell(0, kChanged);
  EXPECT_EQ(Cell(1, kKind), "№3-1");
  // A dash marks a register that could not be read, as opposed to the ellipsis of one still being
  // read.
  EXPECT_EQ(Cell(1, kCoupons), "—");
  EXPECT_EQ(Cell(1, kChanged), "файл не найден");
  EXPECT_EQ(Cell(2, kCoupons), "0");
  EXPECT_EQ(Cell(2, kSum), "0.00");

  // Down twice and Enter: the third register opens, the page gives way.
  QTest::keyClick(w.pgStart->lvRecent, Qt::Key_Down);
  QTest::keyClick(w.pgStart->lvRecent, Qt::Key_Down);
  QTest::keyClick(w.pgStart->lvRecent, Qt::Key_Return);
  ASSERT_TRUE(w.CurrentFrame());
  EXPECT_EQ(w.CurrentFrame()->FileName(), feb);
  EXPECT_FALSE(w.pgStart->isVisible());
  EXPECT_TRUE(messages_->Texts().empty()) << messages_->LastText();

  // Closing it brings the page back, the closed register on top and the
  // others shown at once from what was read before.
  w.CloseRegisterFile();
  EXPECT_TRUE(w.pgStart->isVisible());
  ASSERT_EQ(w.pgStart->lvRecent->topLevelItemCount(), 3);
  // feb, just closed, moves to the top, and jan's 6 000.00 shows at once from the summary held in
  // memory, before any new read ends.
  EXPECT_EQ(Cell(0, kName), "feb.002");
  EXPECT_EQ(Cell(1, kSum), "6 000.00");
  QTRY_COMPARE(w.pgStart->Pending(), 0);
}

TEST_F(StartPageTest, ARegisterOnAShareThatDoesNotAnswerHoldsNothingUp) {
  const std::string near = Path("near.001"), far = Path("far.001");
  test::WriteRegister(near, RegisterKind::Coupon1, {Paid(1, "Иванова", 1)});
  auto gate = std::make_shared<Gate>();
  // The reader runs while the page stays responsive and blocks only on far. The gate is shared so
  // it lives as long as the reader holds it. far is never written, so its read ends in the
  // not-found case.
  TStartPage::SetReader([gate, far](const std::string& path) {
    if (path == far) gate->Wait();
    return ReadRegisterSummary(path);
  });
  TfmMain& w = MainWith({far, near});
  QElapsedTimer shown;
  shown.start();
  ShowActive();
  QTRY_COMPARE(Cell(1, kCoupons), std::string("1"));
  // The near row filled within three seconds even though far's read is still blocked.
  EXPECT_LT(shown.elapsed(), 3000);
  EXPECT_EQ(Cell(0, kCoupons), "…");
  EXPECT_EQ(w.pgStart->Pending(), 1);
  // The page answers meanwhile: «Создать» and the others are there, and
  // Enter on the waiting row still opens it (here: says it is not there).
  EXPECT_TRUE(w.pgStart->btnNew->isVisible() && w.pgStart->btnOpen->isVisible() &&
              w.pgStart->btnImport->isVisible());
  QTest::keyClick(w.pgStart->lvRecent, Qt::Key_Return);
  // Enter doesn't wait for the held read: opening far reports it as missing.
  EXPECT_EQ(messages_->LastText(), "Файл '" + far + "' не найден.");
  gate->Release();
  QTRY_COMPARE(w.pgStart->Pending(), 0);
  // Once released, far's read finds no file, and the row turns from an ellipsis to a dash.
  EXPECT_EQ(Cell(0, kCoupons), "—");
}

TEST_F(StartPageTest, WhatWasReadIsKeptForTheNextRunUntilTheRegisterChanges) {
  const std::string jan = Path("jan.001");
  test::WriteRegister(jan, RegisterKind::Coupon1, {Paid(1, "Иванова", 1), Paid(2, "Петрова", 1)});
  // A kept file spoilt by hand is no obstacle.
  test::WriteFileBytes(Path("tilorm.cache"), "garbage\n" + jan + "\tx\t1\t2\t3\t4\tРеестр\n");
  // The first run's reader adds 40, so a kept summary shows apart from a fresh read.
  auto reads = std::make_shared<std::atomic<int>>(0);
  TStartPage::SetReader([reads](const std::string& path) {
    ++*reads;
    TRegisterSummary s = ReadRegisterSummary(path);
    s.coupons += 40;
    return s;
  });
  MainWith({jan});
  ShowActive();
  QTRY_COMPARE(main_->pgStart->Pending(), 0);
  // Two coupons plus the reader's 40 give 42.
  EXPECT_EQ(Cell(0, kCoupons), "42");
  EXPECT_EQ(*reads, 1);

  // The next run: the summary shows before the page does, and the register,
  // unchanged, is not read again.
  main_.reset();
  dm_.reset();
  TStartPage::ForgetSummaries();
  MainWith({jan});
  // ForgetSummaries dropped what was held in memory, so a 42 before the page is shown can only
  // come from what the first run kept for this unchanged register.
  EXPECT_EQ(Cell(0, kCoupons), "42");
  EXPECT_EQ(Cell(0, kSum), "6 000.00");
  ShowActive();
  QTRY_COMPARE(main_->pgStart->Pending(), 0);
  // The count stays at 1: the kept summary was used, not read again.
  EXPECT_EQ(*reads, 1);
  EXPECT_EQ(Cell(0, kCoupons), "42");

  // A register that changed since is read again.
  main_.reset();
  dm_.reset();
  TStartPage::ForgetSummaries();
  test::WriteRegister(jan, RegisterKind::Coupon1,
                      {Paid(1, "Иванова", 1), Paid(2, "Петрова", 1), Paid(3, "Сидорова", 0)});
  // Back to the default reader, so the fresh read gives the true count of 3; the third coupon is
  // unpaid, so the sum stays 6 000.00.
  TStartPage::SetReader(nullptr);
  MainWith({jan});
  ShowActive();
  QTRY_COMPARE(Cell(0, kCoupons), std::string("3"));
  EXPECT_EQ(Cell(0, kSum), "6 000.00");
}

TEST_F(StartPageTest, AFifoOrAFolderInTheListIsRefusedWithoutWaiting) {
  const std::string pipe = Path("pipe.001"), folder = Path("folder.002"), near = Path("near.001");
  // Opening a FIFO for reading blocks until a writer appears, and a folder is not a file, so both
  // must be turned down without a read that hangs.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  test::WriteRegister(near, RegisterKind::Coupon1, {Paid(1, "Иванова", 1)});
  TfmMain& w = MainWith({pipe, folder, near});
  QElapsedTimer shown;
  shown.start();
  ShowActive();
  QTRY_COMPARE_WITH_TIMEOUT(w.pgStart->Pending(), 0, 3000);
  EXPECT_LT(shown.elapsed(), 3000);
  EXPECT_EQ(Cell(0, kCoupons), "—");
  EXPECT_EQ(Cell(1, kCoupons), "—");
  EXPECT_EQ(Cell(2, kCoupons), "1");
  // Nothing of them is kept for the next run.
  main_.reset();
  dm_.reset();
  TStartPage::ForgetSummaries();
  MainWith({pipe, folder, near});
  // The FIFO shows the ellipsis again while near's 1 returns at once, so only near's summary was
  // kept.
  EXPECT_EQ(Cell(0, kCoupons), "…");
  EXPECT_EQ(Cell(2, kCoupons), "1");
}

TEST_F(StartPageTest, WithoutRecentRegistersThePageOffersTheThreeWaysIn) {
  TfmMain& w = MainWith({});
  std::vector<std::string> fired;
  for (QAction* a : {w.acNew, w.acOpen, w.acImp}) {
    // The actions' own slots are cut off so no dialog opens; each press only records the action's
    // object name.
    QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
    QObject::connect(a, &QAction::triggered, [&fired, a] { fired.push_back(S(a->objectName())); });
  }
  ShowActive();
  // With no recent registers the list is hidden and focus starts on btnNew.
  EXPECT_FALSE(w.pgStart->lvRecent->isVisible());
  EXPECT_TRUE(w.pgStart->btnNew->hasFocus());
  // Space presses the focused button; Tab goes on to the next.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  // The order New, Open, Import in fired confirms the tab order of the three buttons.
  EXPECT_EQ(fired, (std::vector<std::string>{"acNew", "acOpen", "acImp"}));
}

TEST(RegisterSummary, CountsTheLiveCouponsAndTheirSum) {
  test::TempDir dir;
  const std::string p = dir.File("a.031");
  // Coupon i gets number i+1 and CQNT i+1, so 1+2+3+4 = 10 children at 1000 roubles give 10000
  // roubles, or 1000000 kopecks.
  test::WriteRegister(p, RegisterKind::Coupon31, 4, [](TDataSet& t, int i) {
    test::Recipient(i + 1, "Иванова")(t);
    test::IntF(t, "CQNT", i + 1);  // 1000 roubles a child
  });
  const TRegisterSummary s = ReadRegisterSummary(p);
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.kind, "Реестр талонов №3-1");
  EXPECT_EQ(s.coupons, 4);
  EXPECT_EQ(s.kopecks, 1000000);
  EXPECT_GT(s.changed, 0);

  // A file that isn't a register yields an error text and a zero count, not an exception.
  test::WriteFileBytes(dir.File("bad.001"), "not a register");
  const TRegisterSummary bad = ReadRegisterSummary(dir.File("bad.001"));
  EXPECT_NE(bad.error, "");
  EXPECT_EQ(bad.coupons, 0);
}

}  // namespace
}  // namespace tilorm
