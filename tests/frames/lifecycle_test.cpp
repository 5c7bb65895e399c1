// The coupon 1 frame inside the main window: leaving the card, the enable
// rules of the card view, New with its safety copy, the recent files, Pack,
// the deleted coupons brought back.
#include <sys/wait.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "frame_util.h"
#include "registers/layouts.h"
#include "registers/uCustFrame_deleted.h"
#include "shell/uDM.h"
#include "shell/uMRUList.h"
#include "shell/uMain.h"
#include "storage/fileio.h"
#include "support/holder.h"
#include "support/registers.h"

namespace tilorm::test {
namespace {

// Runs the frame inside the main window, which Main() builds on first use. Frame() gives nullptr
// when there is no current frame or when it is not a TFrmT1.
class LifecycleTest : public FrameTest {
 protected:
  // The main window was built on *dm_, so it is destroyed first, and both go before the base class
  // resets the frame.
  void TearDown() override {
    main_.reset();
    dm_.reset();
    FrameTest::TearDown();
  }
  TfmMain& Main() {
    if (!main_) {
      dm_ = std::make_unique<TDM>(Path("tilorm.ini"));
      main_ = std::make_unique<TfmMain>(*dm_);
      // Points the application directory at the scratch directory, so nothing outside it is
      // touched.
      main_->SetAppDir(dir_.Path());
      main_->resize(1200, 800);
      main_->show();
      main_->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(main_.get()));
    }
    return *main_;
  }
  TFrmT1* Frame() { return qobject_cast<TFrmT1*>(Main().CurrentFrame()); }
  std::vector<std::string> Recent() { return Main().MMRUList->Names(); }
  // A register of `n` coupons written without the checks.
  void WriteRegister(const std::string& path, int n) {
    test::WriteRegister(path, RegisterKind::Coupon1, n, [](TDataSet& t, int i) {
      t.FieldByName("SCERTIF").SetAsString("В");
      t.FieldByName("NCERTIF").SetAsInteger(i + 1);
      t.FieldByName("LNAME").SetAsString("Иванова");
    });
  }
  std::unique_ptr<TDM> dm_;
  std::unique_ptr<TfmMain> main_;
};

TEST_F(LifecycleTest, CtrlEnterAsksBeforeLeavingTheCard) {
  Main().NewRegisterFile(Path("jan.001"));
  TFrmT1* f = Frame();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Main().windowTitle().toStdString(), "Тилорм-" + Path("jan.001"));
  // Ctrl+Insert on the grid starts a new coupon and opens the card (page 1).
  QTest::keyClick(f->grdMain, Qt::Key_Insert, Qt::ControlModifier);
  ASSERT_TRUE(f->IsEditing());
  ASSERT_EQ(f->PageIndex(), 1);
  Type(f->e_LNAME, QStringLiteral("иванова"));

  // Yes: the save is refused by the checks and the card stays.
  messages_->QueueAnswer(true);
  QTest::keyClick(f->e_LNAME, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Записать изменения?", "Не указан номер сертификата. "}));
  EXPECT_EQ(f->PageIndex(), 1);
  EXPECT_TRUE(f->IsEditing());
  // The surname was typed in lowercase and is stored with a capital letter.
  EXPECT_EQ(f->dbMain.FieldByName("LNAME").AsString(), "Иванова");

  // No: the coupon is dropped and the table shows.
  messages_->Clear();
  messages_->QueueAnswer(false);
  // The focus widget is used here because, after the refused save, the focus may no longer be on
  // e_LNAME.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Записать изменения?"});
  EXPECT_EQ(f->PageIndex(), 0);
  EXPECT_FALSE(f->IsEditing());
  // Answering No drops the new coupon: the register is empty again and the table page shows.
  EXPECT_EQ(f->dbMain.RecordCount(), 0);
}

TEST_F(LifecycleTest, CardViewEnableRules) {
  WriteRegister(Path("a.001"), 2);
  Main().OpenRegisterFile(Path("a.001"));
  TFrmT1* f = Frame();
  ASSERT_NE(f, nullptr);
  // acCard switches to the card page. While the card is shown, every action in the list is
  // disabled, and only Card and Insert stay available.
  Main().acCard->trigger();
  ASSERT_EQ(f->PageIndex(), 1);
  Main().UpdateActions();
  for (QAction* a :
       {Main().acNew, Main().acOpen, Main().acClose, Main().acRefresh, Main().acInsFromXml, Main().acPack,
        Main().acDel, Main().acPrint, Main().acExport, Main().acPost, Main().acCancel})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_TRUE(Main().acCard->isEnabled());
  EXPECT_TRUE(Main().acCard->isChecked());
  EXPECT_TRUE(Main().acIns->isEnabled());
  // Typing starts an edit: Post and Cancel come, Insert goes.
  Type(f->e_FNAME, QStringLiteral("а"));
  // The action states are recomputed explicitly after typing, so the test does not depend on an
  // update timer.
  Main().UpdateActions();
  EXPECT_TRUE(f->IsEditing());
  EXPECT_TRUE(Main().acPost->isEnabled());
  EXPECT_TRUE(Main().acCancel->isEnabled());
  EXPECT_FALSE(Main().acIns->isEnabled());
  Main().acCancel->trigger();
  EXPECT_FALSE(f->IsEditing());
  // Cancel restores the stored FNAME, which the written register left empty.
  EXPECT_EQ(f->dbMain.FieldByName("FNAME").AsString(), "");
  // Triggering Card a second time goes back to the table, where Delete and Pack are enabled again.
  Main().acCard->trigger();
  EXPECT_EQ(f->PageIndex(), 0);
  EXPECT_TRUE(Main().acDel->isEnabled());
  EXPECT_TRUE(Main().acPack->isEnabled());
}

TEST_F(LifecycleTest, NewMakesTheSafetyCopyAndAnEmptyRegister) {
  const std::string path = Path("jan.001");
  WriteRegister(path, 3);
  const std::string old = ReadFileBytes(path);
  // A stale jan.$$001 is placed first, to show that New overwrites it with the bytes of the
  // register being replaced.
  WriteFileBytes(Path("jan.$$001"), "an earlier copy");
  Main().NewRegisterFile(path);
  EXPECT_EQ(ReadFileBytes(Path("jan.$$001")), old);
  TFrmT1* f = Frame();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->IsEmpty());
  // The new register has the same size as an empty register in the Pack test below.
  EXPECT_EQ(ReadFileBytes(path).size(), 865u);
  EXPECT_EQ(f->SBPanel1->text(), QStringLiteral("Реестр талонов №1"));
}

