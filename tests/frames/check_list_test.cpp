// The register check in the window: its list driven by real keys and mouse
// clicks opens coupons in the card at the field at fault; export and print
// ask first about coupons in error; a save asks about a coupon already in
// another register of the folder.
#include <QFileDialog>
#include <QHeaderView>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <fstream>

#include "frame_util.h"
#include "registers/layouts.h"
#include "registers/ufrmt3.h"
#include "shell/shell_checklist.h"
#include "support/registers.h"

namespace tilorm::test {
namespace {

// Tests of the check list over TFrmT1 and TFrmT3 registers, with the frame test base given the
// date 2009-03-16.
template <class Frame>
class CheckListOf : public FrameTestOf<Frame> {
 protected:
  CheckListOf() : FrameTestOf<Frame>(EncodeDate(2009, 3, 16)) {}
  // The frame is shown and made active before the register opens, because the tests compare
  // QApplication::focusWidget, which follows the active window.
  Frame& OpenFrame(const std::string& path) {
    auto& f = this->frame_;
    f = std::make_unique<Frame>();
    f->resize(this->size_);
    f->show();
    f->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(f.get()));
    f->OpenRegister(path);
    return *f;
  }
  TfmCheckList& CheckAndList(Frame& f) {
    // The check is expected to run to its end here; a stopped check gives no listing, as the last
    // test shows.
    std::optional<CheckListing> l = RunFrameCheck(f, &f);
    EXPECT_TRUE(l.has_value());
    TfmCheckList* list = ShowCheckList(f, std::move(*l), &f);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(list));
    return *list;
  }
  // The list's cell texts of a row.
  static std::vector<std::string> RowTexts(TfmCheckList& list, int row) {
    std::vector<std::string> out;
    for (int c = 0; c < list.grdCheck->model()->columnCount(); ++c)
      out.push_back(list.grdCheck->model()->index(row, c).data().toString().toStdString());
    return out;
  }
  static void Enter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }
};

CouponFill Coupon1(int number, const std::string& lname, int dreg = EncodeDate(2006, 12, 1)) {
  return Recipient(number, lname, [dreg](TDataSet& t) {
    DayF(t, "DREG", dreg);
    IntF(t, "QTW2", 30);
  });
}

using CheckList1 = CheckListOf<TFrmT1>;
using CheckList3 = CheckListOf<TFrmT3>;

