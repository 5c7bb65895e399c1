// The card against another workstation, played by a real separate process.
#include <sys/wait.h>

#include "frame_util.h"

namespace tilorm::test {
namespace {

constexpr std::size_t kHeader = 865;  // the coupon 1 register's header

TEST_F(FrameTest, SavingACouponAnotherWorkstationDeletedKeepsTheCardEditing) {
  TFrmT1& f = NewFrame();
  f.InsertCoupon();
  TypeCoupon(f, QStringLiteral("1234"));
  f.PostIfEditing();
  ASSERT_FALSE(f.IsEditing());
  ASSERT_EQ(f.PageIndex(), 1);
  Type(f.e_LNAME, QStringLiteral("ова"));
  ASSERT_TRUE(f.IsEditing());
  const QString typed = f.e_LNAME->text();

  pid_t pid = fork();
  if (pid == 0) {
    int code = 1;
    try {
      TmDbfTable other;
      other.TableName = Path("jan.001");
      other.SetExclusive(false);
      other.Open();
      other.Delete();
      code = 0;
    } catch (...) {
      // The exit code tells the parent.
    }
    _exit(code);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  const std::string deleted = ReadFileBytes(Path("jan.001"));
  ASSERT_EQ(deleted[kHeader], '*');

  // Saved as the main window saves: the failure is shown, nothing written.
  EXPECT_FALSE(RunGuarded([&] { f.PostIfEditing(); }));
  EXPECT_EQ(Texts(), std::vector<std::string>{"Запись удалена другим пользователем."});
  EXPECT_EQ(ReadFileBytes(Path("jan.001")), deleted);
  EXPECT_TRUE(f.IsEditing());
  EXPECT_EQ(f.PageIndex(), 1);
  EXPECT_EQ(f.e_LNAME->text().toLower(), typed.toLower());  // capitals come when the field is left
  f.CancelIfEditing();
}

}  // namespace
}  // namespace tilorm::test