TEST_F(LifecycleTest, NamesMoveThroughTheRecentFiles) {
  WriteRegister(Path("a.001"), 1);
  WriteRegister(Path("b.001"), 2);
  Main().OpenRegisterFile(Path("a.001"));
  // Opening the first file adds nothing to the list; opening a second file moves the first one
  // into the list.
  EXPECT_EQ(Recent(), std::vector<std::string>{});
  Main().OpenRegisterFile(Path("b.001"));
  EXPECT_EQ(Recent(), std::vector<std::string>{Path("a.001")});
  EXPECT_EQ(Frame()->dbMain.RecordCount(), 2);
  // The item of a.001 opens it in the same frame; b.001 takes its place.
  ASSERT_EQ(Main().MMRUList->Items().size(), 1);
  TFrmT1* before = Frame();
  // The recent-file item reopens a.001 in the same frame object, and b.001 takes its place in the
  // list.
  Main().MMRUList->Items()[0]->trigger();
  EXPECT_EQ(Frame(), before);
  EXPECT_EQ(Frame()->FileName(), Path("a.001"));
  EXPECT_EQ(Frame()->dbMain.RecordCount(), 1);
  EXPECT_EQ(Recent(), std::vector<std::string>{Path("b.001")});
  Main().acClose->trigger();
  EXPECT_EQ(Main().CurrentFrame(), nullptr);
  EXPECT_FALSE(before->IsTableOpen());
  // After Close, both names are in the list, most recent first, and the title loses its path.
  EXPECT_EQ(Recent(), (std::vector<std::string>{Path("a.001"), Path("b.001")}));
  EXPECT_EQ(Main().windowTitle().toStdString(), "Тилорм");
  // A name that is gone says so and changes nothing.
  std::filesystem::remove(Path("b.001"));
  // Item 1 is b.001, which was removed on disk; the user is told, and no frame opens.
  Main().MMRUList->Items()[1]->trigger();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Файл '" + Path("b.001") + "' не найден."});
  EXPECT_EQ(Main().CurrentFrame(), nullptr);
}

TEST_F(LifecycleTest, PackRemovesDeletedCouponsAndReportsARegisterInUse) {
  const std::string path = Path("p.001");
  WriteRegister(path, 3);
  Main().OpenRegisterFile(path);
  TFrmT1* f = Frame();
  // Every question below is answered yes. Delete removes the current coupon, but the file size
  // stays at three 484-byte steps; only Pack shrinks it to two.
  messages_->SetDefaultAnswer(true);
  Main().acDel->trigger();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Удалить запись?"});
  EXPECT_EQ(ReadFileBytes(path).size(), 865u + 3 * 484 + 1);
  messages_->Clear();
  Main().acPack->trigger();
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(path).size(), 865u + 2 * 484 + 1);
  EXPECT_TRUE(f->IsTableOpen());
  EXPECT_EQ(f->dbMain.RecordCount(), 2);

  // Another process holds the register open: nothing is packed, the user
  // is told, and the register is open again.
  Holder other(path, fileio::Share::Shared);
  ASSERT_TRUE(other.Ok());
  Main().acDel->trigger();
  messages_->Clear();
  Main().acPack->trigger();
  EXPECT_EQ(Texts(),
            std::vector<std::string>{"Реестр используется другим пользователем, упаковка не выполнена."});
  EXPECT_TRUE(f->IsTableOpen());
  EXPECT_EQ(f->dbMain.RecordCount(), 1);
  EXPECT_EQ(ReadFileBytes(path).size(), 865u + 2 * 484 + 1);
}

