// The table view of a coupon 1 register: title-click sorting, the Shift
// keys, double-click, the find dialog, the footer and lazy row fetching.
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "frame_util.h"
#include "registers/layouts.h"
#include "support/registers.h"
#include "widgets/finddlg.h"
#include "widgets/qtext.h"

namespace tilorm::test {
namespace {

// Writes a register of coupons with the given surnames (every third one
// unpaid) without going through the checks.
void WriteSurnames(const std::string& path, const std::vector<std::string>& surnames) {
  // Writes the coupons in one pass with no checks; NCERTIF runs from 1 so that it matches the
  // row's place in `surnames`.
  WriteRegister(path, RegisterKind::Coupon1, static_cast<int>(surnames.size()), [&](TDataSet& t, int i) {
    const int n = i + 1;
    t.FieldByName("SCERTIF").SetAsString("В");
    t.FieldByName("NCERTIF").SetAsInteger(n);
    t.FieldByName("DCERTIF").SetValue(FieldValue(EncodeDate(2007, 2, 1)));
    t.FieldByName("LNAME").SetAsString(surnames[static_cast<std::size_t>(i)]);
    t.FieldByName("FNAME").SetAsString("Анна");
    // Every third coupon is unpaid: n = 3, 6, 9… get CHK 0 and the rest get 1, so of five coupons
    // only the third is unpaid.
    t.FieldByName("CHK").SetAsInteger(n % 3 == 0 ? 0 : 1);
  });
}

// Opens a register already on disk rather than creating an empty one, so the grid starts with rows
// in file order. A model tester watches the grid's model throughout each test.
class GridTest : public FrameTest {
 protected:
  // Sets frame_ directly instead of going through NewFrame, because NewFrame would create a new
  // empty register. The tester runs in Warning mode, so a model inconsistency is reported as a
  // warning and does not stop the test.
  TFrmT1& OpenFrame(const std::vector<std::string>& surnames) {
    WriteSurnames(Path("g.001"), surnames);
    frame_ = std::make_unique<TFrmT1>();
    frame_->resize(1000, 600);
    frame_->show();
    frame_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    frame_->OpenRegister(Path("g.001"));
    tester_ = std::make_unique<QAbstractItemModelTester>(
        frame_->grdMain->Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    return *frame_;
  }
  // The tester holds the grid's model, so it is dropped before FrameTest::TearDown destroys the
  // frame that owns that model.
  void TearDown() override {
    tester_.reset();
    FrameTest::TearDown();
  }
  // Takes only the first character of each FIO cell. The surnames in these tests start with
  // different letters, so the order can be checked letter by letter.
  std::vector<std::string> Surnames(TDBGrid* g) {
    std::vector<std::string> out;
    const int col = g->ColumnOfField("FIO");
    for (int r = 0; r < g->Model()->rowCount(); ++r)
      out.push_back(SubChars(S(g->Model()->CellText(r, col)), 0, 1));
    return out;
  }
  // Clicks 6 px inside the left edge of the section and 6 px above the header's bottom, which is a
  // point inside the column title.
  void ClickTitle(TDBGrid* g, int col) {
    QHeaderView* h = g->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(col) + 6, h->height() - 6));
  }
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

// Row 2 (Власова) is made current first, so the end of the test can check that sorting did not
// move the current coupon.
TEST_F(GridTest, TitleClicksCycleThroughTheThreeOrders) {
  TFrmT1& f = OpenFrame({"Борисова", "Анисимова", "Власова"});
  TDBGrid* g = f.grdMain;
  const int fio = g->ColumnOfField("FIO");
  g->setCurrentIndex(g->Model()->index(2, fio));
  ASSERT_EQ(f.dbMain.FieldByName("LNAME").AsString(), "Власова");
  using V = std::vector<std::string>;
  EXPECT_EQ(Surnames(g), (V{"Б", "А", "В"}));
  // Three clicks on the same title step through ascending, descending and none; after the third,
  // SortColumn is -1 and file order Б, А, В returns.
  ClickTitle(g, fio);
  EXPECT_EQ(Surnames(g), (V{"А", "Б", "В"}));
  EXPECT_EQ(g->SortOrder(), TSortOrder::Ascending);
  ClickTitle(g, fio);
  EXPECT_EQ(Surnames(g), (V{"В", "Б", "А"}));
  EXPECT_EQ(g->SortOrder(), TSortOrder::Descending);
  ClickTitle(g, fio);
  EXPECT_EQ(Surnames(g), (V{"Б", "А", "В"}));
  EXPECT_EQ(g->SortColumn(), -1);
  // Sorting kept the current coupon, and the view follows it.
  EXPECT_EQ(f.dbMain.FieldByName("LNAME").AsString(), "Власова");
  EXPECT_EQ(g->currentIndex().row(), 2);
  // The panel shows the current position and the count, here the third of three.
  EXPECT_EQ(f.SBPanel0->text(), QStringLiteral("3:3"));
}

TEST_F(GridTest, ClickingARowMovesTheCurrentCouponAndDoubleClickShowsTheCard) {
  TFrmT1& f = OpenFrame({"Борисова", "Анисимова", "Власова"});
  TDBGrid* g = f.grdMain;
  // Column 3 is simply a data column; clicking row 1 makes Анисимова (the second written) current,
  // and the panel then reads 2:3.
  const QRect cell = g->visualRect(g->Model()->index(1, 3));
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(f.dbMain.FieldByName("LNAME").AsString(), "Анисимова");
  EXPECT_EQ(f.SBPanel0->text(), QStringLiteral("2:3"));
  QTest::keyClick(g, Qt::Key_Down);
  EXPECT_EQ(f.dbMain.FieldByName("LNAME").AsString(), "Власова");
  const QRect current = g->visualRect(g->Model()->index(2, 3));
  // Double-clicking the current row switches to the card page (page 1), which then shows that
  // coupon.
  QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, current.center());
  EXPECT_EQ(f.PageIndex(), 1);
  EXPECT_EQ(f.e_LNAME->text(), QStringLiteral("Власова"));
}

TEST_F(GridTest, ShiftKeysChangeWidthsAndLines) {
  TFrmT1& f = OpenFrame({"Борисова"});
  TDBGrid* g = f.grdMain;
  g->setFocus();
  g->setCurrentIndex(g->Model()->index(0, 3));
  const int w = g->columnWidth(3);
  // Shift+Right widens the column by 4 and Shift+Ctrl+Left narrows it by 1, giving w + 4 − 1 = w +
  // 3. Neither key moves the current cell.
  QTest::keyClick(g, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(g->columnWidth(3), w + 4);
  QTest::keyClick(g, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(g->columnWidth(3), w + 3);
  EXPECT_EQ(g->currentIndex().column(), 3) << "the key is consumed";
  // Each pair is a key and the RowLines it should give. Up from 2 drops straight to 0, and a
  // further Up stays at 0.
  const std::vector<std::pair<Qt::Key, int>> lines = {
      {Qt::Key_Down, 2}, {Qt::Key_Down, 3}, {Qt::Key_Up, 2}, {Qt::Key_Up, 0}, {Qt::Key_Up, 0}};
  const int h0 = g->verticalHeader()->defaultSectionSize();
  for (auto [key, want] : lines) {
    QTest::keyClick(g, key, Qt::ShiftModifier);
    EXPECT_EQ(g->RowLines(), want);
  }
  // Back at 0 lines, the default row height is the same as before.
  EXPECT_EQ(g->verticalHeader()->defaultSectionSize(), h0);
  // With whole-row selection on, Shift+Right no longer widens the column.
  g->RowSelect = true;
  QTest::keyClick(g, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(g->columnWidth(3), w + 3);
}

TEST_F(GridTest, FindDialogSearchesTheCurrentColumn) {
  TFrmT1& f = OpenFrame({"Борисова", "Анисимова", "Власова", "Анохина"});
  TDBGrid* g = f.grdMain;
  g->setFocus();
  g->setCurrentIndex(g->Model()->index(0, g->ColumnOfField("FIO")));
  QTest::keyClick(g, Qt::Key_F, Qt::ControlModifier);
  TGridFindDialog* d = g->FindDialog();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->isVisible());
  // Without the case box, "ано" matches Анохина ("Ано…") and skips Анисимова, whose letters are
  // "Ани…".
  d->e_Text->setText(QStringLiteral("ано"));
  QTest::mouseClick(d->btnFind, Qt::LeftButton);
  EXPECT_EQ(f.dbMain.FieldByName("LNAME").AsString(), "Анохина");
  // From there on it wraps to the top.
  d->e_Text->setText(QStringLiteral("ова"));
  // The search starts after Анохина, the last row, so it wraps to Борисова.
  QTest::mouseClick(d->btnFind, Qt::LeftButton);
  EXPECT_EQ(f.dbMain.FieldByName("LNAME").AsString(), "Борисова");
  d->cbCase->setChecked(true);
  d->e_Text->setText(QStringLiteral("ВЛАС"));
  // With case on, "ВЛАС" does not match "Влас"; a message comes up and the current coupon stays
  // where it was.
  QTest::mouseClick(d->btnFind, Qt::LeftButton);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Текст 'ВЛАС' не найден."});
  EXPECT_EQ(f.dbMain.FieldByName("LNAME").AsString(), "Борисова");
}

TEST_F(GridTest, FooterSumsPayableCouponsAndFollowsChanges) {
  TFrmT1& f = OpenFrame({"А", "Б", "В", "Г", "Д"});  // the third is unpaid
  TDBGrid* g = f.grdMain;
  const int sum = g->ColumnOfField("SUM");
  // Four of the five coupons are payable, and 12000.00 for four means 3000.00 each. Deleting the
  // first coupon leaves 9000.00.
  EXPECT_EQ(g->FooterText(sum), QStringLiteral("12000.00"));
  // Column 0 of the first row has an icon.
  EXPECT_EQ(g->Model()->data(g->Model()->index(0, 0), Qt::DecorationRole).isNull(), false);
  f.dbMain.First();
  messages_->SetDefaultAnswer(true);
  f.DeleteCoupon();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Удалить запись?"});
  EXPECT_EQ(g->FooterText(sum), QStringLiteral("9000.00"));
  // A full refresh gives the same sum and reports 4 coupons left.
  f.RefreshData();
  EXPECT_EQ(g->FooterText(sum), QStringLiteral("9000.00"));
  EXPECT_EQ(f.SBPanel0->text().section(':', 1), QStringLiteral("4"));
}

TEST_F(GridTest, OnlyVisibleRowsAreFetched) {
  std::vector<std::string> names(3000, "Иванова");
  TFrmT1& f = OpenFrame(names);
  TDBGrid* g = f.grdMain;
  QApplication::processEvents();
  g->viewport()->repaint();
  // After the first paint, fewer than 200 of the 3000 rows have been fetched.
  const long long afterOpen = g->Model()->FetchCount();
  EXPECT_LT(afterOpen, 200);
  g->scrollToBottom();
  g->viewport()->repaint();
  // Scrolling to the bottom fetches fewer than 200 more rows, yet rowCount is still the full 3000,
  // so rows are counted without being fetched.
  EXPECT_LT(g->Model()->FetchCount() - afterOpen, 200);
  EXPECT_EQ(g->Model()->rowCount(), 3000);
}

}  // namespace
}  // namespace tilorm::test
