// Typing coupons into the coupon 1 card with real key events and saving
// them into the register file.
#include <QLabel>
#include <QStatusBar>

#include "frame_util.h"

namespace tilorm::test {
namespace {

constexpr std::size_t kHeader = 865;
constexpr std::size_t kRecord = 484;

// A column of the first record as the file holds it.
std::string Column(const std::string& file, std::size_t offset, std::size_t width, int record = 0) {
  return file.substr(kHeader + record * kRecord + offset, width);
}

std::string Oem(const std::string& utf8, std::size_t width) {
  std::string s = Utf8ToCp866(utf8);
  s.resize(width, ' ');
  return s;
}

TEST_F(FrameTest, TypedCouponIsWrittenToTheFile) {
  TFrmT1& f = NewFrame();
  f.InsertCoupon();
  ASSERT_EQ(f.PageIndex(), 1);
  ASSERT_TRUE(f.IsEditing());
  EXPECT_EQ(f.e_SCERTIF->currentText(), QStringLiteral("В"));
  EXPECT_EQ(f.e_TDOC->currentText(), QStringLiteral("Паспорт гражданина России"));
  TypeCoupon(f, QStringLiteral("1234"), QStringLiteral("  петров-водкина "));
  // Names take their capitals when the control is left.
  EXPECT_EQ(f.e_LNAME->text(), QStringLiteral("Петров-Водкина"));
  EXPECT_EQ(f.e_cQTW1->text(), QStringLiteral("18"));  // 30 weeks less 12 whole weeks
  f.PostIfEditing();
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  ASSERT_FALSE(f.IsEditing());

  const std::string file = ReadFileBytes(Path("jan.001"));
  ASSERT_EQ(file.size(), kHeader + kRecord + 1);      // one record and the end mark
  EXPECT_EQ(static_cast<unsigned char>(file[4]), 1);  // record count
  EXPECT_EQ(file[kHeader], ' ');                      // live
  EXPECT_EQ(Column(file, 1, 1), Utf8ToCp866("В"));
  EXPECT_EQ(Column(file, 2, 7), "   1234");
  EXPECT_EQ(Column(file, 9, 8), "20070301");
  EXPECT_EQ(Column(file, 17, 14), "112-233-445 95");
  EXPECT_EQ(Column(file, 31, 40), Oem("Петров-Водкина", 40));
  EXPECT_EQ(Column(file, 71, 40), Oem("Анна", 40));
  EXPECT_EQ(Column(file, 111, 40), Oem("Петровна", 40));
  EXPECT_EQ(Column(file, 151, 8), "19800615");
  EXPECT_EQ(Column(file, 159, 128), Oem("г. Тверь, ул. Советская, д. 1", 128));
  EXPECT_EQ(Column(file, 287, 2), "14");
  EXPECT_EQ(Column(file, 289, 10), Oem("123456", 10));
  EXPECT_EQ(Column(file, 299, 10), Oem("2801", 10));
  EXPECT_EQ(Column(file, 453, 8), "20061201");
  EXPECT_EQ(Column(file, 479, 1), "1");   // payable
  EXPECT_EQ(Column(file, 480, 2), "30");  // QTW2

  // The table view shows the coupon; the card shows its amount in the
  // normal colour.
  EXPECT_EQ(f.lblSum->text(), QStringLiteral("3000.00"));
  EXPECT_FALSE(f.SumShownRed());
  EXPECT_EQ(f.SBPanel0->text(), QStringLiteral("1:1"));
  EXPECT_EQ(f.SBPanel1->text(), QStringLiteral("Реестр талонов №1"));
  EXPECT_EQ(f.grdMain->Model()->CellText(0, 0), QStringLiteral("В 0001234"));
  EXPECT_EQ(f.grdMain->FooterText(f.grdMain->ColumnOfField("SUM")), QStringLiteral("3000.00"));
}

TEST_F(FrameTest, EnterAndArrowsWalkTheCardAndSkipTheGreyedWeeks) {
  TFrmT1& f = NewFrame();
  f.InsertCoupon();
  // A new coupon starts on the number; Up goes to the series.
  ASSERT_TRUE(f.e_NCERTIF->hasFocus());
  QTest::keyClick(f.e_NCERTIF, Qt::Key_Up);
  ASSERT_TRUE(f.e_SCERTIF->hasFocus());
  QTest::keyClick(f.e_SCERTIF, Qt::Key_Down);
  EXPECT_TRUE(f.e_NCERTIF->hasFocus());
  QTest::keyClick(f.e_NCERTIF, Qt::Key_Return);
  EXPECT_TRUE(f.e_DCERTIF->hasFocus());
  QTest::keyClick(f.e_DCERTIF, Qt::Key_Up);
  EXPECT_TRUE(f.e_NCERTIF->hasFocus());
  f.e_DCARD->setFocus(Qt::TabFocusReason);
  QTest::keyClick(f.e_DCARD, Qt::Key_Return);
  EXPECT_TRUE(f.e_QTW2->hasFocus()) << "the read-only weeks are skipped";
  QTest::keyClick(f.e_QTW2, Qt::Key_Tab);
  EXPECT_TRUE(f.e_PREM->hasFocus());
  QTest::keyClick(f.e_PREM, Qt::Key_Space);
  EXPECT_EQ(f.dbMain.FieldByName("PREM").AsString(), "1");
  QTest::keyClick(f.e_PREM, Qt::Key_Space);
  EXPECT_EQ(f.dbMain.FieldByName("PREM").AsString(), "0");
}

TEST_F(FrameTest, TypedTextFollowsTheFieldRules) {
  TFrmT1& f = NewFrame();
  f.InsertCoupon();
  // Letters of the policy and sick-leave series become capitals as typed.
  Type(f.e_SPOLICY, QStringLiteral("аб12"));
  EXPECT_EQ(f.e_SPOLICY->text(), QStringLiteral("АБ12"));
  // Characters the file cannot hold are mapped as typed.
  Type(f.e_NPOLICY, QStringLiteral("№«1»—2"));
  EXPECT_EQ(f.e_NPOLICY->text(), QStringLiteral("№\"1\"-2"));
  // The sick-leave number takes digits only, twelve at most.
  Type(f.e_NLEAF, QStringLiteral("12a3456789012345"));
  EXPECT_EQ(f.e_NLEAF->text(), QStringLiteral("123456789012"));
  // Plus and minus do nothing in the weeks; a number out of range is 0.
  Type(f.e_QTW2, QStringLiteral("+-9"));
  EXPECT_EQ(f.e_QTW2->text(), QStringLiteral("9"));
  f.e_QTW2->clear();
  Type(f.e_QTW2, QStringLiteral("ab"));
  Enter(f.e_QTW2);
  EXPECT_EQ(f.dbMain.FieldByName("QTW2").AsInteger(), 0);
  // A certificate number that is not a number is 0; shown with seven digits
  // once the control is left.
  Type(f.e_NCERTIF, QStringLiteral("12x"));
  Enter(f.e_NCERTIF);
  EXPECT_EQ(f.dbMain.FieldByName("NCERTIF").AsInteger(), 0);
  f.e_NCERTIF->setFocus(Qt::TabFocusReason);
  f.e_NCERTIF->selectAll();
  TypeText(f.e_NCERTIF, QStringLiteral("42"));
  Enter(f.e_NCERTIF);
  EXPECT_EQ(f.e_NCERTIF->text(), QStringLiteral("0000042"));
  // An empty SNILS shows the mask's zeros.
  EXPECT_EQ(f.e_SNILS->text(), QStringLiteral("000-000-000 00"));
  EXPECT_EQ(Texts(), std::vector<std::string>{});
}

TEST_F(FrameTest, NotADateKeepsTheOldValueAndTheFocus) {
  TFrmT1& f = NewFrame();
  f.InsertCoupon();
  Type(f.e_DCERTIF, QStringLiteral("01032007"));
  Enter(f.e_DCERTIF);
  const FieldValue before = f.dbMain.FieldByName("DCERTIF").Value();
  f.e_DCERTIF->setFocus(Qt::TabFocusReason);
  // Entered by key, the date is selected whole: the digits replace it.
  TypeText(f.e_DCERTIF, QStringLiteral("31022007"));
  QApplication::processEvents();
  EXPECT_EQ(Texts(), std::vector<std::string>{"'31.02.2007' не дата."});
  EXPECT_EQ(f.dbMain.FieldByName("DCERTIF").Value(), before);
  EXPECT_TRUE(f.e_DCERTIF->hasFocus());
  EXPECT_EQ(f.e_DCERTIF->displayText(), QStringLiteral("31.02.2007"));
  EXPECT_TRUE(f.IsEditing());
  // Saving with the bad text in the control fails with the same message.
  messages_->Clear();
  EXPECT_THROW(f.PostRecord(), EConvertError);
  EXPECT_TRUE(f.IsEditing());
  // Clearing the date back to the bare mask gives the empty date.
  f.e_DCERTIF->selectAll();
  QTest::keyClick(f.e_DCERTIF, Qt::Key_Delete);
  EXPECT_EQ(f.e_DCERTIF->displayText(), QStringLiteral("  .  .    "));
  Enter(f.e_DCERTIF);
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  EXPECT_EQ(f.dbMain.FieldByName("DCERTIF").AsInteger(), 0);
}

}  // namespace
}  // namespace tilorm::test
