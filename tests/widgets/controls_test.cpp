// The data-aware controls and the grid model over an in-memory dataset,
// driven by real key and mouse events.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>
#include <memory>

#include "core/messages.h"
#include "storage/smTable.h"
#include "support/qt_env.h"
#include "widgets/dbctrls.h"
#include "widgets/dbgrid.h"
#include "widgets/pagecontrol.h"
#include "widgets/qtext.h"

namespace tilorm {
namespace {

// Registered at namespace scope so the environment exists before gtest runs any test; the returned
// value is never read.
[[maybe_unused]] const bool env = test::AddQtTestEnvironment(
    "test_widgets", [](int& argc, char** argv) { return new QApplication(argc, argv); });

using test::TypeText;

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Messages go to a scripted backend whose texts the tests read back; TearDown uninstalls it so
    // no test leaves it behind.
    messages_ = std::make_shared<ScriptedMessages>(false);
    SetMessageBackend(messages_);
    ds_.Add<TStringField>("NAME", 10);
    ds_.Add<TSmallintField>("CODE");
    ds_.Add<TSmallintField>("FLAG");
    ds_.Add<TDateField>("DAY");
    ds_.Add<TStringField>("ADDR", 20);
    ds_.Open();
    // Two records: Первая with CODE 14 and FLAG 0, and Вторая with CODE 3 and FLAG 1, both with an
    // empty DAY and a blank ADDR.
    ds_.AppendRecord({FieldValue("Первая"), FieldValue(14), FieldValue(0), FieldValue(), FieldValue("")});
    ds_.AppendRecord({FieldValue("Вторая"), FieldValue(3), FieldValue(1), FieldValue(), FieldValue("")});
    ds_.First();
    src_.SetDataSet(&ds_);
    window_.resize(400, 300);
    window_.show();
    window_.activateWindow();
    // Key events go to the focus widget of the active window, so the test stops here if the window
    // never becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }
  void TearDown() override { SetMessageBackend(nullptr); }
  template <class C>
  C* Bound(C* c, const std::string& field) {
    // Parenting to window_ hands ownership to it, so controls made with new in a test are deleted
    // with the fixture.
    c->setParent(&window_);
    c->SetDataSource(&src_);
    // Once both the source and the field are set, the control shows the current record, which the
    // first check of each test relies on.
    c->SetDataField(field);
    c->show();
    return c;
  }

  std::shared_ptr<ScriptedMessages> messages_;
  TmemDs ds_;
  TDataSource src_;
  QWidget window_;
};

TEST_F(ControlsTest, EditShowsFollowsAndWritesItsField) {
  auto* e = Bound(new TDBEdit, "NAME");
  EXPECT_EQ(e->text(), QStringLiteral("Первая"));
  ds_.Next();
  EXPECT_EQ(e->text(), QStringLiteral("Вторая"));
  e->setFocus();
  e->selectAll();
  // Ten characters at most, counted as characters, not bytes.
  TypeText(e, QStringLiteral("Абвгдежзийклм"));
  // Typing over the selection puts the dataset into edit, as the next check expects.
  EXPECT_EQ(e->text(), QStringLiteral("Абвгдежзий"));
  EXPECT_TRUE(ds_.IsEditing());
  ds_.Post();
  EXPECT_EQ(ds_.FieldByName("NAME").AsString(), "Абвгдежзий");
  // Escape gives back the field's value.
  e->setFocus();
  TypeText(e, QStringLiteral("x"));
  QTest::keyClick(e, Qt::Key_Escape);
  EXPECT_EQ(e->text(), QStringLiteral("Абвгдежзий"));
}

TEST_F(ControlsTest, ReadOnlyGreyedEditIsSkippedByTab) {
  auto* a = Bound(new TDBEdit, "NAME");
  auto* b = Bound(new TDBEdit, "ADDR");
  auto* c = Bound(new TDBEdit, "CODE");
  b->SetReadOnlyGreyed(true);
  QWidget::setTabOrder(a, b);
  QWidget::setTabOrder(b, c);
  a->setFocus();
  QTest::keyClick(a, Qt::Key_Tab);
  EXPECT_TRUE(c->hasFocus());
  EXPECT_TRUE(b->isReadOnly());
  EXPECT_NE(b->palette().color(QPalette::Base), a->palette().color(QPalette::Base));
}

TEST_F(ControlsTest, ComboStoresTheCodeOfItsItem) {
  auto* c = Bound(new TDBComboBox, "CODE");
  c->SetItems({{"Свидетельство о рождении", "3"}, {"Паспорт гражданина России", "14"}});
  // CODE 14 of the first record selects the item with code "14"; after Next, CODE 3 selects index
  // 0.
  EXPECT_EQ(c->currentText(), QStringLiteral("Паспорт гражданина России"));
  ds_.Next();
  EXPECT_EQ(c->currentIndex(), 0);
  c->setFocus();
  // End picks the last item, and the choice is written to the field at once, putting the dataset
  // into edit.
  QTest::keyClick(c, Qt::Key_End);
  EXPECT_EQ(ds_.FieldByName("CODE").AsInteger(), 14);
  EXPECT_TRUE(ds_.IsEditing());
  // A value the list lacks shows nothing.
  ds_.FieldByName("CODE").SetAsInteger(7);
  EXPECT_EQ(c->currentIndex(), -1);
}

TEST_F(ControlsTest, CheckBoxStoresOneAndZero) {
  auto* c = Bound(new TDBCheckBox(QStringLiteral("- многоплодная беременность")), "FLAG");
  EXPECT_FALSE(c->isChecked());
  // Clicked at half the height, 6 pixels from the left edge, where the check indicator is drawn.
  QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(6, c->height() / 2));
  EXPECT_EQ(ds_.FieldByName("FLAG").AsString(), "1");
  ds_.Post();
  ds_.Next();
  // Вторая has FLAG 1, so the box shows as checked after the move.
  EXPECT_TRUE(c->isChecked());
  c->setFocus();
  QTest::keyClick(c, Qt::Key_Space);
  EXPECT_EQ(ds_.FieldByName("FLAG").AsString(), "0");
}