TEST_F(LifecycleTest, DeletedCouponsAreListedAndBroughtBackByKeys) {
  const std::string path = Path("d.001");
  // Every recipient gets QTW2 30, which the footer turns into 3000.00 each.
  auto qtw = [](TDataSet& t) { IntF(t, "QTW2", 30); };
  // Kuznetsova holds Ivanova's certificate.
  test::WriteRegister(path, RegisterKind::Coupon1,
                      {Recipient(1, "Иванова", qtw), Recipient(2, "Петрова", qtw),
                       Recipient(3, "Сидорова", qtw), Recipient(1, "Кузнецова", qtw)});
  Main().OpenRegisterFile(path);
  TFrmT1* f = Frame();
  ASSERT_NE(f, nullptr);
  const int sum = f->grdMain->ColumnOfField("SUM");
  // Ivanova and Petrova deleted from the table with Ctrl+D.
  messages_->SetDefaultAnswer(true);
  f->grdMain->setFocus(Qt::OtherFocusReason);
  // The two Ctrl+D presses remove the first two coupons, Иванова and Петрова, because after each
  // delete the next coupon becomes current. That leaves 6000.00.
  QTest::keyClick(f->grdMain, Qt::Key_D, Qt::ControlModifier);
  QTest::keyClick(f->grdMain, Qt::Key_D, Qt::ControlModifier);
  ASSERT_EQ(f->dbMain.RecordCount(), 2);
  EXPECT_EQ(f->grdMain->FooterText(sum), QStringLiteral("6000.00"));
  messages_->Clear();

  // Ctrl+Shift+D lists them; Enter on the first refuses (her certificate
  // is taken), Down and Enter bring Petrova back, Escape closes the list.
  std::vector<std::vector<std::string>> shown;
  std::vector<std::string> said;
  bool restoreWasDefault = false;
  // Ctrl+Shift+D below blocks in the modal list, so this timer runs inside that dialog's event
  // loop. Its captures by reference stay valid because the key click returns only after the dialog
  // closes.
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<TDlgDeleted*>(QApplication::activeModalWidget());
    if (!dlg) return;
    auto rows = [&] {
      std::vector<std::string> out;
      for (int i = 0; i < dlg->lvDeleted->topLevelItemCount(); ++i)
        out.push_back(
            (dlg->lvDeleted->topLevelItem(i)->text(0) + " " + dlg->lvDeleted->topLevelItem(i)->text(1))
                .toStdString());
      return out;
    };
    restoreWasDefault = dlg->btnRestore->isDefault();
    shown.push_back(rows());
    // Enter on Иванова is refused because Кузнецова holds certificate 1, so the list is unchanged.
    QTest::keyClick(dlg->lvDeleted, Qt::Key_Return);
    said = Texts();
    shown.push_back(rows());
    QTest::keyClick(dlg->lvDeleted, Qt::Key_Down);
    // Down and Enter restore Петрова, and she leaves the list.
    QTest::keyClick(dlg->lvDeleted, Qt::Key_Return);
    shown.push_back(rows());
    QTest::keyClick(dlg->lvDeleted, Qt::Key_Escape);
    // If Escape did not close the dialog, reject closes it so that the key click at the outer
    // level can return.
    if (dlg->isVisible()) dlg->reject();
  });
  QTest::keyClick(f->grdMain, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(restoreWasDefault);
  const std::vector<std::string> both{"В 0000001 Иванова Анна Петровна", "В 0000002 Петрова Анна Петровна"};
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], both);
  EXPECT_EQ(said, std::vector<std::string>{kCertificateTaken});
  EXPECT_EQ(shown[1], both);
  EXPECT_EQ(shown[2], std::vector<std::string>{"В 0000001 Иванова Анна Петровна"});
  // Petrova is back where the file has her, current, and counted.
  EXPECT_EQ(f->dbMain.RecordCount(), 3);
  EXPECT_EQ(f->dbMain.FieldByName("LNAME").AsString(), "Петрова");
  // Петрова is back at physical record 1, first in the table and current, and the footer counts
  // her again (9000.00).
  EXPECT_EQ(f->SBPanel0->text(), QStringLiteral("1:3"));
  EXPECT_EQ(f->grdMain->FooterText(sum), QStringLiteral("9000.00"));
  EXPECT_EQ(f->dbMain.PhysRecNo(), 1);

  // Once packed, nothing is left to bring back, and the command says so.
  Main().acPack->trigger();
  messages_->Clear();
  // The window is activated again after the modal dialog and the Pack, so the key reaches the
  // grid.
  Main().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
  QTest::keyClick(f->grdMain, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Texts(), std::vector<std::string>{
                         "В реестре нет удалённых талонов: их не удаляли, или реестр с тех пор упакован."});
}

}  // namespace
}  // namespace tilorm::test