TEST_F(CheckList1, EnterAndDoubleClickOpenTheCouponAtTheFieldAtFault) {
  const std::string path = Path("nov.001");
  // Coupon 2 has no last name and coupon 3 a later registration date, so only those two are
  // listed; 1 and 4 pass.
  WriteRegister(path, RegisterKind::Coupon1,
                {Coupon1(1, "Иванова"), Coupon1(2, ""), Coupon1(3, "Петрова", EncodeDate(2007, 2, 1)),
                 Coupon1(4, "Сидорова")});
  TFrmT1& f = OpenFrame(path);
  // The table's own order must not matter: the list names records.
  f.dbMain.SortByField(&f.dbMain.FieldByName("FIO"), true);
  TfmCheckList& list = CheckAndList(f);

  ASSERT_EQ(list.grdCheck->model()->rowCount(), 2);
  EXPECT_EQ(RowTexts(list, 0),
            (std::vector<std::string>{"2", "В 0000002", "А.П.", "ошибка", "Не указана фамилия."}));
  EXPECT_EQ(RowTexts(list, 1),
            (std::vector<std::string>{"3", "В 0000003", "Петрова А.П.", "не подлежит оплате",
                                      "Период наблюдения меньше 12 недель."}));
  // Two payable coupons out of four make the 6 000.00 total.
  EXPECT_EQ(list.TotalsText().toStdString(),
            "Проверено талонов: 4. С ошибками: 1. Не подлежат оплате: 1. Уже есть в других реестрах: 0. К "
            "оплате: 6 000.00 руб.");

  list.grdCheck->setFocus();
  // The list numbers coupons from 1 and the table from 0: row 0 names coupon 2, which opens as
  // physical record 1, on the card page with the focus in the last name it lacks.
  Enter(list.grdCheck);
  EXPECT_EQ(f.PageIndex(), 1);
  EXPECT_EQ(f.dbMain.PhysRecNo(), 1);
  EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
  EXPECT_EQ(QApplication::focusWidget(), f.e_LNAME);
  EXPECT_FALSE(list.isVisible());  // it would cover the card

  // The next row by the keyboard, then by a double-click.
  list.show();
  list.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&list));
  list.grdCheck->setFocus();
  // Row 1 names coupon 3, physical record 2, and the focus goes to the registration date it is
  // faulted for.
  QTest::keyClick(list.grdCheck, Qt::Key_Down);
  Enter(list.grdCheck);
  EXPECT_EQ(f.dbMain.PhysRecNo(), 2);
  EXPECT_EQ(QApplication::focusWidget(), f.e_DREG);

  // Back on the table page, so the double-click itself has to bring the card up.
  f.ToggleView();
  ASSERT_EQ(f.PageIndex(), 0);
  list.show();
  list.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&list));
  const QRect cell = list.grdCheck->visualRect(list.grdCheck->model()->index(0, 2));
  // The click selects the name cell of row 0 before the double-click opens it.
  QTest::mouseClick(list.grdCheck->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(list.grdCheck->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(f.PageIndex(), 1);
  EXPECT_EQ(f.dbMain.PhysRecNo(), 1);
  EXPECT_EQ(QApplication::focusWidget(), f.e_LNAME);
  EXPECT_EQ(this->Texts(), std::vector<std::string>{});

  // A register closed meanwhile: the clerk is told, nothing moves.
  f.CloseRegister();
  // After the register is closed, Enter on the list gives exactly one message and opens nothing.
  list.show();
  list.activateWindow();
  list.grdCheck->setFocus();
  Enter(list.grdCheck);
  ASSERT_EQ(this->Texts().size(), 1u);
  EXPECT_EQ(this->Texts()[0], "Проверенный реестр уже закрыт. Откройте его и проверьте снова.");
  list.close();
}

TEST_F(CheckList3, AChildRowOpensWithTheFocusInTheChildGrid) {
  const std::string path = Path("nov.031");
  // Both children have a last name and a birth date but only child 1 a first name, so the error is
  // on child 2, which opens at grid row 1 in the FNAME column.
  WriteRegister(path, RegisterKind::Coupon31, {Recipient(4, "Орлова", [](TDataSet& t) {
                  IntF(t, "CQNT", 2);
                  for (int i : {1, 2}) {
                    SetF(t, ChildField("LNAME", i), "Орлов");
                    DayF(t, ChildField("BDATE", i), EncodeDate(2008, 2, 10));
                  }
                  SetF(t, ChildField("FNAME", 1), "Илья");
                })});
  TFrmT3& f = OpenFrame(path);
  TfmCheckList& list = CheckAndList(f);
  ASSERT_EQ(list.grdCheck->model()->rowCount(), 1);
  EXPECT_EQ(RowTexts(list, 0)[4], "Не указано имя ребенка.");
  list.grdCheck->setFocus();
  Enter(list.grdCheck);
  EXPECT_EQ(f.PageIndex(), 1);
  EXPECT_EQ(QApplication::focusWidget(), f.grdChild);
  EXPECT_EQ(f.grdChild->currentIndex().row(), 1);
  EXPECT_EQ(f.grdChild->currentIndex().column(), f.grdChild->ColumnOfField("FNAME"));
  list.close();
}

TEST_F(CheckList1, CouponsInOtherRegistersAreListedAndTheSaveAsks) {
  // Certificate 7 is in both files, so the check lists it with its row number 1 in oct.001;
  // certificate 1234 is only in oct.001, at row 2.
  WriteRegister(Path("oct.001"), RegisterKind::Coupon1, {Coupon1(7, "Сидорова"), Coupon1(1234, "Иванова")});
  const std::string path = Path("nov.001");
  WriteRegister(path, RegisterKind::Coupon1, {Coupon1(7, "Сидорова")});
  TFrmT1& f = OpenFrame(path);
  TfmCheckList& list = CheckAndList(f);
  ASSERT_EQ(list.grdCheck->model()->rowCount(), 1);
  EXPECT_EQ(RowTexts(list, 0),
            (std::vector<std::string>{"1", "В 0000007", "Сидорова А.П.", "уже в другом реестре",
                                      "Талон по сертификату В 0000007 уже есть в реестре "
                                      "oct.001 (№ п/п 1)."}));
  list.close();

  // A new coupon of the certificate: No keeps it in the card unsaved.
  std::ofstream(Path("bad.001")) << "x";
  f.InsertCoupon();
  Coupon1(1234, "Иванова")(f.dbMain);
  // No to the duplicate question leaves the coupon in the card; Yes on the second try saves it,
  // making two records.
  this->messages_->QueueAnswer(false);
  RunGuarded([&] { f.PostRecord(); });
  EXPECT_EQ(this->Texts(),
            std::vector<std::string>{
                "Талон по сертификату В 0001234 уже есть в реестре oct.001 (№ п/п 2). Сохранить?"});
  EXPECT_TRUE(f.IsEditing());
  ASSERT_NE(f.SBSiblings, nullptr);
  EXPECT_EQ(f.SBSiblings->text().toStdString(), "Не прочитан реестр bad.001");
  this->messages_->QueueAnswer(true);
  RunGuarded([&] { f.PostRecord(); });
  EXPECT_FALSE(f.IsEditing());
  EXPECT_EQ(f.dbMain.RecordCount(), 2);
}

TEST_F(CheckList1, ExportAndPrintAskFirstAboutCouponsInError) {
  const std::string path = Path("nov.001");
  WriteRegister(path, RegisterKind::Coupon1, {Coupon1(1, ""), Coupon1(2, "Иванова"), Coupon1(3, "")});
  TFrmT1& f = OpenFrame(path);
  // Services with the handover check installed and printing replaced by a counter, so no real
  // printing happens.
  auto services = std::make_shared<TFrameServices>();
  InstallHandoverCheck(*services);
  int printed = 0;
  services->print = [&](TCustFrame&, bool) { ++printed; };
  f.UseServices(services);
  const std::string question =
      "В реестре 2 талона с ошибками: фонд их не примет.\r\nПоказать список?\r\n(«Нет» — %s реестр как "
      "есть.)";

  // Yes: the list instead of the export dialog.
  this->messages_->QueueAnswer(true);
  bool dialogShown = false;
  // Owned here: a step that never fired must not outlive the test.
  QTimer step;
  step.setSingleShot(true);
  // Fires once, 300 ms on: if the export dialog has opened it is rejected, so the call does not
  // keep waiting on it.
  QObject::connect(&step, &QTimer::timeout, [&] {
    if (auto* d = f.findChild<QFileDialog*>("dlgExport"); d && d->isVisible()) {
      dialogShown = true;
      d->reject();
    }
  });
  step.start(300);
  f.ExportRegister();
  EXPECT_FALSE(dialogShown);
  EXPECT_EQ(this->Texts(), std::vector<std::string>{Format(question.c_str(), "экспортировать")});
  auto* list = f.findChild<TfmCheckList*>("fmCheckList");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(list->grdCheck->model()->rowCount(), 2);
  list->close();

  // No: the export goes on to its dialog.
  this->messages_->Clear();
  this->messages_->QueueAnswer(false);
  // Polls every 10 ms until the export dialog is visible, then rejects it; started at 0 ms, so it
  // runs from inside the export call.
  std::function<void()> poll = [&] {
    auto* d = f.findChild<QFileDialog*>("dlgExport");
    if (d && d->isVisible()) {
      dialogShown = true;
      d->reject();
    } else {
      QTimer::singleShot(10, poll);
    }
  };
  QTimer::singleShot(0, poll);
  f.ExportRegister();
  EXPECT_TRUE(dialogShown);

  // The same before printing.
  this->messages_->Clear();
  this->messages_->QueueAnswer(true);
  // Yes shows the list and nothing is printed; No after that prints once.
  f.PrintRegister();
  EXPECT_EQ(printed, 0);
  EXPECT_EQ(this->Texts(), std::vector<std::string>{Format(question.c_str(), "печатать")});
  this->messages_->QueueAnswer(false);
  f.PrintRegister();
  EXPECT_EQ(printed, 1);
  if (auto* l = f.findChild<TfmCheckList*>("fmCheckList")) l->close();
}

TEST_F(CheckList1, ALongCheckKeepsTheWindowAliveAndCanBeStopped) {
  const std::string path = Path("big.001");
  // 30000 coupons numbered 1 to 30000, all free of errors.
  WriteRegister(path, RegisterKind::Coupon1, 30000, [](TDataSet& t, int i) { Coupon1(i + 1, "Иванова")(t); });
  TFrmT1& f = OpenFrame(path);
  int ticks = 0;
  QTimer tick;
  // The timer keeps firing while the check runs, which shows events are still handled; the third
  // tick presses the progress dialog's button, and the check then returns no listing.
  QObject::connect(&tick, &QTimer::timeout, [&] {
    ++ticks;
    if (ticks == 3)
      if (auto* p = f.findChild<QProgressDialog*>("dlgCheckProgress"))
        if (auto* b = p->findChild<QPushButton*>()) b->click();
  });
  tick.start(10);
  const std::optional<CheckListing> l = RunFrameCheck(f, &f);
  tick.stop();
  EXPECT_GE(ticks, 3);
  EXPECT_FALSE(l.has_value());
  // Not stopped, it checks every coupon.
  const std::optional<CheckListing> all = RunFrameCheck(f, &f);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->checked, 30000);
  EXPECT_EQ(all->errors, 0);
}

}  // namespace
}  // namespace tilorm::test
