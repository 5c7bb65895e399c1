// tilorm-cli create and pack, run as the user runs them, against registers
// that another process may hold open.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "support/bytes.h"
#include "support/holder.h"
#include "support/scratch.h"

namespace {

using cli_test::Result;
using cli_test::RunCli;
using tilorm::test::GetU16;
using tilorm::test::Holder;
using tilorm::test::ReadFileBytes;
using tilorm::test::WriteFileBytes;

bool Exists(const std::string& p) { return std::filesystem::exists(p); }

// Each test gets a fresh TempDir, and File resolves a bare register name inside it, so one test
// never sees another test's files.
class CliRegisters : public ::testing::Test {
 protected:
  std::string File(const std::string& n) const { return dir.File(n); }
  tilorm::test::TempDir dir;
};

}  // namespace

// Each case names one register kind by its extension, with the header and record lengths expected
// for it; a freshly created register holds the header alone, so the file size must equal the
// header length.
TEST_F(CliRegisters, CreateEveryKind) {
  struct {
    const char* name;
    unsigned headerLength, recordLength;
  } cases[] = {
      {"jan.001", 865, 484}, {"jan.002", 1633, 573}, {"jan.031", 2529, 1597}, {"jan.032", 2529, 1597}};
  for (const auto& c : cases) {
    // --today pins the creation date written into the header, so the first four bytes can be
    // compared the same way on every run.
    Result r = RunCli({"--today", "15.03.2007", "create", File(c.name)});
    ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, "");
    std::string b = ReadFileBytes(File(c.name));
    ASSERT_EQ(b.size(), c.headerLength) << c.name;
    EXPECT_EQ(b.substr(0, 4), std::string("\x03\x6B\x03\x0F", 4));  // the creation date follows --today
    EXPECT_EQ(GetU16(b, 8), c.headerLength);
    EXPECT_EQ(GetU16(b, 10), c.recordLength);
    EXPECT_EQ(b[14], 4);
    EXPECT_EQ(b.back(), '\x0D');
    // Inserting "$$" after the dot turns "jan.001" into "jan.$$001", the safety copy's name; with
    // no earlier file, no copy may appear.
    EXPECT_FALSE(Exists(File(std::string(c.name).replace(4, 0, "$$"))));  // nothing to keep
  }
}

TEST_F(CliRegisters, CreateKeepsTheSafetyCopy) {
  std::string p = File("jan.031");
  // Earlier content, even text that is not a register, is moved aside whole before the new empty
  // register of 2529 bytes is written.
  WriteFileBytes(p, "coupons of January");
  ASSERT_EQ(RunCli({"create", p}).code, 0);
  EXPECT_EQ(ReadFileBytes(File("jan.$$031")), "coupons of January");
  EXPECT_EQ(ReadFileBytes(p).size(), 2529u);
  // A second New overwrites the older copy.
  std::string empty = ReadFileBytes(p);
  ASSERT_EQ(RunCli({"create", p}).code, 0);
  EXPECT_EQ(ReadFileBytes(File("jan.$$031")), empty);
}

TEST_F(CliRegisters, CreateRefusals) {
  Result r = RunCli({"create", File("jan.xml")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "Неизвестный тип реестра \"" + File("jan.xml") +
                       "\": расширение должно быть .001, .002, .031 или .032.\n");
  // The unknown extension is refused before anything is written, so no file appears.
  EXPECT_FALSE(Exists(File("jan.xml")));

  std::string p = File("feb.001");
  WriteFileBytes(p, "in use");
  // A shared open held by this process is enough for create to refuse with exit 2 and keep the old
  // bytes in place.
  Holder other(p, tilorm::fileio::Share::Shared);  // another workstation
  ASSERT_TRUE(other.Ok());
  r = RunCli({"create", p});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "Файл \"" + p + "\" используется другим процессом.\n");
  EXPECT_EQ(ReadFileBytes(p), "in use");
}

TEST_F(CliRegisters, PackDropsDeletedCoupons) {
  std::string p = File("mar.001");
  ASSERT_EQ(RunCli({"--today", "01.04.2007", "create", p}).code, 0);
  std::string b = ReadFileBytes(p);
  // A .001 record is 484 bytes, as the first test checks; its first byte is the deletion flag, a
  // space for a live coupon and '*' for a deleted one.
  std::string live(484, 'a'), dead(484, 'b');
  live[0] = ' ';
  dead[0] = '*';
  b += live + dead + live + "\x1A";
  // Byte 4 is set to 3 to match the three appended records; the packed file is expected to carry 2
  // there, with the rest of the header unchanged and the trailing \x1A byte kept.
  b[4] = 3;
  WriteFileBytes(p, b);
  Result r = RunCli({"pack", p});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string want = b.substr(0, 865) + live + live + "\x1A";
  want[4] = 2;
  EXPECT_EQ(ReadFileBytes(p), want);
  // After a successful pack, neither a ",old" nor a ",new" file may be left next to the register.
  EXPECT_FALSE(Exists(p + ",old"));
  EXPECT_FALSE(Exists(p + ",new"));
}

TEST_F(CliRegisters, PackRefusals) {
  std::string p = File("apr.002");
  ASSERT_EQ(RunCli({"create", p}).code, 0);
  // This is one deleted record of 573 bytes, the .002 record length: the '*' flag followed by 572
  // filler bytes.
  std::string b = ReadFileBytes(p) + "*" + std::string(572, 'x');
  b[4] = 1;
  WriteFileBytes(p, b);
  {
    Holder other(p, tilorm::fileio::Share::Shared);  // another workstation
    ASSERT_TRUE(other.Ok());
    // While another holder has the register open, pack refuses, leaves the bytes untouched and
    // creates no ",old" file; once the holder's scope ends, the same pack succeeds.
    Result r = RunCli({"pack", p});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "Реестр используется другим пользователем, упаковка не выполнена.\n");
    EXPECT_EQ(ReadFileBytes(p), b);
    EXPECT_FALSE(Exists(p + ",old"));
  }
  EXPECT_EQ(RunCli({"pack", p}).code, 0);  // free again

  Result r = RunCli({"pack", File("none.001")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "Table " + File("none.001") + " does not exist.\n");
  // Forty zero bytes make a header that describes no fields; pack must refuse it and leave the
  // file exactly as it was.
  WriteFileBytes(File("broken.001"), std::string(40, '\0'));
  r = RunCli({"pack", File("broken.001")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "Повреждён заголовок таблицы: в файле нет описаний полей.\n");
  EXPECT_EQ(ReadFileBytes(File("broken.001")), std::string(40, '\0'));
}