TEST_F(ControlsTest, MemoKeepsOneLineInTheFileCodePage) {
  auto* m = Bound(new TDBMemo, "ADDR");
  m->setFocus();
  TypeText(m, QStringLiteral("ул. «Мира» — 1"));
  // The guillemets become straight quotes and the dash a hyphen, characters the file's code page
  // can hold.
  EXPECT_EQ(m->toPlainText(), QStringLiteral("ул. \"Мира\" - 1"));
  // Enter and pasted line breaks become blanks.
  QTest::keyClick(m, Qt::Key_Return);
  QApplication::clipboard()->setText(QStringLiteral("\nкв.\r\n5"));
  m->paste();
  // Cut at the field's 20 characters.
  EXPECT_EQ(m->toPlainText(), QStringLiteral("ул. \"Мира\" - 1  кв. "));
  ds_.UpdateRecord();
  EXPECT_EQ(ds_.FieldByName("ADDR").AsString(), "ул. \"Мира\" - 1  кв. ");
}

TEST_F(ControlsTest, DateEditTakesTheMaskAndRefusesNonDates) {
  auto* d = Bound(new TDBDateEdit, "DAY");
  auto* other = Bound(new TDBEdit, "NAME");
  // An empty date shows only the mask's dots.
  EXPECT_EQ(d->displayText(), QStringLiteral("  .  .    "));
  d->setFocus(Qt::TabFocusReason);
  // Eight digits fill the dd.mm.yyyy mask; the date reaches the field only when focus leaves.
  TypeText(d, QStringLiteral("15032007"));
  other->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(ds_.FieldByName("DAY").AsInteger(), EncodeDate(2007, 3, 15));
  // Entering the date selects it whole: the digits typed replace it.
  d->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(d->selectedText(), QStringLiteral("15.03.2007"));
  TypeText(d, QStringLiteral("99032007"));
  other->setFocus(Qt::TabFocusReason);
  // Events queued by the focus change run before the message and the focus are checked.
  QApplication::processEvents();
  EXPECT_EQ(messages_->Texts(), std::vector<std::string>{"'99.03.2007' не дата."});
  EXPECT_EQ(ds_.FieldByName("DAY").AsInteger(), EncodeDate(2007, 3, 15));
  // A non-date keeps focus in the control and leaves the field at its last good value.
  EXPECT_TRUE(d->hasFocus());
  // Digits past the date's end are refused once with a message; the date
  // shown may then be kept.
  messages_->Clear();
  TypeText(d, QStringLiteral("16032007"));
  // Position 6 is just after "16.03.", so "2008" overwrites the year and the two extra digits
  // overflow the mask.
  d->setCursorPosition(6);
  TypeText(d, QStringLiteral("200899"));
  other->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(messages_->Texts(),
            std::vector<std::string>{"Набрано больше цифр, чем помещается в дату '16.03.2008'."});
  EXPECT_EQ(ds_.FieldByName("DAY").AsInteger(), EncodeDate(2007, 3, 15));
  // The first attempt to leave is refused with the message; the second, below, keeps 16.03.2008 as
  // shown.
  ASSERT_TRUE(d->hasFocus());
  other->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(ds_.FieldByName("DAY").AsInteger(), EncodeDate(2008, 3, 16));
}

