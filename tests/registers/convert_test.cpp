#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "core/clock.h"
#include "core/dates.h"
#include "registers/coupon_table.h"
#include "registers/uCnvert.h"
#include "storage/fileio.h"
#include "support/bytes.h"
#include "support/holder.h"
#include "support/old_register.h"
#include "support/scratch.h"

using namespace tilorm;
using old_register::Build;
using old_register::Row;

namespace {

// A register table set up as a frame sets up its own, with the conversion
// and a record of what it reported.
struct Opened {
  TmDbfTable table;
  std::unique_ptr<CouponTable> coupons;
  std::vector<std::pair<int, int>> steps;
  int finished = 0;

  Opened(const std::string& path, RegisterKind kind) {
    table.Name = "dbMain";
    table.TableName = path;
    table.SetExclusive(false);
    coupons = std::make_unique<CouponTable>(table, RulesOf(kind));
    coupons->Install();
    ConvertProgress p;
    p.step = [this](int d, int t) { steps.emplace_back(d, t); };
    p.finished = [this] { ++finished; };
    InstallConverter(table, kind, std::move(p));
  }
  std::string S(const char* f) { return table.FieldByName(f).AsString(); }
  long long I(const char* f) { return table.FieldByName(f).AsLargeInt(); }
};

class Conversion : public ::testing::Test {
 protected:
  void SetUp() override { clock::SetFixed(EncodeDate(2008, 2, 1) + 0.5); }
  void TearDown() override { clock::Reset(); }
  tilorm::test::TempDir dir;
};

// Two live coupons around a deleted one; neither would pass today's checks
// (no SNILS, no address), so a copy that ran them would lose both.
std::vector<Row> TwoCoupons() {
  return {
      {{"В", "1234567", "20070115", "Иванова", "Анна", "0", "20040510", "20050101", "2", "3.450",
        "примечание"}},
      {{"А", "1111111", "20070116", "Удалённая", "", "", "", "", "1", "", ""}, true},
      {{"Б", "7654321", "20070220", "Петрова", "Мария", "123456789012", "", "", "1", "2.900", ""}},
  };
}

}  // namespace

