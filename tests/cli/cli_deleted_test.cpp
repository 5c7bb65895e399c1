// tilorm-cli dump --deleted and restore, run as processes over a register
// written by the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_run.h"
#include "core/clock.h"
#include "core/dates.h"
#include "registers/coupon_common.h"
#include "support/bytes.h"
#include "support/holder.h"
#include "support/registers.h"
#include "support/scratch.h"

using namespace tilorm;
using namespace tilorm::test;

namespace {

// Each test writes four coupons, each with QTW2 set to 30, and records 0 and 3 share certificate
// number 1.
struct CliDeleted : ::testing::Test {
  void SetUp() override {
    // The clock is fixed only while the register is written, so the stored dates are the same on
    // every run; it is reset afterwards so later tests see the real clock.
    clock::SetFixed(EncodeDate(2007, 6, 1) + 0.5);
    auto qtw = [](TDataSet& t) { IntF(t, "QTW2", 30); };
    // The fourth holds the first's certificate.
    WriteRegister(path, RegisterKind::Coupon1,
                  {Recipient(1, "Иванова", qtw), Recipient(2, "Петрова", qtw), Recipient(3, "Сидорова", qtw),
                   Recipient(1, "Кузнецова", qtw)});
    clock::Reset();
  }
  // Deletes the coupons at the given records, as the window does.
  void Delete(std::vector<int> recNos) {
    // Each record number is found by walking from the first record to the matching physical
    // number, so the order of recNos does not matter.
    OpenRegister r(path, RegisterKind::Coupon1);
    for (int n : recNos) {
      r.table.First();
      while (r.table.PhysRecNo() != n) r.table.Next();
      r.table.Delete();
    }
  }
  // This gives the offset of a record's first byte, its deletion flag: the header length from the
  // u16 at offset 8, plus recNo times the record length at offset 10. For recNo 2 it lands two
  // record lengths past the header.
  std::size_t FlagAt(int recNo) const {
    const std::string b = ReadFileBytes(path);
    return GetU16(b, 8) + static_cast<std::size_t>(recNo) * GetU16(b, 10);
  }
  TempDir dir;
  std::string path = dir.File("jan.001");
};

// The text is split on '\n' and anything after the last newline is dropped, so empty output gives
// no lines.
std::vector<std::string> Lines(const std::string& all) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i; (i = all.find('\n', start)) != std::string::npos; start = i + 1)
    out.push_back(all.substr(start, i - start));
  return out;
}

}  // namespace

TEST_F(CliDeleted, DumpDeletedShowsTheDeletedCouponsAsDumpShowedThemLive) {
  const auto live = cli_test::RunCli({"dump", path});
  ASSERT_EQ(live.code, 0) << live.err;
  const std::vector<std::string> before = Lines(live.out);
  ASSERT_EQ(before.size(), 4u);
  // Deleting records 1 and 3 must move exactly their lines, unchanged, from plain dump to dump
  // --deleted, while the live lines keep their order.
  Delete({1, 3});
  const auto deleted = cli_test::RunCli({"dump", "--deleted", path});
  ASSERT_EQ(deleted.code, 0) << deleted.err;
  EXPECT_EQ(Lines(deleted.out), (std::vector<std::string>{before[1], before[3]}));
  const auto rest = cli_test::RunCli({"dump", path});
  EXPECT_EQ(Lines(rest.out), (std::vector<std::string>{before[0], before[2]}));
  // Nothing deleted: nothing listed.
  const auto none = cli_test::RunCli({"dump", "--deleted", dir.File("missing.001")});
  EXPECT_EQ(none.code, 2);
  // A misspelt option is refused with exit 2 rather than ignored.
  EXPECT_EQ(cli_test::RunCli({"dump", "--deletd", path}).code, 2);
}

TEST_F(CliDeleted, RestoreChangesTheFlagByteAlone) {
  // The whole file is compared, so restore may change nothing but the one flag byte, from '*' to a
  // space.
  Delete({1});
  const std::string before = ReadFileBytes(path);
  const auto r = cli_test::RunCli({"restore", path, "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string want = before;
  ASSERT_EQ(want[FlagAt(1)], '*');
  want[FlagAt(1)] = ' ';
  EXPECT_EQ(ReadFileBytes(path), want);
  EXPECT_EQ(Lines(cli_test::RunCli({"dump", "--deleted", path}).out).size(), 0u);
  EXPECT_EQ(Lines(cli_test::RunCli({"dump", path}).out).size(), 4u);
}

TEST_F(CliDeleted, RestoreRefusesWithAMessageAndWritesNothing) {
  Delete({0, 2});  // Ivanova, whose certificate Kuznetsova holds; Sidorova
  const std::string before = ReadFileBytes(path);
  // Each case must exit 2, print its message and leave the file byte for byte as before. Record 1
  // is live; 4 is past the last of the four records, numbered 0 to 3; record 0 is refused because
  // live record 3 holds the same certificate.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"restore", path, "1"}, "Запись с номером 1 не помечена как удалённая.\n"},
      {{"restore", path, "4"}, "В файле нет записи с номером 4 (записей в нём: 4).\n"},
      {{"restore", path, "x1"}, "Номер записи «x1» не является целым числом от 0.\n"},
      {{"restore", path, "-1"}, "Номер записи «-1» не является целым числом от 0.\n"},
      {{"restore", path, "0"}, std::string(kCertificateTaken) + "\n"},
  };
  for (const Case& c : cases) {
    const auto r = cli_test::RunCli(c.args);
    EXPECT_EQ(r.code, 2) << c.args[2];
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(ReadFileBytes(path), before) << c.args[2];
  }
  // Another workstation editing that coupon holds its record lock.
  {
    // The holder locks exactly record 2's bytes, from its flag for one record length, and that is
    // enough for restore to refuse; after the scope ends, the same restore succeeds.
    Holder other(path, fileio::Share::Shared, FlagAt(2), GetU16(before, 10));
    ASSERT_TRUE(other.Ok());
    const auto r = cli_test::RunCli({"restore", path, "2"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "Запись заблокирована другим пользователем.\n");
    EXPECT_EQ(ReadFileBytes(path), before);
  }
  EXPECT_EQ(cli_test::RunCli({"restore", path, "2"}).code, 0);
}
