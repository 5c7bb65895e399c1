// The card as the clerk types it, driven by real key and mouse events: the
// focused control stays in view, dates are typed over whole, the focus goes
// where an error box points, Enter reaches the child list and Ctrl+Tab
// leaves it, an untouched appended row is never saved, a payment question is
// asked once per save, F3 takes the last saved value and text fields
// complete from the register.
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "frame_util.h"
#include "registers/child_list.h"
#include "registers/ufrmt2.h"
#include "registers/ufrmt3.h"
#include "widgets/qtext.h"

namespace tilorm::test {
namespace {

// Whether the control lies inside the visible part of the card (a control
// taller than the view: its top part).
bool SeenOnCard(TCustFrame& f, QWidget* w) {
  auto* scroll = f.findChild<QScrollArea*>("sbCard");
  if (!scroll) return false;
  const QRect view = scroll->viewport()->rect();
  QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
  if (r.height() > view.height()) r.setHeight(view.height() / 2);
  return view.contains(r);
}

QWidget* Focused() {
  QApplication::processEvents();
  return QApplication::focusWidget();
}

// Types into whatever has the focus.
void TypeFocused(const QString& text) {
  for (QChar c : text) {
    TypeText(QApplication::focusWidget(), QString(c));
    QApplication::processEvents();
  }
}
void KeyFocused(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QTest::keyClick(QApplication::focusWidget(), k, m);
  QApplication::processEvents();
}

class CardFlow : public FrameTest {
 protected:
  CardFlow() { size_ = QSize(1000, 420); }
};

TEST_F(CardFlow, EnterKeepsTheFocusedControlInView) {
  TFrmT1& f = NewFrame();
  f.InsertCoupon();
  // Enter walks the whole card down to the weeks below the visible part.
  int steps = 0;
  while (Focused() != f.e_QTW2 && steps++ < 40) {
    ASSERT_TRUE(SeenOnCard(f, Focused())) << Focused()->objectName().toStdString();
    KeyFocused(Qt::Key_Return);
  }
  ASSERT_EQ(Focused(), f.e_QTW2);
  EXPECT_TRUE(SeenOnCard(f, f.e_QTW2));
  // Up all the way back, then Tab and Shift+Tab.
  while (Focused() != f.e_NCERTIF && steps++ < 80) KeyFocused(Qt::Key_Up);
  EXPECT_TRUE(SeenOnCard(f, f.e_NCERTIF));
  KeyFocused(Qt::Key_Backtab, Qt::ShiftModifier);
  f.e_MULP->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(SeenOnCard(f, f.e_MULP));
}

TEST_F(CardFlow, ErrorBoxSendsTheFocusToItsField) {
  struct Case {
    const char* dreg;
    const char* weeks;
    const char* expected;  // the field whose control gets the focus
    const char* message;
  };
  const Case cases[] = {
      {"01042007", "30", "DREG", "Дата постановки на учет больше даты выдачи сертификата."},
      {"01122006", "", "QTW2", "Не указан срок беременности на момент выдачи сертификата."},
      {"01122006", "60", "QTW2", "Срок беременности на дату выдачи сертификата превышает 49 недель."},
  };
  TFrmT1& f = NewFrame();
  for (const Case& c : cases) {
    messages_->Clear();
    if (!f.IsEditing()) {
      f.InsertCoupon();
      TypeCoupon(f, QStringLiteral("77"));
    }
    Type(f.e_DREG, QString::fromUtf8(c.dreg));
    Enter(f.e_DREG);
    f.e_QTW2->setFocus(Qt::TabFocusReason);
    f.e_QTW2->selectAll();
    QTest::keyClick(f.e_QTW2, Qt::Key_Delete);
    TypeText(f.e_QTW2, QString::fromUtf8(c.weeks));
    f.e_NCERTIF->setFocus(Qt::TabFocusReason);
    RunGuarded([&] { f.PostIfEditing(); });
    EXPECT_EQ(Texts(), std::vector<std::string>{c.message});
    QWidget* expected = f.CardControlOf(c.expected);
    ASSERT_TRUE(expected);
    EXPECT_EQ(Focused(), expected) << c.message;
    EXPECT_TRUE(SeenOnCard(f, expected));
  }
}

TEST_F(CardFlow, EnteringADateSelectsItSoTypingReplacesIt) {
  TFrmT1& f = NewFrame();
  f.InsertCoupon();
  Type(f.e_DCERTIF, QStringLiteral("01032007"));
  Enter(f.e_DCERTIF);
  // A click into the middle of the year selects the whole date.
  QTest::mouseClick(f.e_DCERTIF, Qt::LeftButton, Qt::NoModifier, QPoint(f.e_DCERTIF->width() * 2 / 3, 8));
  ASSERT_EQ(Focused(), f.e_DCERTIF);
  EXPECT_EQ(f.e_DCERTIF->selectedText(), QStringLiteral("01.03.2007"));
  TypeText(f.e_DCERTIF, QStringLiteral("15022007"));
  Enter(f.e_DCERTIF);
  EXPECT_EQ(f.dbMain.FieldByName("DCERTIF").AsString(), "15.02.2007");
  // Up (a key) selects it as well.
  KeyFocused(Qt::Key_Up);
  EXPECT_EQ(f.e_DCERTIF->selectedText(), QStringLiteral("15.02.2007"));
  EXPECT_EQ(Texts(), std::vector<std::string>{});

  // A second click inside the focused date puts the cursor there: eight
  // digits from the month on do not fit, and the date is not taken silently.
  QTest::mouseClick(f.e_DCERTIF, Qt::LeftButton, Qt::NoModifier, QPoint(4, 8));
  f.e_DCERTIF->setCursorPosition(3);
  TypeText(f.e_DCERTIF, QStringLiteral("10122006"));
  Enter(f.e_DCERTIF);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Набрано больше цифр, чем помещается в дату '15.10.1220'."});
  EXPECT_EQ(f.dbMain.FieldByName("DCERTIF").AsString(), "15.02.2007");
  EXPECT_EQ(Focused(), f.e_DCERTIF);
  // Typed over whole, it is taken.
  messages_->Clear();
  TypeText(f.e_DCERTIF, QStringLiteral("10122006"));
  Enter(f.e_DCERTIF);
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  EXPECT_EQ(f.dbMain.FieldByName("DCERTIF").AsString(), "10.12.2006");
}

TEST_F(CardFlow, F3TakesTheValueOfTheCouponSavedLast) {
  TFrmT1& f = NewFrame();
  f.InsertCoupon();
  // Nothing saved yet: the field stays empty.
  f.e_ODOC->setFocus(Qt::TabFocusReason);
  KeyFocused(Qt::Key_F3);
  EXPECT_EQ(f.e_ODOC->toPlainText(), QString());
  TypeCoupon(f, QStringLiteral("1"));
  Type(f.e_NPOLICY, QStringLiteral("77"));
  f.PostIfEditing();
  ASSERT_FALSE(f.IsEditing());

  f.InsertCoupon();
  struct Case {
    QWidget* control;
    std::string field, value;
  };
  const Case cases[] = {
      {f.e_ODOC, "ODOC", "ОВД Центрального района"},
      {f.e_DDOC, "DDOC", "20.06.2000"},
      {f.e_NPOLICY, "NPOLICY", "77"},
      {f.e_ADDRESS, "ADDRESS", "г. Тверь, ул. Советская, д. 1"},
  };
  for (const Case& c : cases) {
    c.control->setFocus(Qt::TabFocusReason);
    KeyFocused(Qt::Key_F3);
    KeyFocused(Qt::Key_Return);
    EXPECT_EQ(f.dbMain.FieldByName(c.field).AsString(), c.value) << c.field;
  }
  // The address is then changed at its end like any typed text.
  f.e_ADDRESS->setFocus(Qt::TabFocusReason);
  KeyFocused(Qt::Key_F3);
  TypeFocused(QStringLiteral(", кв. 5"));
  KeyFocused(Qt::Key_Return);
  EXPECT_EQ(f.dbMain.FieldByName("ADDRESS").AsString(), "г. Тверь, ул. Советская, д. 1, кв. 5");
  EXPECT_EQ(Texts(), std::vector<std::string>{});
}

TEST_F(CardFlow, TextFieldsCompleteFromTheRegister) {
  // A register with two issuers, one of them on two coupons.
  {
    TFrmT1& f = NewFrame("comp.001");
    const char* issuers[] = {"Отделом УФМС России по г. Энску", "Отделением милиции",
                             "Отделом УФМС России по г. Энску"};
    int n = 1;
    for (const char* issuer : issuers) {
      f.InsertCoupon();
      TypeCoupon(f, QString::number(n++));
      f.e_ODOC->setFocus(Qt::TabFocusReason);
      f.e_ODOC->selectAll();
      TypeFocused(QString::fromUtf8(issuer));
      KeyFocused(Qt::Key_Return);
      f.PostIfEditing();
      ASSERT_FALSE(f.IsEditing());
    }
  }
  frame_ = std::make_unique<TFrmT1>();
  frame_->resize(size_);
  frame_->show();
  TFrmT1& f = *frame_;
  f.OpenRegister(Path("comp.001"));
  QTRY_VERIFY(f.CompletionReady());
  EXPECT_EQ(f.CompletionOf("ODOC")->Size(), 2);
  f.InsertCoupon();
  f.e_ODOC->setFocus(Qt::TabFocusReason);
  // The more frequent issuer is offered; its rest is selected.
  TypeFocused(QStringLiteral("от"));
  EXPECT_EQ(f.e_ODOC->toPlainText(), QStringLiteral("отделом УФМС России по г. Энску"));
  EXPECT_EQ(f.e_ODOC->textCursor().selectedText(), QStringLiteral("делом УФМС России по г. Энску"));
  // Typing on replaces the offer; Backspace takes it away.
  TypeFocused(QStringLiteral("делен"));
  EXPECT_EQ(f.e_ODOC->toPlainText(), QStringLiteral("отделением милиции"));
  KeyFocused(Qt::Key_Backspace);
  EXPECT_EQ(f.e_ODOC->toPlainText(), QStringLiteral("отделен"));
  TypeFocused(QStringLiteral("и"));
  KeyFocused(Qt::Key_Return);
  EXPECT_EQ(f.dbMain.FieldByName("ODOC").AsString(), "отделением милиции");
  // The first name completes too; a whole known value is not made longer.
  f.e_FNAME->setFocus(Qt::TabFocusReason);
  TypeFocused(QStringLiteral("а"));
  EXPECT_EQ(f.e_FNAME->text(), QStringLiteral("анна"));
  KeyFocused(Qt::Key_Return);
  EXPECT_EQ(f.dbMain.FieldByName("FNAME").AsString(), "Анна");
}

// ---------------------------------------------------------------- child lists

template <class Frame>
class ChildFlow : public FrameTestOf<Frame> {
 protected:
  ChildFlow() : FrameTestOf<Frame>(EncodeDate(2009, 3, 16), QSize(1024, 560)) {}
  void TypeCommon(Frame& f) {
    this->Type(f.e_NCERTIF, QStringLiteral("5"));
    this->Type(f.e_DCERTIF, QStringLiteral("01032008"));
    if (f.e_DREG->isVisibleTo(&f)) this->Type(f.e_DREG, QStringLiteral("10022009"));
    this->Type(f.e_LNAME, QStringLiteral("иванова"));
    this->Type(f.e_FNAME, QStringLiteral("анна"));
    this->Type(f.e_BDATE, QStringLiteral("15061980"));
    this->Type(f.e_SDOC, QStringLiteral("2801"));
    this->Type(f.e_NDOC, QStringLiteral("123456"));
    this->Type(f.e_DDOC, QStringLiteral("20062000"));
    this->Type(f.e_ODOC, QStringLiteral("ОВД"));
  }
  // One cell typed, then Tab to the next one.
  void Cell(const QString& text) {
    TypeFocused(text);
    KeyFocused(Qt::Key_Tab);
  }
  // A coupon 3 child from the row's first cell.
  void Child(const QString& lname, const QString& birth, const QString& end = {}) {
    Cell(lname);
    Cell(QStringLiteral("иван"));
    Cell(QString());
    Cell(birth);
    Cell(QString());
    Cell(QString());
    Cell(end);
    KeyFocused(Qt::Key_Home);
  }
};

using Coupon3Flow = ChildFlow<TFrmT3>;
using Coupon2Flow = ChildFlow<TFrmT2>;

// Pixels of the highlight colour in the grid's viewport.
int HighlightPixels(TDBGrid* g) {
  const QImage img = g->viewport()->grab().toImage();
  const QRgb mark = g->palette().color(QPalette::Highlight).rgb();
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == mark;
  return n;
}

TEST_F(Coupon3Flow, EnterGoesIntoTheChildListAndCtrlTabLeavesIt) {
  TFrmT3& f = NewFrame("kids.031");
  f.InsertCoupon();
  TypeCommon(f);
  EXPECT_EQ(HighlightPixels(f.grdChild), 0);
  f.e_DCARD->setFocus(Qt::TabFocusReason);
  KeyFocused(Qt::Key_Return);
  ASSERT_EQ(Focused(), f.grdChild) << "Enter after the last field";
  EXPECT_TRUE(SeenOnCard(f, f.grdChild));
  EXPECT_GT(HighlightPixels(f.grdChild), 0) << "an empty list shows its focus";
  KeyFocused(Qt::Key_Insert);
  EXPECT_EQ(f.Children()->mtChild.State(), TDataSetState::dsInsert);
  Child(QStringLiteral("петров"), QStringLiteral("15012008"));
  KeyFocused(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(Focused(), f.e_SCERTIF) << Focused()->metaObject()->className();
  f.grdChild->setFocus(Qt::TabFocusReason);
  KeyFocused(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Focused(), f.e_DCARD);
  RunGuarded([&] { f.PostIfEditing(); });
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  EXPECT_EQ(f.dbMain.FieldByName("CQNT").AsInteger(), 1);
}

TEST_F(Coupon3Flow, AnAppendedRowNobodyTypedIntoIsDropped) {
  TFrmT3& f = NewFrame("drop.031");
  f.InsertCoupon();
  TypeCommon(f);
  f.grdChild->setFocus(Qt::TabFocusReason);
  KeyFocused(Qt::Key_Insert);
  Child(QStringLiteral("петров"), QStringLiteral("15012008"));
  // Down on the last row appends a row; nothing is typed into it.
  KeyFocused(Qt::Key_Down);
  ASSERT_EQ(f.Children()->mtChild.State(), TDataSetState::dsInsert);
  RunGuarded([&] { f.PostIfEditing(); });
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  EXPECT_FALSE(f.IsEditing());
  EXPECT_EQ(f.dbMain.FieldByName("CQNT").AsInteger(), 1);
  EXPECT_EQ(f.Children()->RowCount(), 1);
}

TEST_F(Coupon2Flow, AnAppendedNewbornRowNobodyTypedIntoIsDropped) {
  TFrmT2& f = NewFrame("drop.002");
  f.InsertCoupon();
  TypeCommon(f);
  f.grdChild->setFocus(Qt::TabFocusReason);
  KeyFocused(Qt::Key_Insert);
  KeyFocused(Qt::Key_Tab);
  Cell(QStringLiteral("3250"));
  Cell(QStringLiteral("51"));
  KeyFocused(Qt::Key_Home);
  KeyFocused(Qt::Key_Down);
  ASSERT_EQ(f.Children()->mtChild.State(), TDataSetState::dsInsert);
  RunGuarded([&] { f.PostIfEditing(); });
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  EXPECT_FALSE(f.IsEditing());
  EXPECT_EQ(f.dbMain.FieldByName("CQNT").AsInteger(), 1);
}

TEST_F(Coupon3Flow, OneSaveAsksAPaymentQuestionOncePerRow) {
  TFrmT3& f = NewFrame("ask.031");
  f.InsertCoupon();
  TypeCommon(f);
  messages_->SetDefaultAnswer(true);
  messages_->Clear();
  f.grdChild->setFocus(Qt::TabFocusReason);
  // The first child is entered (posted) before the save: asked then, and
  // once more by the save. The second one is still being edited when the
  // clerk saves: asked once.
  KeyFocused(Qt::Key_Insert);
  Child(QStringLiteral("петров"), QStringLiteral("15012008"), QStringLiteral("01052008"));
  KeyFocused(Qt::Key_Insert);
  Child(QStringLiteral("петрова"), QStringLiteral("15012008"), QStringLiteral("01062008"));
  RunGuarded([&] { f.PostIfEditing(); });
  const std::string asked = "Период наблюдения меньше 6-ти месяцев.\r\nСохранить изменения?";
  EXPECT_EQ(Texts(), (std::vector<std::string>{asked, asked, asked}));
  EXPECT_FALSE(f.IsEditing());
  EXPECT_EQ(f.dbMain.FieldByName("CQNT").AsInteger(), 2);
  EXPECT_EQ(f.dbMain.FieldByName("CHK").AsInteger(), 0);
}

TEST_F(Coupon3Flow, ARowErrorSendsTheFocusToItsCell) {
  TFrmT3& f = NewFrame("cell.031");
  f.InsertCoupon();
  TypeCommon(f);
  f.grdChild->setFocus(Qt::TabFocusReason);
  KeyFocused(Qt::Key_Insert);
  // A child born before 2007: the row's birth date is at fault.
  Child(QStringLiteral("петров"), QStringLiteral("15012006"));
  f.e_NCERTIF->setFocus(Qt::TabFocusReason);
  RunGuarded([&] { f.PostIfEditing(); });
  EXPECT_EQ(Texts(), std::vector<std::string>{"Дата рождения ребенка меньше 01.01.2007."});
  EXPECT_EQ(Focused(), f.grdChild);
  EXPECT_EQ(f.grdChild->currentIndex().column(), f.grdChild->ColumnOfField("BDATE"));
}

}  // namespace
}  // namespace tilorm::test

namespace tilorm::test {
namespace {

TEST_F(CardFlow, AFullFieldMovesOnAndAnEnterRightAfterSkipsNothing) {
  TFrmT1& f = NewFrame();
  f.InsertCoupon();
  ASSERT_EQ(Focused(), f.e_NCERTIF);
  TypeFocused(QStringLiteral("1234567"));
  EXPECT_EQ(Focused(), f.e_DCERTIF);
  // The Enter a clerk presses out of habit is the move already made.
  KeyFocused(Qt::Key_Return);
  EXPECT_EQ(Focused(), f.e_DCERTIF);
  TypeFocused(QStringLiteral("0103200"));
  EXPECT_EQ(Focused(), f.e_DCERTIF);
  TypeFocused(QStringLiteral("7"));
  EXPECT_EQ(Focused(), f.e_DREG);
  // Moved back by key, a full date moves on only by Enter, once.
  KeyFocused(Qt::Key_Up);
  EXPECT_EQ(Focused(), f.e_DCERTIF);
  KeyFocused(Qt::Key_Return);
  EXPECT_EQ(Focused(), f.e_DREG);
  TypeFocused(QStringLiteral("01122006"));
  TypeFocused(QStringLiteral("11223344595"));
  EXPECT_EQ(Focused(), f.e_LNAME);
  EXPECT_EQ(f.dbMain.FieldByName("NCERTIF").AsInteger(), 1234567);
  EXPECT_EQ(f.dbMain.FieldByName("DCERTIF").AsString(), "01.03.2007");
  EXPECT_EQ(f.dbMain.FieldByName("DREG").AsString(), "01.12.2006");
  EXPECT_EQ(f.dbMain.FieldByName("SNILS").AsString(), "112-233-445 95");
  EXPECT_EQ(Texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tilorm::test
