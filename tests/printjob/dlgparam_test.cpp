// The print parameters dialog driven by real clicks and keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "core/dates.h"
#include "core/messages.h"
#include "printing/udlgPrn.h"

using namespace tilorm;

namespace {

struct DlgParam : ::testing::Test {
  std::shared_ptr<ScriptedMessages> messages = std::make_shared<ScriptedMessages>(false);
  void SetUp() override { SetMessageBackend(messages); }
  void TearDown() override {
    SetMessageBackend(nullptr);
    clock::Reset();
  }
  static std::vector<std::string> Items(QComboBox* c) {
    std::vector<std::string> v;
    for (int i = 0; i < c->count(); ++i) v.push_back(c->itemText(i).toStdString());
    return v;
  }
  // Runs the dialog; `inside` acts on it while it is shown, then whatever it
  // leaves open is cancelled.
  static bool Run(TDlgParam& d, const std::function<void()>& inside) {
    // The zero-delay timer fires only once `Execute` has shown the dialog, so `inside` acts on the
    // live dialog. The Cancel click runs only if `inside` left it open, which lets `Execute`
    // return.
    QTimer::singleShot(0, &d, [&] {
      inside();
      if (d.isVisible()) QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
    });
    // The result is true after an accepted OK and false after Cancel, as the tests below expect.
    return d.Execute();
  }
};

}  // namespace

// Each case gives a creation date, the month and year the dialog should propose, and the last year
// it should list. The year list always starts at 2006, with the proposal second from the end.
TEST_F(DlgParam, ProposalsOfTheDayItWasMade) {
  struct Case {
    int y, m, d;
    const char* month;
    const char* year;
    const char* lastYear;
  };
  const Case cases[] = {{2011, 1, 15, "январь", "2011", "2012"},
                        {2008, 5, 3, "апрель", "2010", "2011"},
                        {2009, 3, 31, "февраль", "2010", "2011"},
                        {2010, 12, 1, "ноябрь", "2010", "2011"}};
  for (const Case& c : cases) {
    // The clock is fixed before construction because the dialog takes its proposals from the date
    // at that moment.
    clock::SetFixed(EncodeDate(c.y, c.m, c.d));
    TDlgParam d;
    EXPECT_EQ(d.cbMonth->currentText().toStdString(), c.month);
    EXPECT_EQ(d.cbYear->currentText().toStdString(), c.year);
    auto years = Items(d.cbYear);
    EXPECT_EQ(years.front(), "2006");
    EXPECT_EQ(years.back(), c.lastYear);
    EXPECT_EQ(d.cbYear->currentIndex(), d.cbYear->count() - 2);
    EXPECT_EQ(d.cbMonth->count(), 12);
    EXPECT_EQ(d.eDDOC->displayText().toStdString(), FormatDMY(EncodeDate(c.y, c.m, c.d)));
    EXPECT_EQ(d.eNDOC->text().toStdString(), "1");
    EXPECT_EQ(d.edPRIM->toPlainText().toStdString(), "Снято с оплаты ");
    // `isVisibleTo` is used because the dialog has not been shown yet; the invoice group starts
    // hidden.
    EXPECT_FALSE(d.grAcct->isVisibleTo(&d));
  }
  // Made on 31 March and still there on 2 April: February all the same.
  clock::SetFixed(EncodeDate(2009, 3, 31));
  TDlgParam d;
  // The clock moves on after construction. Showing the dialog keeps February 2010, so the
  // proposals are not taken again from the later date.
  clock::SetFixed(EncodeDate(2009, 4, 2));
  Run(d, [] {});
  EXPECT_EQ(d.cbMonth->currentText().toStdString(), "февраль");
  EXPECT_EQ(d.Params().Month(), 2);
  EXPECT_EQ(d.Params().Year(), 2010);
}

TEST_F(DlgParam, InvoiceGroupGrowsAndShrinksTheDialog) {
  TDlgParam d;
  Run(d, [&] {
    const int low = d.height();
    QTest::mouseClick(d.chkAcct, Qt::LeftButton, {}, QPoint(4, d.chkAcct->height() / 2));
    // Processing events lets the layout resize the dialog before the heights are compared.
    QApplication::processEvents();
    EXPECT_TRUE(d.grAcct->isVisible());
    // Showing the group grows the dialog by exactly the group's height, and hiding it brings back
    // the old height.
    EXPECT_EQ(d.height(), low + d.grAcct->height());
    // A screenshot is saved only when `TILORM_SHOT` names a file.
    if (const char* shot = std::getenv("TILORM_SHOT")) d.grab().save(shot);
    QTest::mouseClick(d.chkAcct, Qt::LeftButton, {}, QPoint(4, d.chkAcct->height() / 2));
    QApplication::processEvents();
    EXPECT_FALSE(d.grAcct->isVisible());
    EXPECT_EQ(d.height(), low);
  });
}

TEST_F(DlgParam, EmptyDateIsRefusedEvenWithTheGroupHidden) {
  TDlgParam d;
  bool stayedOpen = false;
  const bool accepted = Run(d, [&] {
    // With the date cleared, the field shows only its mask, and the refusal message quotes that
    // masked text.
    d.eDDOC->clear();
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    // Read inside the lambda, because `Run` cancels the dialog afterwards.
    stayedOpen = d.isVisible();
  });
  EXPECT_TRUE(stayedOpen);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(messages->Texts(), (std::vector<std::string>{"Не верная дата '  .  .    '"}));
}