TEST_F(Conversion, Version3CopiesByNameAndKeepsTheOriginalBeside) {
  const std::string path = dir.File("R.002");
  const std::string original = Build(3, old_register::Coupon2Columns(), TwoCoupons());
  tilorm::test::WriteFileBytes(path, original);

  Opened o(path, RegisterKind::Coupon2);
  o.table.Open();

  EXPECT_EQ(tilorm::test::ReadFileBytes(path + "_old"), original);
  const std::string now = tilorm::test::ReadFileBytes(path);
  EXPECT_EQ(static_cast<unsigned char>(now[14]), 4);
  EXPECT_EQ(static_cast<unsigned char>(now[29]), 0);
  EXPECT_EQ(o.table.FileVers(), 4);
  EXPECT_FALSE(o.table.Converting());
  ASSERT_EQ(o.table.RecordCount(), 2);
  EXPECT_EQ(o.steps, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
  EXPECT_EQ(o.finished, 1);

  // On the first record, with every old column carried over by name.
  EXPECT_EQ(o.table.RecNo(), 1);
  EXPECT_EQ(o.S("SCERTIF"), "В");
  EXPECT_EQ(o.I("NCERTIF"), 1234567);
  EXPECT_EQ(o.S("DCERTIF"), "15.01.2007");
  EXPECT_EQ(o.S("LNAME"), "Иванова");
  EXPECT_EQ(o.S("FNAME"), "Анна");
  EXPECT_EQ(o.S("NLEAF"), "");
  EXPECT_EQ(o.S("DLEAF"), "10.05.2004");  // version 3 dates are kept as they are
  EXPECT_EQ(o.S("DCARD"), "01.01.2005");
  EXPECT_EQ(o.I("CQNT"), 2);
  EXPECT_DOUBLE_EQ(o.table.FieldByName("WEIGHT1").AsFloat(), 3.45);
  // Columns the old file lacked stay empty: no defaults were filled in.
  EXPECT_EQ(o.S("SNILS"), "");
  EXPECT_EQ(o.I("TDOC"), 0);
  EXPECT_EQ(o.I("BQNT"), 0);
  EXPECT_EQ(o.table.FindField("PRIM"), nullptr);
  // The calculated fields work on the copied values.
  EXPECT_EQ(o.S("cCERTIF"), "В 1234567");

  o.table.Next();
  EXPECT_EQ(o.S("LNAME"), "Петрова");
  EXPECT_EQ(o.S("FNAME"), "Мария");
  EXPECT_EQ(o.S("NLEAF"), "123456789012");
  EXPECT_EQ(o.S("DLEAF"), "");
  EXPECT_DOUBLE_EQ(o.table.FieldByName("WEIGHT1").AsFloat(), 2.9);
  o.table.Close();

  // Opened again it is a current register: nothing more is converted.
  const std::string after = tilorm::test::ReadFileBytes(path);
  Opened again(path, RegisterKind::Coupon2);
  again.table.Open();
  EXPECT_TRUE(again.steps.empty());
  EXPECT_EQ(again.table.RecordCount(), 2);
  EXPECT_EQ(again.table.FindInIndex("cCERTIF", "Б 7654321", 0), 2);  // the key view holds the copies
  again.table.Close();
  EXPECT_EQ(tilorm::test::ReadFileBytes(path), after);
}

// Earlier versions are first brought to version 2, then copied by name.
TEST_F(Conversion, VersionsBelow2AreBroughtToVersion2First) {
  struct {
    std::uint8_t version;
    const char* file;
    RegisterKind kind;
    const char* dleaf;
    const char* dcard;
    long long bqnt;
  } cases[] = {
      {0, "R.002", RegisterKind::Coupon2, "", "01.01.2005", 2},
      {1, "R.002", RegisterKind::Coupon2, "", "01.01.2005", 2},
      {2, "R.002", RegisterKind::Coupon2, "10.05.2004", "01.01.2005", 0},
      {1, "R.001", RegisterKind::Coupon1, "", "01.01.2005", -1},
      {1, "R.031", RegisterKind::Coupon31, "", "01.01.2005", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " version " + std::to_string(c.version));
    tilorm::test::TempDir d;
    const std::string path = d.File(c.file);
    std::vector<Row> rows = TwoCoupons();
    rows[2].values[7] = "19991231";  // an exchange card date of the last century
    tilorm::test::WriteFileBytes(path, Build(c.version, old_register::Coupon2Columns(), rows));
    Opened o(path, c.kind);
    o.table.Open();
    ASSERT_EQ(o.table.RecordCount(), 2);
    EXPECT_EQ(o.S("DLEAF"), c.dleaf);
    EXPECT_EQ(o.S("DCARD"), c.dcard);
    EXPECT_EQ(o.S("NLEAF"), "");
    if (c.bqnt >= 0) {
      EXPECT_EQ(o.I("BQNT"), c.bqnt);
    }
    if (o.table.FindField("CQNT")) {
      EXPECT_EQ(o.I("CQNT"), 2);
    }
    o.table.Next();
    EXPECT_EQ(o.S("DCARD"), c.version < 2 ? "" : "31.12.1999");
    if (c.bqnt >= 0) {
      EXPECT_EQ(o.I("BQNT"), c.version < 2 ? 1 : 0);
    }
    EXPECT_EQ(o.S("LNAME"), "Петрова");
  }
}

// A register written by a newer release is refused before anything is
// copied or re-created.
TEST_F(Conversion, NewerVersionIsRefusedAndNothingChanges) {
  for (std::uint8_t version : {5, 255}) {
    tilorm::test::TempDir d;
    const std::string path = d.File("R.002");
    const std::string original = Build(version, old_register::Coupon2Columns(), TwoCoupons());
    tilorm::test::WriteFileBytes(path, original);
    Opened o(path, RegisterKind::Coupon2);
    try {
      o.table.Open();
      ADD_FAILURE() << "opened version " << int(version);
    } catch (const EDBFError& e) {
      EXPECT_NE(std::string(e.what()).find("версия формата " + std::to_string(version)), std::string::npos)
          << e.what();
    }
    EXPECT_FALSE(o.table.Active());
    EXPECT_EQ(tilorm::test::ReadFileBytes(path), original);
    EXPECT_EQ(old_register::Listing(d.Path()), std::vector<std::string>{"R.002"});
  }
}

// A copy that fails part-way puts the register back byte for byte; the
// copy beside it stays, and the counter is cleared.
TEST_F(Conversion, FailurePartWayRestoresTheRegister) {
  const std::uint32_t recordWithEof = 573 + 1;  // a coupon 2 record and the end mark after it
  struct {
    const char* what;
    bool diskFull;       // the third record cannot be written
    const char* failAt;  // or an old value that does not read as the new column's type
  } cases[] = {{"disk full", true, "записи 3 из 5"}, {"bad number", false, "записи 4 из 5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tilorm::test::TempDir d;
    const std::string path = d.File("R.002");
    auto cols = old_register::Coupon2Columns();
    cols[8] = {"CQNT", 'C', 1};  // an old release that kept the count as text
    std::vector<Row> rows;
    for (int i = 0; i < 5; ++i)
      rows.push_back(
          {{"В", std::to_string(1000000 + i), "20070115", "Иванова", "Анна", "", "", "", "1", "", ""}});
    if (!c.diskFull) rows[3].values[8] = "x";
    const std::string original = Build(3, cols, rows);
    tilorm::test::WriteFileBytes(path, original);

    int recordWrites = 0;
    fileio::SysCalls sys = fileio::DefaultSysCalls();
    auto real = fileio::DefaultSysCalls();
    sys.pwrite = [&](int fd, const void* b, std::size_t n, off_t off) -> ssize_t {
      if (c.diskFull && n == recordWithEof && ++recordWrites == 3) {
        errno = ENOSPC;
        return -1;
      }
      return real.pwrite(fd, b, n, off);
    };
    fileio::ScopedFileSystem fs(fileio::MakePosixFileSystem(sys));

    Opened o(path, RegisterKind::Coupon2);
    try {
      o.table.Open();
      ADD_FAILURE() << "the conversion did not fail";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.failAt), std::string::npos) << e.what();
    }
    EXPECT_FALSE(o.table.Active());
    EXPECT_EQ(o.finished, 1);
    EXPECT_EQ(tilorm::test::ReadFileBytes(path), original);
    EXPECT_EQ(tilorm::test::ReadFileBytes(path + "_old"), original);
    // The new register was built aside: nothing half-written is left.
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
      EXPECT_EQ(e.path().string().find(".tlm~"), std::string::npos) << e.path();
  }
}

// When the disk stays full the register cannot be put back either: the
// message says so and names the copy that holds every coupon.
// Another workstation has the old register open: it is not re-created under
// that user, and stays as it was.
TEST_F(Conversion, RegisterOpenElsewhereIsNotConverted) {
  const std::string path = dir.File("R.002");
  const std::string original = Build(3, old_register::Coupon2Columns(), TwoCoupons());
  tilorm::test::WriteFileBytes(path, original);
  tilorm::test::Holder other(path, fileio::Share::Shared);
  ASSERT_TRUE(other.Ok());
  Opened o(path, RegisterKind::Coupon2);
  EXPECT_THROW(o.table.Open(), fileio::EFileInUse);
  EXPECT_FALSE(o.table.Active());
  EXPECT_EQ(tilorm::test::ReadFileBytes(path), original);
}