TEST_F(ControlsTest, NavigatorMovesWithEnterAndArrows) {
  auto* a = Bound(new TDBEdit, "NAME");
  auto* b = Bound(new TDBEdit, "ADDR");
  auto* c = Bound(new TDBComboBox, "CODE");
  TCardNavigator nav;
  // Enter and the arrows walk the controls in the order given here.
  nav.SetControls({a, b, c});
  a->setFocus();
  QTest::keyClick(a, Qt::Key_Return);
  EXPECT_TRUE(b->hasFocus());
  QTest::keyClick(b, Qt::Key_Down);
  EXPECT_TRUE(c->hasFocus());
  QTest::keyClick(c, Qt::Key_Up);
  EXPECT_TRUE(b->hasFocus());
  b->setEnabled(false);
  // A disabled control is skipped, so Up from c goes past b to a.
  QTest::keyClick(c, Qt::Key_Up);
  EXPECT_TRUE(a->hasFocus());
}

TEST_F(ControlsTest, EnterPassesOverWhatTheCardNamesAndDownDoesNot) {
  auto* a = Bound(new TDBEdit, "NAME");
  auto* b = Bound(new TDBEdit, "ADDR");
  auto* c = Bound(new TDBComboBox, "CODE");
  auto* after = new QLineEdit(&window_);
  after->show();
  TCardNavigator nav;
  nav.SetControls({a, b, c});
  nav.PassOver = [b, c](QWidget* w) { return w == b || w == c; };
  a->setFocus();
  // Everything after «a» passed over: Enter wraps back to it.
  QTest::keyClick(a, Qt::Key_Return);
  EXPECT_TRUE(a->hasFocus());
  QTest::keyClick(a, Qt::Key_Down);
  EXPECT_TRUE(b->hasFocus());
  // With a place after the last control, Enter goes there instead.
  nav.SetAfterLast(after);
  a->setFocus();
  QTest::keyClick(a, Qt::Key_Return);
  EXPECT_TRUE(after->hasFocus());
  // A control filled to its end moves on past them too.
  a->setFocus();
  // Advance moves on from a as Enter does, so it also passes over b and c to after.
  nav.Advance(a);
  EXPECT_TRUE(after->hasFocus());
}

TEST_F(ControlsTest, CtrlRightTakesTheOfferedValueWordByWord) {
  auto values = std::make_shared<TCompletionValues>();
  values->Add(QStringLiteral("г. Энск, ул. Мира, д. 3"), 2);
  values->Add(QStringLiteral("г. Энск, ул. Ленина"));
  values->Add(QStringLiteral("с. Луговое"));
  auto* m = Bound(new TDBMemo, "ADDR");
  m->SetMaxChars(40);
  m->SetCompletion(values);
  auto* e = Bound(new TDBEdit, "NAME");
  e->SetMaxChars(10);
  e->SetCompletion(values);
  struct Step {
    const char* typed;  // typed before the Ctrl+Right presses
    int presses;
    const char* taken;  // the text without the part still offered
  };
  const Step steps[] = {
      {"", 1, "г. "},  // an empty control starts from the value used most
      {"", 3, "г. Энск, ул. "},
      {"с", 1, "с. "},
      {"с", 2, "с. Луговое"},  // the whole value: nothing more is offered
      {"с", 3, "с. Луговое"},
      {"Г. Энск, ул. Л", 1, "Г. Энск, ул. Ленина"},
      {"х", 1, "х"},  // nothing offered: the cursor merely moves
  };
  for (const Step& st : steps) {
    ds_.First();
    ds_.Edit();
    // Each step starts from an empty ADDR and NAME on the first record, so text typed in earlier
    // steps is gone.
    ds_.FieldByName("ADDR").SetText("");
    ds_.FieldByName("NAME").SetText("");
    ds_.Post();
    m->setFocus();
    TypeText(m, QString::fromUtf8(st.typed));
    for (int i = 0; i < st.presses; ++i) QTest::keyClick(m, Qt::Key_Right, Qt::ControlModifier);
    const QTextCursor c = m->textCursor();
    // The part taken is the text before the selection; the rest of the offered value stays
    // selected.
    const QString taken = m->toPlainText().left(c.selectionStart());
    EXPECT_EQ(taken, QString::fromUtf8(st.taken)) << st.typed << " x" << st.presses;
    // Typing goes on after the part taken, over the rest offered.
    TypeText(m, QStringLiteral("!"));
    EXPECT_EQ(m->toPlainText(), QString::fromUtf8(st.taken) + QStringLiteral("!")) << st.typed;
    ds_.UpdateRecord();
    EXPECT_EQ(ds_.FieldByName("ADDR").AsString(), S(QString::fromUtf8(st.taken) + QStringLiteral("!")));
    ds_.Post();

    // The line edit takes the same words, within its own length.
    e->setFocus();
    TypeText(e, QString::fromUtf8(st.typed));
    for (int i = 0; i < st.presses; ++i) QTest::keyClick(e, Qt::Key_Right, Qt::ControlModifier);
    // With nothing selected, because nothing is offered, the cursor position marks the end of the
    // part taken.
    const int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
    // NAME holds 10 characters, so "г. Энск, ул. " is compared as "г. Энск, у".
    EXPECT_EQ(e->text().left(start), QString::fromUtf8(st.taken).left(10)) << st.typed;
    e->selectAll();
    // Emptied so the next step types into an empty line edit.
    QTest::keyClick(e, Qt::Key_Delete);
  }
}

