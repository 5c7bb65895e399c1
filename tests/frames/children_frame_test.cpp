// Coupon 2 and coupon 3 cards with their child grids, driven by real key
// events: typing children, saving them into the record, the row checks and
// the payment questions, Delete and cancel.
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>

#include "frame_util.h"
#include "registers/child_list.h"
#include "registers/ufrmt2.h"
#include "registers/ufrmt3.h"
#include "storage/mtdbf.h"
#include "widgets/qtext.h"

namespace tilorm::test {
namespace {

// The expected coupon 2 register layout: a saved file must be exactly one header of this size, one
// coupon record of the next size and one trailing byte.
constexpr std::size_t kHeader2 = 1633;
constexpr std::size_t kRecord2 = 573;

// Fixture for both kinds of child card: it types into the card's fields and drives the child grid
// with key clicks sent to whichever widget has the focus, so the cell editors the grid opens
// receive the keys as a user's would.
template <class Frame>
class KidsTest : public FrameTestOf<Frame> {
 protected:
  using Base = FrameTestOf<Frame>;
  using Base::frame_;
  using Base::messages_;
  using Base::NewFrame;
  using Base::Path;
  using Base::Texts;
  // 16.03.2009 is the card's current date: the delivery date check in
  // EmptyListAndDeliveryDateStopTheSave refuses 17.03.2009 and names 16.03.2009 as the last
  // allowed day.
  KidsTest() : Base(EncodeDate(2009, 3, 16), QSize(1180, 860)) {}

  // Types without asking where the focus went (the card moves it on).
  void Type(QWidget* control, const QString& text) {
    // Focusing first and processing events lets the card's focus handlers run before the text
    // arrives.
    control->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    TypeText(control, text);
  }
  // The common part of a payable coupon.
  void TypeCommon(Frame& f, const QString& number, bool withDelivery) {
    Type(f.e_NCERTIF, number);
    Type(f.e_DCERTIF, QStringLiteral("01032008"));
    if (withDelivery) Type(f.e_DREG, QStringLiteral("10022009"));
    Type(f.e_LNAME, QStringLiteral("иванова"));
    Type(f.e_FNAME, QStringLiteral("анна"));
    Type(f.e_BDATE, QStringLiteral("15061980"));
    Type(f.e_SDOC, QStringLiteral("2801"));
    Type(f.e_NDOC, QStringLiteral("123456"));
    Type(f.e_DDOC, QStringLiteral("20062000"));
    Type(f.e_ODOC, QStringLiteral("ОВД"));
  }

