// «Проверить реестр» from the main window: its key, and the list it shows.
#include <QApplication>
#include <QTableView>
#include <QTest>

#include "core/clock.h"
#include "core/dates.h"
#include "shell/shell_checklist.h"
#include "shell/uDM.h"
#include "shell/uLstFrame.h"
#include "shell/uMain.h"
#include "shell_test_util.h"
#include "support/registers.h"

namespace tilorm {
namespace {

class CheckCommandTest : public test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Half a day past the encoded date puts the fixed clock at noon, so date-based checks give the
    // same findings on every run.
    clock::SetFixed(EncodeDate(2009, 3, 16) + 0.5);
    RegisterStandardFrames();
    dm_ = std::make_unique<TDM>(Path("tilorm.ini"));
    main_ = std::make_unique<TfmMain>(*dm_);
  }
  void TearDown() override {
    // The main window is destroyed before the store it was built over, and the clock is freed for
    // later tests.
    main_.reset();
    dm_.reset();
    clock::Reset();
    ShellTest::TearDown();
  }
  std::unique_ptr<TDM> dm_;
  std::unique_ptr<TfmMain> main_;
};

TEST_F(CheckCommandTest, TheKeyChecksTheOpenRegisterAndListsWhatItFound) {
  const std::string path = Path("nov.001");
  test::WriteRegister(path, RegisterKind::Coupon1,
                      {test::Recipient(1, "Иванова"), test::Recipient(2, "", [](TDataSet& t) {
                         test::DayF(t, "DREG", EncodeDate(2006, 12, 1));
                       })});
  main_->show();
  main_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
  main_->OpenRegisterFile(path);
  // The bytes are taken after opening, so the comparison below shows that the check writes nothing
  // to the register.
  const std::string before = test::ReadFileBytes(path);
  QTest::keyClick(main_.get(), Qt::Key_K, Qt::ControlModifier);
  auto* list = main_->findChild<TfmCheckList*>("fmCheckList");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  // The first coupon has no registration date, the second no surname.
  ASSERT_EQ(list->grdCheck->model()->rowCount(), 2);
  EXPECT_EQ(list->Listing().errors, 2);
  // Row 1 is the second coupon, whose empty surname gives the text in column 4.
  EXPECT_EQ(list->grdCheck->model()->index(1, 4).data().toString().toStdString(), "Не указана фамилия.");
  EXPECT_EQ(test::ReadFileBytes(path), before);
  // The findings appear only in the list; no message is shown.
  EXPECT_TRUE(messages_->Texts().empty());
  list->close();
}

}  // namespace
}  // namespace tilorm