TEST_F(ControlsTest, GridModelPassesTheModelTesterThroughEdits) {
  TDBGrid g(&window_);
  g.SetDataSource(&src_);
  g.SetColumns({GridColumn("NAME", QStringLiteral("Талон|Имя")),
                GridColumn("CODE", QStringLiteral("Талон|Код")), GridColumn("FLAG", QStringLiteral("Флаг"))});
  // In fatal mode, any model inconsistency during the appends, posts and deletes below aborts at
  // once.
  QAbstractItemModelTester tester(g.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(g.Model()->rowCount(), 2);
  // A header shows the part after the "|": "Талон|Имя" gives "Имя".
  EXPECT_EQ(g.Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Имя"));
  ds_.Append();
  EXPECT_EQ(g.Model()->rowCount(), 3);
  // Append adds a third row and makes it current, at row index 2.
  EXPECT_EQ(g.Model()->CurrentRow(), 2);
  ds_.FieldByName("NAME").SetAsString("Третья");
  EXPECT_EQ(g.Model()->CellText(2, 0), QStringLiteral("Третья"));
  ds_.Post();
  EXPECT_EQ(g.Model()->rowCount(), 3);
  ds_.Delete();
  EXPECT_EQ(g.Model()->rowCount(), 2);
  ds_.Close();
  // A closed dataset shows no rows.
  EXPECT_EQ(g.Model()->rowCount(), 0);
}

TEST(PageControl, ShowsOnePageAtATime) {
  TPageControl p;
  auto* a = new QWidget;
  auto* b = new QWidget;
  // Pages are numbered from 0 in the order they are added.
  EXPECT_EQ(p.AddPage(a, "tsGrid"), 0);
  EXPECT_EQ(p.AddPage(b, "tsCard"), 1);
  int changed = -1;
  QObject::connect(&p, &TPageControl::PageChanged, [&](int i) { changed = i; });
  p.SetActivePageIndex(1);
  EXPECT_EQ(p.ActivePage(), b);
  EXPECT_EQ(changed, 1);
  // An index beyond the pages is ignored, and the active page stays 1.
  p.SetActivePageIndex(5);
  EXPECT_EQ(p.ActivePageIndex(), 1);
}

TEST(FitTyped, MapsAndCutsByCharacters) {
  // With no limit (0), characters CP866 lacks are replaced: the guillemets by quotes and the
  // ellipsis by three dots.
  EXPECT_EQ(FitTyped("«Ёлка»…", CodePage::Cp866, 0), "\"Ёлка\"...");
  // The cut comes after mapping: "абв..." is six characters, so a limit of 5 drops one dot.
  EXPECT_EQ(FitTyped("абв…", CodePage::Cp866, 5), "абв..");
  // CP1251 has the numero sign, so it is kept.
  EXPECT_EQ(FitTyped("№1", CodePage::Cp1251, 0), "№1");
}

}  // namespace
}  // namespace tilorm
