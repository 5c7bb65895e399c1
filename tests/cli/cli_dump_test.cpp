// tilorm-cli dump, run as a process over a register written by the table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "core/clock.h"
#include "core/dates.h"
#include "registers/coupon_table.h"
#include "storage/mtdbf.h"
#include "support/registers.h"
#include "support/scratch.h"

using namespace tilorm;

namespace {

std::vector<std::string> Lines(const std::string& all) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i; (i = all.find('\n', start)) != std::string::npos; start = i + 1)
    lines.push_back(all.substr(start, i - start));
  if (start < all.size()) lines.push_back(all.substr(start));
  return lines;
}

}  // namespace

TEST(CliDump, LiveCouponsInFileOrderWithCalculatedFields) {
  const tilorm::test::TempDir dir;
  const std::string path = dir.File("jan.001");
  clock::SetFixed(EncodeDate(2007, 6, 1));
  {
    // Written without the checks: the dump shows what the file holds.
    tilorm::test::WriteRegister(path, RegisterKind::Coupon1, 3, [](TDataSet& t, int i) {
      t.FieldByName("SCERTIF").SetAsString("В");
      t.FieldByName("NCERTIF").SetAsInteger(1234 + i);
      t.FieldByName("DCERTIF").SetAsInteger(EncodeDate(2007, 3, 1));
      t.FieldByName("DREG").SetAsInteger(EncodeDate(2007, 1, 1));
      t.FieldByName("LNAME").SetAsString("Иванова \"Мл.\"");
      t.FieldByName("FNAME").SetAsString("Анна");
      t.FieldByName("QTW2").SetAsInteger(30);
      t.FieldByName("CHK").SetAsInteger(i == 2 ? 0 : 1);
    });
    tilorm::test::OpenRegister r(path, RegisterKind::Coupon1);
    r.table.First();
    r.table.Delete();
  }
  clock::Reset();
  cli_test::Result r = cli_test::RunCli({"dump", path});
  ASSERT_EQ(r.code, 0) << r.err;
  auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u);
  const std::string& a = lines[0];
  EXPECT_EQ(a.rfind("{\"_recno\":1,\"SCERTIF\":\"В\",\"NCERTIF\":1235,\"DCERTIF\":\"01.03.2007\",", 0), 0u)
      << a;
  EXPECT_NE(a.find("\"LNAME\":\"Иванова \\\"Мл.\\\"\""), std::string::npos) << a;
  EXPECT_NE(a.find("\"BDATE\":null"), std::string::npos) << a;
  // 58 days between the dates: 8 whole weeks off 30.
  EXPECT_NE(
      a.find("\"cCERTIF\":\"В 0001235\",\"FIO\":\"Иванова \\\"Мл.\\\" Анна \",\"SUM\":3000,\"cQTW1\":22}"),
      std::string::npos)
      << a;
  EXPECT_NE(lines[1].find("\"_recno\":2"), std::string::npos);
  EXPECT_NE(lines[1].find("\"SUM\":0"), std::string::npos) << lines[1];

  auto bad = cli_test::RunCli({"dump", dir.File("missing.001")});
  EXPECT_EQ(bad.code, 2);
  ASSERT_FALSE(bad.err.empty());
  // The message ends with the display rule's point.
  EXPECT_EQ(bad.err.substr(bad.err.size() - 2), ".\n") << bad.err;

  // A layout that contradicts itself is refused, not printed shifted; a
  // FIFO named as the register is refused at once instead of hanging.
  std::string bytes = tilorm::test::ReadFileBytes(path);
  bytes[32 + 16] = 0;  // SCERTIF of width 0
  const std::string zero = dir.File("zero.001");
  std::ofstream(zero, std::ios::binary) << bytes;
  const std::string fifo = dir.File("pipe.001");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  struct Case {
    std::string path, message;
  } refused[] = {
      {zero, "Повреждён заголовок таблицы: ширина поля \"SCERTIF\" равна нулю.\n"},
      {fifo, "\"" + fifo + "\" не является файлом.\n"},
  };
  for (const Case& c : refused) {
    auto r2 = cli_test::RunCli({"dump", c.path});
    EXPECT_EQ(r2.code, 2) << c.path;
    EXPECT_EQ(r2.out, "") << c.path;
    EXPECT_EQ(r2.err, c.message) << c.path;
  }
}