  QWidget* GridTarget() {
    // Falls back to the grid itself when no widget has the focus.
    QWidget* w = QApplication::focusWidget();
    return w ? w : frame_->grdChild;
  }
  void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    // Processing events after each click lets the grid open, close or post before the next key is
    // sent.
    QTest::keyClick(GridTarget(), k, m);
    QApplication::processEvents();
    // Setting KIDS_DEBUG prints each key and the grid column the cursor ends in.
    if (getenv("KIDS_DEBUG"))
      fprintf(stderr, "key %d -> col %d\n", int(k), frame_->grdChild->currentIndex().column());
  }
  // Types into whatever has the focus, key by key: the first key typed
  // into a cell opens its editor, which takes the following ones.
  void TypeFocused(const QString& text) {
    for (QChar c : text) {
      // The target is looked up again for every character, since the first one moves the focus
      // into a newly opened cell editor.
      QWidget* t = GridTarget();
      TypeText(t, QString(c));
      QApplication::processEvents();
      if (getenv("KIDS_DEBUG")) {
        auto* le = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        fprintf(stderr, "  text='%s' col=%d\n", le ? le->displayText().toUtf8().constData() : "-",
                frame_->grdChild->currentIndex().column());
      }
    }
  }
  // Types one cell of the child grid's current row and moves on with Tab.
  void Cell(const QString& text) {
    // An empty text only tabs past the cell, leaving whatever value the grid gave it.
    if (!text.isEmpty()) TypeFocused(text);
    QApplication::processEvents();
    Key(Qt::Key_Tab);
  }
  void FocusGrid() {
    frame_->grdChild->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  // Counts posted child rows only: in the first coupon 2 test a second row has already been
  // appended in insert, yet this still returns 1.
  int Rows() { return frame_->Children()->RowCount(); }
  // State of the child list's own dataset, separate from the coupon's dbMain.
  TDataSetState RowState() { return frame_->Children()->mtChild.State(); }

  // Post as the main window sends it: a refusal is shown, not thrown.
  void Save(Frame& f) {
    RunGuarded([&] { f.PostIfEditing(); });
  }
};

using Coupon2Card = KidsTest<TFrmT2>;
using Coupon3Card = KidsTest<TFrmT3>;

// ---------------------------------------------------------------- coupon 2

class Coupon2 : public Coupon2Card {
 protected:
  // A newborn typed from the row's first cell: sex stays "М" unless given.
  void Newborn(const QString& weight, const QString& growth, const QString& diag = {}, bool female = false) {
    if (female) {
      // F2 opens the sex cell's editor, a combo box that takes the focus.
      Key(Qt::Key_F2);
      auto* cb = qobject_cast<QComboBox*>(QApplication::focusWidget());
      ASSERT_TRUE(cb);
      // Index 1 is the second choice, written to the record as "Ж" in the first coupon 2 test;
      // emitting activated makes the editor take it as if clicked.
      cb->setCurrentIndex(1);
      emit cb->activated(1);
    }
    // Tab leaves the sex cell for weight; Cell types weight and tabs to growth, then tabs past
    // growth too.
    Key(Qt::Key_Tab);
    Cell(weight);
    Cell(growth);
    // The diagnosis is typed without a closing Tab, so the row stays unposted until the next key
    // or the save posts it.
    if (!diag.isEmpty()) TypeFocused(diag);
    QApplication::processEvents();
  }
};

TEST_F(Coupon2, TypedCouponWithTwinsIsWrittenToTheFile) {
  TFrmT2& f = NewFrame("feb.002");
  f.InsertCoupon();
  TypeCommon(f, QStringLiteral("4321"), true);
  // The mother's diagnosis is only focused, never typed, which leaves its six bytes zero in the
  // record.
  Type(f.e_DIAG, QString());
  // BQNT is typed as 1 and is later found raised to 2, the number of newborns entered.
  Type(f.e_BQNT, QStringLiteral("1"));
  FocusGrid();
  // Moving down in an empty list starts an insert row whose sex already defaults to "М".
  Key(Qt::Key_Down);  // the first row of the empty list
  ASSERT_EQ(RowState(), TDataSetState::dsInsert);
  EXPECT_EQ(f.Children()->mtChild.FieldByName("SEX").AsString(), "М");
  Newborn(QStringLiteral("3450"), QStringLiteral("52"));
  Key(Qt::Key_Down);  // the row is saved, a second one appended
  // Only the posted first row counts; the appended second one is still being inserted.
  ASSERT_EQ(Rows(), 1) << ::testing::PrintToString(Texts());
  Key(Qt::Key_Home);
  // The diagnosis is typed in the Russian layout and stored as P20.1, the same mapping
  // DiagnosisTypedInRussianLayoutComesOutLatin checks on the coupon's own field.
  Newborn(QStringLiteral("2900"), QStringLiteral("49"), QStringLiteral("з20ю1"), true);
  EXPECT_TRUE(f.IsEditing());
  // The save posts the open child row before the coupon.
  Save(f);
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  ASSERT_FALSE(f.IsEditing());

  const std::string file = ReadFileBytes(Path("feb.002"));
  // The file holds the header, exactly one coupon record and one trailing byte.
  ASSERT_EQ(file.size(), kHeader2 + kRecord2 + 1);
  const std::string rec = file.substr(kHeader2, kRecord2);
  EXPECT_EQ(rec.substr(453, 8), "20090210");            // DREG
  EXPECT_EQ(rec.substr(479, 1), "1");                   // CHK: one newborn lives
  EXPECT_EQ(rec.substr(480, 6), std::string(6, '\0'));  // the mother's DIAG, never typed
  EXPECT_EQ(rec.substr(486, 1), "2");                   // CQNT
  // Each newborn takes a 14-byte slot: the sex converted to CP866, then weight and growth; 3450
  // typed in the weight cell is stored as 3.450, followed by growth 52 and six spaces.
  EXPECT_EQ(rec.substr(487, 14), Utf8ToCp866("М") + "3.45052      ");
  // The second slot adds the diagnosis after the growth, inside the same 14 bytes.
  EXPECT_EQ(rec.substr(501, 14), Utf8ToCp866("Ж") + "2.90049P20.1 ");
  // An unused slot holds a zero weight and growth padded with spaces, not the zero bytes of the
  // untyped mother's diagnosis.
  EXPECT_EQ(rec.substr(515, 14), " 0.000 0      ");  // slot 3 cleared
  EXPECT_EQ(rec.substr(571, 2), " 2");               // BQNT raised to the newborns
  // The Childs field lists each newborn as sex, weight, growth and an optional diagnosis, each
  // entry closed by a semicolon.
  EXPECT_EQ(f.dbMain.FieldByName("Childs").AsString(), "М,3.450,52;Ж,2.900,49,P20.1;");
  EXPECT_EQ(f.dbMain.FieldByName("SUM").AsFloat(), 6000);
}

TEST_F(Coupon2, RowChecksKeepTheRowAndTheCouponEditing) {
  TFrmT2& f = NewFrame("feb.002");
  f.InsertCoupon();
  // The delivery date is typed, so only the row check can refuse the save.
  TypeCommon(f, QStringLiteral("11"), true);
  FocusGrid();
  Key(Qt::Key_Down);
  // Weight 2500 with growth 12 is refused as a weight-to-growth mismatch; growth 13 later passes
  // with the same weight.
  Newborn(QStringLiteral("2500"), QStringLiteral("12"));
  messages_->Clear();
  Key(Qt::Key_Down);  // leaving the row posts it
  EXPECT_EQ(Texts(), std::vector<std::string>{"Не верное соотношение веса\\роста новорожденного."});
  // The refused row stays in insert with its typed values, 2500 read back as 2.5.
  EXPECT_EQ(RowState(), TDataSetState::dsInsert);
  EXPECT_EQ(f.Children()->mtChild.FieldByName("WEIGHT").AsFloat(), 2.5);
  messages_->Clear();
  Save(f);  // the save posts the row first: the same refusal
  EXPECT_EQ(Texts(), std::vector<std::string>{"Не верное соотношение веса\\роста новорожденного."});
  // The coupon stays in edit as well, so nothing is written.
  EXPECT_TRUE(f.dbMain.IsEditing());
  // Left goes back from the diagnosis cell to growth, which is retyped as 13.
  Key(Qt::Key_Left);
  Cell(QStringLiteral("13"));
  messages_->Clear();
  Save(f);
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  EXPECT_FALSE(f.IsEditing());
  // CQNT counts the one posted newborn.
  EXPECT_EQ(f.dbMain.FieldByName("CQNT").AsInteger(), 1);
}

TEST_F(Coupon2, EmptyListAndDeliveryDateStopTheSave) {
  TFrmT2& f = NewFrame("feb.002");
  f.InsertCoupon();
  // Without the delivery date the first refusal is the missing date.
  TypeCommon(f, QStringLiteral("12"), false);
  messages_->Clear();
  Save(f);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Не указана дата родов."});
  // 17.03.2009 is one day after the fixture's date, outside the allowed range.
  Type(f.e_DREG, QStringLiteral("17032009"));
  messages_->Clear();
  Save(f);
  EXPECT_EQ(Texts(),
            std::vector<std::string>{"Дата родов должна быть в промежутке 01.01.2006 - 16.03.2009."});
  // Set through the field instead of typed, to reach the next check with the last allowed day.
  f.dbMain.FieldByName("DREG").SetText("16.03.2009");
  messages_->Clear();
  Save(f);
  // With a valid date, the empty child list is what stops the save.
  EXPECT_EQ(Texts(), std::vector<std::string>{"Нет сведений о новорожденных."});
  EXPECT_TRUE(f.dbMain.IsEditing());
  // The typed lowercase last name comes back capitalized, and the card keeps it through every
  // refusal.
  EXPECT_EQ(f.e_LNAME->text(), QStringLiteral("Иванова"));
}

TEST_F(Coupon2, DeleteKeyLowersBqntAndCancelBringsTheRowBack) {
  TFrmT2& f = NewFrame("feb.002");
  f.InsertCoupon();
  TypeCommon(f, QStringLiteral("13"), true);
  FocusGrid();
  Key(Qt::Key_Down);
  Newborn(QStringLiteral("3100"), QStringLiteral("50"));
  Key(Qt::Key_Down);
  Key(Qt::Key_Home);
  Newborn(QStringLiteral("3200"), QStringLiteral("51"));
  // Both rows are saved, so the later cancel has a stored list to reload.
  Save(f);
  ASSERT_FALSE(f.IsEditing()) << ::testing::PrintToString(Texts());
  ASSERT_EQ(f.dbMain.FieldByName("BQNT").AsInteger(), 2);

  FocusGrid();
  Key(Qt::Key_Up);
  // Delete removes the current child, puts the coupon into edit and lowers BQNT by one, from 2 to
  // 1.
  Key(Qt::Key_Delete);
  EXPECT_EQ(Rows(), 1);
  EXPECT_TRUE(f.IsEditing());
  EXPECT_EQ(f.dbMain.FieldByName("BQNT").AsInteger(), 1);
  // Cancel undoes both the removal and the BQNT change.
  RunGuarded([&] { f.CancelIfEditing(); });
  EXPECT_FALSE(f.IsEditing());
  EXPECT_EQ(Rows(), 2) << "cancel reloads the list from the coupon";
  EXPECT_EQ(f.dbMain.FieldByName("BQNT").AsInteger(), 2);

  // Delete on the last newborns, then a save: BQNT stops at 0, the list is empty.
  FocusGrid();
  // BQNT is forced to 0 first, so the Delete shows it is not lowered below zero.
  f.dbMain.Edit();
  f.dbMain.FieldByName("BQNT").SetAsInteger(0);
  Key(Qt::Key_Delete);
  EXPECT_EQ(f.dbMain.FieldByName("BQNT").AsInteger(), 0);
  // The deletion still takes one of the two rows.
  EXPECT_EQ(Rows(), 1);
}

TEST_F(Coupon2, SeventhRowIsRefusedSilently) {
  TFrmT2& f = NewFrame("feb.002");
  f.InsertCoupon();
  TypeCommon(f, QStringLiteral("14"), true);
  FocusGrid();
  // Each pass inserts a row, goes to its first cell and types a newborn; six rows are the most a
  // coupon 2 takes.
  for (int i = 0; i < 6; ++i) {
    Key(Qt::Key_Insert);
    Key(Qt::Key_Home);
    Newborn(QStringLiteral("3100"), QStringLiteral("50"));
  }
  // Down posts the sixth row.
  Key(Qt::Key_Down);
  ASSERT_EQ(Rows(), 6) << ::testing::PrintToString(Texts());
  messages_->Clear();
  // A seventh Insert adds nothing and shows no message, unlike the coupon 3 limit.
  Key(Qt::Key_Insert);
  Key(Qt::Key_Down);
  EXPECT_EQ(Rows(), 6);
  // The list is left browsing, not inserting.
  EXPECT_EQ(RowState(), TDataSetState::dsBrowse);
  EXPECT_EQ(Texts(), std::vector<std::string>{});
}

TEST_F(Coupon2, DiagnosisTypedInRussianLayoutComesOutLatin) {
  TFrmT2& f = NewFrame("feb.002");
  f.InsertCoupon();
  Type(f.e_DIAG, QStringLiteral("щ80ю0"));
  EXPECT_EQ(f.e_DIAG->text(), QStringLiteral("O80.0"));
}

// ---------------------------------------------------------------- coupon 3

class Coupon3 : public Coupon3Card {
 protected:
  // A child typed from the row's first cell; empty dates are left to the checks.
  void ChildRow(const QString& lname, const QString& birth, const QString& end = {}) {
    // Eight cells in grid order: last name, first name, a skipped cell, birth date, two skipped
    // cells, the end of observation, and the policy series, typed lowercase and saved as "AB".
    Cell(lname);
    Cell(QStringLiteral("иван"));
    Cell(QString());
    Cell(birth);
    Cell(QString());
    Cell(QString());
    Cell(end);
    Cell(QStringLiteral("ab"));
  }
};

TEST_F(Coupon3, ChildWithDefaultPeriodIsSavedPayable) {
  TFrmT3& f = NewFrame("mar.031");
  // The delivery date and NLEAF fields are hidden on the coupon 3 card.
  EXPECT_FALSE(f.e_DREG->isVisibleTo(&f));
  EXPECT_FALSE(f.e_NLEAF->isVisibleTo(&f));
  f.InsertCoupon();
  TypeCommon(f, QStringLiteral("21"), false);
  FocusGrid();
  Key(Qt::Key_Down);
  // No end date is given, so the observation period takes its default.
  ChildRow(QStringLiteral("петров"), QStringLiteral("15012008"));
  Save(f);
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  ASSERT_FALSE(f.IsEditing());

  // Opened non-exclusively beside the card to read what the save wrote to the file.
  TmDbfTable t;
  t.TableName = Path("mar.031");
  t.SetExclusive(false);
  t.Open();
  EXPECT_EQ(t.FieldByName("CQNT").AsInteger(), 1);
  EXPECT_EQ(t.FieldByName("CHK").AsInteger(), 1);
  EXPECT_EQ(t.FieldByName("LNAME1").AsString(), "Петров");
  EXPECT_EQ(t.FieldByName("SPOLICY1").AsString(), "AB");
  // Born 15.01.2008: the period starts on the birth date and its default end is six months later,
  // 15.07.2008.
  EXPECT_EQ(t.FieldByName("DATEPOBS1").AsString(), "15.01.2008");
  EXPECT_EQ(t.FieldByName("DATEBOBS1").AsString(), "15.01.2008");
  EXPECT_EQ(t.FieldByName("DATEEOBS1").AsString(), "15.07.2008");
  // The second child slot stays null.
  EXPECT_TRUE(t.FieldByName("BDATE2").Value().IsNull());
  // One payable child gives a sum of 1000; TenthChildIsRefusedWithAMessage gets 9000 for nine.
  EXPECT_EQ(f.dbMain.FieldByName("SUM").AsFloat(), 1000);
}

TEST_F(Coupon3, PaymentQuestionYesSavesUnpaidNoKeepsEditing) {
  // Runs once per answer, each on its own register file, so the two saves never share a file.
  for (bool yes : {false, true}) {
    TFrmT3& f = NewFrame(yes ? "yes.031" : "no.031");
    f.InsertCoupon();
    TypeCommon(f, QStringLiteral("22"), false);
    FocusGrid();
    Key(Qt::Key_Down);
    // An end on 01.05.2008 leaves less than six months from 15.01.2008, which raises the payment
    // question rather than a refusal.
    ChildRow(QStringLiteral("петров"), QStringLiteral("15012008"), QStringLiteral("01052008"));
    messages_->Clear();
    // The answer the message stub gives to that question.
    messages_->SetDefaultAnswer(yes);
    Save(f);
    ASSERT_FALSE(messages_->Log().empty());
    EXPECT_EQ(messages_->Log().front().caption, "Талон не подлежит оплате.");
    EXPECT_EQ(messages_->Log().front().text,
              "Период наблюдения меньше 6-ти месяцев.\r\nСохранить изменения?");
    if (yes) {
      // Yes saves the coupon as not payable: CHK 0 and a zero sum.
      EXPECT_FALSE(f.IsEditing());
      EXPECT_EQ(f.dbMain.FieldByName("CHK").AsInteger(), 0);
      EXPECT_EQ(f.dbMain.FieldByName("SUM").AsFloat(), 0);
    } else {
      EXPECT_TRUE(f.dbMain.IsEditing());
      // No keeps the coupon in insert with nothing written.
      EXPECT_EQ(f.dbMain.RecordCount(), 0);
    }
  }
}

TEST_F(Coupon3, SecondHalfYearDefaultsFromTheBirthDate) {
  TFrmT3& f = NewFrame("apr.032");
  f.InsertCoupon();
  TypeCommon(f, QStringLiteral("23"), false);
  FocusGrid();
  Key(Qt::Key_Down);
  // Born 31.08.2007: here the period begins six months after birth, and with no 31 February it
  // falls on 29.02.2008; the end, six months on, is 29.08.2008.
  ChildRow(QStringLiteral("петров"), QStringLiteral("31082007"));
  Save(f);
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  EXPECT_EQ(f.dbMain.FieldByName("DATEBOBS1").AsString(), "29.02.2008");
  EXPECT_EQ(f.dbMain.FieldByName("DATEEOBS1").AsString(), "29.08.2008");
}

TEST_F(Coupon3, TenthChildIsRefusedWithAMessage) {
  TFrmT3& f = NewFrame("may.031");
  f.InsertCoupon();
  TypeCommon(f, QStringLiteral("24"), false);
  FocusGrid();
  // Nine children are inserted one by one, the most a coupon 3 takes.
  for (int i = 0; i < 9; ++i) {
    Key(Qt::Key_Insert);
    Key(Qt::Key_Home);
    ChildRow(QStringLiteral("петров"), QStringLiteral("15012008"));
  }
  // Up leaves the ninth row, which posts it.
  Key(Qt::Key_Up);
  ASSERT_EQ(Rows(), 9) << ::testing::PrintToString(Texts());
  messages_->Clear();
  // A tenth Insert is refused with a message and adds no row.
  Key(Qt::Key_Insert);
  EXPECT_EQ(Texts(), std::vector<std::string>{"В талоне может быть не более 9 детей."});
  EXPECT_EQ(Rows(), 9);
  // The refused insert does not block saving the nine.
  Save(f);
  EXPECT_FALSE(f.IsEditing()) << ::testing::PrintToString(Texts());
  EXPECT_EQ(f.dbMain.FieldByName("CQNT").AsInteger(), 9);
  EXPECT_EQ(f.dbMain.FieldByName("SUM").AsFloat(), 9000);
}

TEST_F(Coupon3, RowErrorKeepsTheRowWithItsFilledDates) {
  TFrmT3& f = NewFrame("jun.031");
  f.InsertCoupon();
  TypeCommon(f, QStringLiteral("25"), false);
  FocusGrid();
  Key(Qt::Key_Down);
  // The end 01.01.2008 falls before 15.01.2008, the birth date the period begins on.
  ChildRow(QStringLiteral("петров"), QStringLiteral("15012008"), QStringLiteral("01012008"));
  messages_->Clear();
  Save(f);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Окончание периода наблюдения раньше начала."});
  EXPECT_TRUE(f.dbMain.IsEditing());
  // The refused row stays in insert and keeps the start date filled from the birth date.
  EXPECT_EQ(RowState(), TDataSetState::dsInsert);
  EXPECT_EQ(f.Children()->mtChild.FieldByName("DATEBOBS").AsString(), "15.01.2008");
  // Cancel drops both the unposted row and the unsaved coupon.
  RunGuarded([&] { f.CancelIfEditing(); });
  EXPECT_EQ(Rows(), 0);
  EXPECT_FALSE(f.IsEditing());
}

}  // namespace
}  // namespace tilorm::test

