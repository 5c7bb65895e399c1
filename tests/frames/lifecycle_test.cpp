// The coupon 1 frame inside the main window: leaving the card, the enable
// rules of the card view, New with its safety copy, the recent files, Pack.
#include <sys/wait.h>

#include <QAction>
#include <QMenu>

#include "frame_util.h"
#include "registers/layouts.h"
#include "shell/uDM.h"
#include "shell/uMRUList.h"
#include "shell/uMain.h"
#include "storage/fileio.h"
#include "support/holder.h"
#include "support/registers.h"

namespace tilorm::test {
namespace {

class LifecycleTest : public FrameTest {
 protected:
  void TearDown() override {
    main_.reset();
    dm_.reset();
    FrameTest::TearDown();
  }
  TfmMain& Main() {
    if (!main_) {
      dm_ = std::make_unique<TDM>(Path("tilorm.ini"));
      main_ = std::make_unique<TfmMain>(*dm_);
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
  EXPECT_EQ(f->dbMain.FieldByName("LNAME").AsString(), "Иванова");

  // No: the coupon is dropped and the table shows.
  messages_->Clear();
  messages_->QueueAnswer(false);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Записать изменения?"});
  EXPECT_EQ(f->PageIndex(), 0);
  EXPECT_FALSE(f->IsEditing());
  EXPECT_EQ(f->dbMain.RecordCount(), 0);
}

TEST_F(LifecycleTest, CardViewEnableRules) {
  WriteRegister(Path("a.001"), 2);
  Main().OpenRegisterFile(Path("a.001"));
  TFrmT1* f = Frame();
  ASSERT_NE(f, nullptr);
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
  Main().UpdateActions();
  EXPECT_TRUE(f->IsEditing());
  EXPECT_TRUE(Main().acPost->isEnabled());
  EXPECT_TRUE(Main().acCancel->isEnabled());
  EXPECT_FALSE(Main().acIns->isEnabled());
  Main().acCancel->trigger();
  EXPECT_FALSE(f->IsEditing());
  EXPECT_EQ(f->dbMain.FieldByName("FNAME").AsString(), "");
  Main().acCard->trigger();
  EXPECT_EQ(f->PageIndex(), 0);
  EXPECT_TRUE(Main().acDel->isEnabled());
  EXPECT_TRUE(Main().acPack->isEnabled());
}

TEST_F(LifecycleTest, NewMakesTheSafetyCopyAndAnEmptyRegister) {
  const std::string path = Path("jan.001");
  WriteRegister(path, 3);
  const std::string old = ReadFileBytes(path);
  WriteFileBytes(Path("jan.$$001"), "an earlier copy");
  Main().NewRegisterFile(path);
  EXPECT_EQ(ReadFileBytes(Path("jan.$$001")), old);
  TFrmT1* f = Frame();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->IsEmpty());
  EXPECT_EQ(ReadFileBytes(path).size(), 865u);
  EXPECT_EQ(f->SBPanel1->text(), QStringLiteral("Реестр талонов №1"));
}

TEST_F(LifecycleTest, NamesMoveThroughTheRecentFiles) {
  WriteRegister(Path("a.001"), 1);
  WriteRegister(Path("b.001"), 2);
  Main().OpenRegisterFile(Path("a.001"));
  EXPECT_EQ(Recent(), std::vector<std::string>{});
  Main().OpenRegisterFile(Path("b.001"));
  EXPECT_EQ(Recent(), std::vector<std::string>{Path("a.001")});
  EXPECT_EQ(Frame()->dbMain.RecordCount(), 2);
  // The item of a.001 opens it in the same frame; b.001 takes its place.
  ASSERT_EQ(Main().MMRUList->Items().size(), 1);
  TFrmT1* before = Frame();
  Main().MMRUList->Items()[0]->trigger();
  EXPECT_EQ(Frame(), before);
  EXPECT_EQ(Frame()->FileName(), Path("a.001"));
  EXPECT_EQ(Frame()->dbMain.RecordCount(), 1);
  EXPECT_EQ(Recent(), std::vector<std::string>{Path("b.001")});
  Main().acClose->trigger();
  EXPECT_EQ(Main().CurrentFrame(), nullptr);
  EXPECT_FALSE(before->IsTableOpen());
  EXPECT_EQ(Recent(), (std::vector<std::string>{Path("a.001"), Path("b.001")}));
  EXPECT_EQ(Main().windowTitle().toStdString(), "Тилорм");
  // A name that is gone says so and changes nothing.
  std::filesystem::remove(Path("b.001"));
  Main().MMRUList->Items()[1]->trigger();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Файл '" + Path("b.001") + "' не найден."});
  EXPECT_EQ(Main().CurrentFrame(), nullptr);
}

TEST_F(LifecycleTest, PackRemovesDeletedCouponsAndReportsARegisterInUse) {
  const std::string path = Path("p.001");
  WriteRegister(path, 3);
  Main().OpenRegisterFile(path);
  TFrmT1* f = Frame();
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

}  // namespace
}  // namespace tilorm::test
