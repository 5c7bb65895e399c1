// tilorm-cli convert on registers of earlier, current and later format
// versions, built byte by byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_run.h"
#include "support/bytes.h"
#include "support/old_register.h"
#include "support/scratch.h"

namespace {

using cli_test::RunCli;

TEST(CliConvert, ConvertsOnlyOlderVersions) {
  // One case per format version: the exit code expected, a text to find in the output, and whether
  // a converted file with a copy should result.
  struct {
    std::uint8_t version;
    int code;
    const char* out;  // on stdout, or on stderr for a refusal
    bool converted;
  } cases[] = {
      {3, 0, "Обработано записей 2 из 2\n", true},
      {1, 0, "Обработано записей 2 из 2\n", true},
      {4, 0, "преобразование не требуется", false},
      {5, 2, "версия формата 5", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    tilorm::test::TempDir dir;
    const std::string path = dir.File("jan.002");
    // Two coupons with coupon 2 columns, laid out in the given format version.
    const std::string original = old_register::Build(
        c.version, old_register::Coupon2Columns(),
        {{{"В", "1234567", "20070115", "Иванова", "Анна", "0", "", "", "2", "3.450", "x"}},
         {{"Б", "7654321", "20070220", "Петрова", "Мария", "", "", "", "1", "2.900", ""}}});
    tilorm::test::WriteFileBytes(path, original);

    auto r = RunCli({"convert", path});
    EXPECT_EQ(r.code, c.code) << r.err;
    // Success messages are looked for on stdout, and refusals on stderr.
    EXPECT_NE((c.code == 0 ? r.out : r.err).find(c.out), std::string::npos) << r.out << r.err;
    if (!c.converted) {
      EXPECT_EQ(tilorm::test::ReadFileBytes(path), original);
      // A run that converts nothing leaves the folder holding only the register, with no copy
      // beside it.
      EXPECT_EQ(old_register::Listing(dir.Path()), std::vector<std::string>{"jan.002"});
      continue;
    }
    // The original bytes are kept beside the converted register, under the same name plus _old.
    EXPECT_EQ(tilorm::test::ReadFileBytes(path + "_old"), original);
    // Byte 14 of the converted file must read 4, the version for which the case table expects no
    // conversion.
    EXPECT_EQ(static_cast<unsigned char>(tilorm::test::ReadFileBytes(path)[14]), 4);
    // The program reads the result as a current register.
    auto dump = RunCli({"dump", path});
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_NE(dump.out.find("\"LNAME\":\"Иванова\""), std::string::npos) << dump.out;
    // The converted records have an NLEAF column, which is empty, and no PRIM column.
    EXPECT_NE(dump.out.find("\"NLEAF\":\"\""), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("\"LNAME\":\"Петрова\""), std::string::npos) << dump.out;
    EXPECT_EQ(dump.out.find("PRIM"), std::string::npos) << dump.out;
    // A second run finds nothing to do and writes nothing.
    const std::string converted = tilorm::test::ReadFileBytes(path);
    // The file is now version 4, so this second run must leave its bytes alone.
    auto again = RunCli({"convert", path});
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(tilorm::test::ReadFileBytes(path), converted);
  }
}

TEST(CliConvert, RefusesWhatIsNoRegister) {
  tilorm::test::TempDir dir;
  // A .txt name is no known register type. A missing jan.002 is also refused with exit 2, and
  // neither run creates a file.
  auto unknown = RunCli({"convert", dir.File("jan.txt")});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("Неизвестный тип реестра"), std::string::npos) << unknown.err;
  auto missing = RunCli({"convert", dir.File("jan.002")});
  EXPECT_EQ(missing.code, 2);
  EXPECT_TRUE(old_register::Listing(dir.Path()).empty());
}

}  // namespace
