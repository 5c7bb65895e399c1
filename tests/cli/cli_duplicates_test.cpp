// tilorm-cli duplicates, run as a process over a folder of real registers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli_run.h"
#include "core/dates.h"
#include "support/registers.h"
#include "support/scratch.h"

using namespace tilorm;

namespace {

// One coupon is written per number, each with the given series, so the compared key is the series
// together with the number.
void Write(const std::string& path, RegisterKind kind, std::initializer_list<int> numbers,
           const std::string& series = "В") {
  std::vector<test::CouponFill> coupons;
  for (int n : numbers)
    coupons.push_back(
        test::Recipient(n, "Иванова", [series](TDataSet& t) { test::SetF(t, "SCERTIF", series); }));
  test::WriteRegister(path, kind, coupons);
}

// Keys are grouped per extension: 2 and 9 in mar.032 match .031 numbers but are not reported, and
// only.002's 5 does not join the .001 group. Places are file:record, files in name order (feb
// before jan), then record order within a file.
TEST(CliDuplicates, LinesByKindAndKeyWithPlacesInFileThenRecordOrder) {
  test::TempDir dir;
  Write(dir.File("feb.031"), RegisterKind::Coupon31, {7, 2});
  Write(dir.File("jan.031"), RegisterKind::Coupon31, {2, 9, 2});
  Write(dir.File("mar.032"), RegisterKind::Coupon32, {2, 9});  // 3-2: counted apart from 3-1
  Write(dir.File("a.001"), RegisterKind::Coupon1, {5, 1});
  Write(dir.File("b.001"), RegisterKind::Coupon1, {1}, "А");  // another series: another key
  Write(dir.File("c.001"), RegisterKind::Coupon1, {5});
  Write(dir.File("only.002"), RegisterKind::Coupon2, {5});
  std::filesystem::create_directory(dir.File("old"));
  Write(dir.File("old/x.001"), RegisterKind::Coupon1, {1});  // not looked into

  const cli_test::Result r = cli_test::RunCli({"duplicates", dir.Path()});
  // Exit 1 means duplicates were found, with nothing on stderr.
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            ".001\tВ 0000005\ta.001:0\tc.001:0\n"
            ".031\tВ 0000002\tfeb.031:1\tjan.031:0\tjan.031:2\n");
}

TEST(CliDuplicates, NoneIsExitZero) {
  test::TempDir dir;
  Write(dir.File("a.002"), RegisterKind::Coupon2, {1, 2});
  Write(dir.File("b.002"), RegisterKind::Coupon2, {3});
  // A trailing slash on the folder is accepted; no duplicates gives exit 0 and no output, while a
  // missing folder gives exit 2.
  const cli_test::Result r = cli_test::RunCli({"duplicates", dir.Path() + "/"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(cli_test::RunCli({"duplicates", dir.File("empty-folder-that-is-not-there")}).code, 2);
}

TEST(CliDuplicates, AnUnreadableRegisterIsNamedAndTheLinesStillCome) {
  test::TempDir dir;
  Write(dir.File("a.001"), RegisterKind::Coupon1, {4});
  Write(dir.File("b.001"), RegisterKind::Coupon1, {4});
  // A one-byte file cannot be read as a register: its name goes to stderr with exit 2, while the
  // readable registers are still compared and their lines printed.
  std::ofstream(dir.File("broken.001")) << "x";
  const cli_test::Result r = cli_test::RunCli({"duplicates", dir.Path()});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, ".001\tВ 0000004\ta.001:0\tb.001:0\n");
  EXPECT_NE(r.err.find("broken.001"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("a.001"), std::string::npos) << r.err;
}

TEST(CliDuplicates, AFolderThatCannotBeReadIsExitTwoWithItsMessage) {
  // The test is skipped as root, since permission bits do not stop root from reading the folder.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  test::TempDir dir;
  const std::string locked = dir.File("locked");
  std::filesystem::create_directory(locked);
  Write(locked + "/a.001", RegisterKind::Coupon1, {4});
  ::chmod(locked.c_str(), 0);
  const cli_test::Result r = cli_test::RunCli({"duplicates", locked});
  ::chmod(locked.c_str(), 0700);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("locked"), std::string::npos) << r.err;
}

}  // namespace