TEST_F(DlgParam, SumEntry) {
  TDlgParam d;
  // Typed: a minus cannot go in; an unconvertible text becomes 0.00.
  bool accepted = Run(d, [&] {
    QTest::mouseClick(d.chkAcct, Qt::LeftButton, {}, QPoint(4, d.chkAcct->height() / 2));
    d.edSUM->clear();
    d.edSUM->setFocus();
    QTest::keyClicks(d.edSUM, "-1500.5");
    // The minus is dropped as it is typed, so the value that gets in is positive.
    EXPECT_EQ(d.edSUM->text().toStdString(), "1500.5");
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  EXPECT_TRUE(accepted);
  // 1500.5 roubles is stored as 150050 kopecks, and accepting rewrites the field with two
  // decimals.
  EXPECT_EQ(d.SumKopecks(), 150050);
  EXPECT_EQ(d.edSUM->text().toStdString(), "1500.50");
  accepted = Run(d, [&] {
    // The same dialog is shown again, with the invoice box still ticked. `setText` puts in text
    // that typing could not.
    d.edSUM->setText("сто");
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  EXPECT_TRUE(accepted);
  EXPECT_EQ(d.Params().deductKopecks, 0);
  EXPECT_EQ(d.edSUM->text().toStdString(), "0.00");
  // Above the bound: refused, the dialog stays.
  bool open = false;
  accepted = Run(d, [&] {
    d.edSUM->clear();
    QTest::keyClicks(d.edSUM, "2000000");
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    open = d.isVisible();
  });
  EXPECT_TRUE(open);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(messages->LastText(), "Сумма '2000000' должна быть от 0 до 1000000");
  // The refused OK leaves the sum of the last accepted run, 0.
  EXPECT_EQ(d.SumKopecks(), 0);
}

TEST_F(DlgParam, EntriesOutliveACancel) {
  TDlgParam d;
  // Cancel returns false, but every entry made here is still there on the next showing.
  EXPECT_FALSE(Run(d, [&] {
    QTest::mouseClick(d.chkAcct, Qt::LeftButton, {}, QPoint(4, d.chkAcct->height() / 2));
    d.eNDOC->selectAll();
    QTest::keyClicks(d.eNDOC, "27");
    // Index 10 of the twelve months, counting from January at 0, is November.
    d.cbMonth->setCurrentIndex(10);
    d.edPRIM->setFocus();
    // The cursor goes to the end so that X follows the preset reason text.
    d.edPRIM->moveCursor(QTextCursor::End);
    QTest::keyClicks(d.edPRIM, "X");
  }));
  TPrintParams p;
  EXPECT_TRUE(Run(d, [&] {
    p = d.Params();
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  }));
  EXPECT_TRUE(p.printInvoice);
  EXPECT_EQ(p.invoiceNumber, "27");
  EXPECT_EQ(p.monthText, "ноябрь");
  EXPECT_EQ(p.deductReason, "Снято с оплаты X");
  EXPECT_TRUE(d.grAcct->isVisible() || !d.isVisible());
  // The reason takes at most 200 characters.
  d.edPRIM->setPlainText(QString(250, QChar(0x0436)));
  EXPECT_EQ(d.edPRIM->toPlainText().size(), 200);
}

// Tab in the reason goes on to the sum and types nothing; the sum keeps a
// decimal point whatever Qt's own dialogs speak, and a comma does not go in.
TEST_F(DlgParam, TabLeavesTheReasonAndTheSumTakesAPointOnly) {
  // The Russian default locale uses a comma as its decimal separator, which is what makes the
  // comma check below meaningful.
  ASSERT_EQ(QLocale().language(), QLocale::Russian) << "Qt's dialogs speak Russian";
  TDlgParam d;
  d.setLocale(QLocale::c());
  bool accepted = Run(d, [&] {
    // Key clicks and the Tab focus move need an active window, so the test waits for one.
    d.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    QTest::mouseClick(d.chkAcct, Qt::LeftButton, {}, QPoint(4, d.chkAcct->height() / 2));
    d.edPRIM->setFocus();
    d.edPRIM->moveCursor(QTextCursor::End);
    QTest::keyClicks(d.edPRIM, "N 5");
    // Tab moves focus to the sum instead of inserting a tab into the reason.
    QTest::keyClick(d.edPRIM, Qt::Key_Tab);
    EXPECT_EQ(d.edPRIM->toPlainText().toStdString(), "Снято с оплаты N 5");
    ASSERT_EQ(QApplication::focusWidget(), d.edSUM);
    d.edSUM->selectAll();
    // The comma is dropped, so "12,5" arrives as "125".
    QTest::keyClicks(d.edSUM, "12,5");
    EXPECT_EQ(d.edSUM->text().toStdString(), "125");
    d.edSUM->selectAll();
    QTest::keyClicks(d.edSUM, "12.5");
    EXPECT_EQ(d.edSUM->text().toStdString(), "12.5");
    // Return accepts the dialog as OK does, and 12.5 becomes 1250 kopecks.
    QTest::keyClick(d.edSUM, Qt::Key_Return);
  });
  EXPECT_TRUE(accepted);
  EXPECT_EQ(d.SumKopecks(), 1250);
  EXPECT_EQ(d.Params().deductReason, "Снято с оплаты N 5");
}