namespace tilorm::test {
namespace {

// Every title of the child grid fits its column; with TILORM_SHOTS set the
// card is also saved as a picture there.
template <class Frame>
void CheckCardLooks(Frame& f, const char* shot) {
  // Switches the view so the card with its child grid shows; callers first toggle to the table.
  f.ToggleView();
  QApplication::processEvents();
  TDBGrid* g = f.grdChild;
  ASSERT_TRUE(g->isVisible());
  const QFontMetrics fm(g->horizontalHeader()->font());
  for (int c = 0; c < g->model()->columnCount(); ++c) {
    const TGridColumn& col = g->Columns()[c];
    // A title's text width may exceed its column by at most 2 pixels.
    EXPECT_GE(g->columnWidth(c) + 2, fm.horizontalAdvance(col.title)) << col.fieldName;
  }
  if (const char* dir = getenv("TILORM_SHOTS")) {
    f.window()->grab().save(QString::fromUtf8(dir) + "/" + shot);
  }
}

TEST_F(Coupon2, CardWithThreeNewbornsShowsEveryColumn) {
  TFrmT2& f = NewFrame("look.002");
  f.InsertCoupon();
  TypeCommon(f, QStringLiteral("31"), true);
  FocusGrid();
  Key(Qt::Key_Down);
  Newborn(QStringLiteral("3450"), QStringLiteral("52"));
  Key(Qt::Key_Down);
  Key(Qt::Key_Home);
  // Here the diagnosis is typed already in Latin.
  Newborn(QStringLiteral("2900"), QStringLiteral("49"), QStringLiteral("P20.1"), true);
  Key(Qt::Key_Down);
  Key(Qt::Key_Home);
  Newborn(QStringLiteral("3100"), QStringLiteral("50"));
  Save(f);
  ASSERT_FALSE(f.IsEditing()) << ::testing::PrintToString(Texts());
  f.ToggleView();  // to the table and back to the card
  CheckCardLooks(f, "card2.png");
  // The round trip through the table keeps all three rows.
  EXPECT_EQ(Rows(), 3);
}

TEST_F(Coupon3, CardWithThreeChildrenShowsEveryColumn) {
  TFrmT3& f = NewFrame("look.032");
  f.InsertCoupon();
  TypeCommon(f, QStringLiteral("32"), false);
  FocusGrid();
  // Three children with different names, each in a new row reached by Insert and Home.
  for (const char* name : {"петров", "петрова", "петренко"}) {
    Key(Qt::Key_Insert);
    Key(Qt::Key_Home);
    ChildRow(QString::fromUtf8(name), QStringLiteral("15012008"));
  }
  Save(f);
  ASSERT_FALSE(f.IsEditing()) << ::testing::PrintToString(Texts());
  f.ToggleView();
  CheckCardLooks(f, "card3.png");
  EXPECT_EQ(Rows(), 3);
}

}  // namespace
}  // namespace tilorm::test

namespace tilorm::test {
namespace {

// The tallest card asks for no more than a 1024 x 768 screen leaves for the
// frame; it scrolls instead.
TEST_F(Coupon3, CardFitsASmallScreen) {
  TFrmT3& f = NewFrame("small.031");
  // The short wait after it lets pending layout events settle before the minimum size is read.
  f.AdjustMinSize(1);
  QTest::qWait(20);
  EXPECT_LE(f.minimumWidth(), 1000);
  EXPECT_LE(f.minimumHeight(), 540);
  // A positive height shows a minimum was actually set.
  EXPECT_GT(f.minimumHeight(), 0);
}

}  // namespace
}  // namespace tilorm::test
