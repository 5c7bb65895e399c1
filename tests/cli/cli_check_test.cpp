// tilorm-cli check, run as a process over registers written straight into
// the file (as an import or another program would), without the checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli_run.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/text.h"
#include "registers/coupon_table.h"
#include "registers/layouts.h"
#include "storage/mtdbf.h"
#include "support/registers.h"
#include "support/scratch.h"

using namespace tilorm;

namespace {

// Takes day, month and year in the order the dates are written here, and hands them to EncodeDate
// year first: D(1, 3, 2008) is 1 March 2008.
int D(int d, int m, int y) { return EncodeDate(y, m, d); }

using Fill = test::CouponFill;

// Column setters from the test support, each taking a column name: Set takes text, Day a date from
// D, and Int a number.
const auto Set = test::SetF;
const auto Day = test::DayF;
const auto Int = test::IntF;

// A recipient every common check accepts.
void Common(TDataSet& t, int number) {
  // The certificate columns. Each coupon passes its own number, so its row can be told apart in
  // the check's output.
  Set(t, "SCERTIF", "В");
  Int(t, "NCERTIF", number);
  Day(t, "DCERTIF", D(1, 3, 2008));
  Set(t, "LNAME", "Иванова");
  Set(t, "FNAME", "Анна");
  Day(t, "BDATE", D(15, 6, 1980));
  Int(t, "TDOC", 14);
  Set(t, "SDOC", "2801");
  Set(t, "NDOC", "123456");
  Day(t, "DDOC", D(20, 6, 2000));
  Set(t, "ODOC", "ОВД");
  Int(t, "CHK", 1);
}

// Each test gets its own scratch folder, dir_, for the register files it writes.
class CliCheck : public ::testing::Test {
 protected:
  // Writes one coupon per fill function, in list order. The expected rows follow that order, from
  // index 0.
  std::string Write(const std::string& name, RegisterKind kind, const std::vector<Fill>& coupons) {
    const std::string path = dir_.File(name);
    test::WriteRegister(path, kind, coupons);
    return path;
  }

  // The check's lines split into their five fields.
  std::vector<std::vector<std::string>> Check(const std::string& path, int expectCode) {
    // Read before the run, so the assertion below can show that check leaves the register
    // unchanged.
    const std::string before = tilorm::test::ReadFileBytes(path);
    // --today pins the current date to 16.03.2009, so the date rules give the same answers on any
    // day the test runs.
    cli_test::Result r = cli_test::RunCli({"--today", "16.03.2009", "check", path});
    EXPECT_EQ(r.code, expectCode) << r.out << r.err;
    EXPECT_EQ(tilorm::test::ReadFileBytes(path), before) << "the register stays byte-identical";
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    // Walks the newline-terminated lines only. Any text after the last newline is not parsed.
    for (std::size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::vector<std::string> cols;
      std::string line = r.out.substr(start, nl - start);
      std::size_t s = 0;
      // Splits the line on tabs. The text after the last tab is pushed below, so a line with four
      // tabs gives five fields and a line with no tab gives one.
      for (std::size_t tab; (tab = line.find('\t', s)) != std::string::npos; s = tab + 1)
        cols.push_back(line.substr(s, tab - s));
      cols.push_back(line.substr(s));
      EXPECT_EQ(cols.size(), 5u) << line;
      rows.push_back(cols);
    }
    return rows;
  }
  test::TempDir dir_;
};

using Row = std::vector<std::string>;

TEST_F(CliCheck, Coupon1PayableUnpayableAndError) {
  const std::string path = Write("jan.001", RegisterKind::Coupon1,
                                 {
                                     [](TDataSet& t) {
                                       Common(t, 1);
                                       Day(t, "DREG", D(1, 12, 2007));
                                       Int(t, "QTW2", 30);
                                     },
                                     [](TDataSet& t) {  // observed under 12 weeks
                                       Common(t, 2);
                                       Day(t, "DREG", D(1, 2, 2008));
                                       Int(t, "QTW2", 30);
                                     },
                                     [](TDataSet& t) {
                                       Common(t, 3);
                                       Day(t, "DREG", D(1, 12, 2007));
                                       // Clearing LNAME after Common makes this coupon an error
                                       // rather than an unpayable one.
                                       Set(t, "LNAME", "");
                                     },
                                 });
  // Exit code 1 goes with a file that holds an ERROR row. The coupon 3-1 file below has no ERROR
  // row and exits 0.
  const auto rows = Check(path, 1);
  ASSERT_EQ(rows.size(), 3u);
  // The fields are: the row index from 0, the series and the number padded to seven digits, the
  // status, a flag that is 0 only on the UNPAYABLE rows, and the reason.
  EXPECT_EQ(rows[0], (Row{"0", "В 0000001", "OK", "1", ""}));
  EXPECT_EQ(rows[1], (Row{"1", "В 0000002", "UNPAYABLE", "0", "Период наблюдения меньше 12 недель."}));
  EXPECT_EQ(rows[2], (Row{"2", "В 0000003", "ERROR", "1", "Не указана фамилия."}));
}

TEST_F(CliCheck, Coupon2RowErrorsAndUnpayableWithoutReason) {
  auto newborn = [](TDataSet& t, int i, double weight, int growth, const char* diag = "") {
    Set(t, ChildField("SEX", i), "М");
    // WEIGHT takes a fractional value such as 3.45, so it is set through the field itself rather
    // than with Int.
    t.FieldByName(ChildField("WEIGHT", i)).SetAsFloat(weight);
    Int(t, ChildField("GROWTH", i), growth);
    Set(t, ChildField("DIAG", i), diag);
  };
  const std::string path = Write("feb.002", RegisterKind::Coupon2,
                                 {
                                     [&](TDataSet& t) {
                                       Common(t, 10);
                                       Day(t, "DREG", D(10, 2, 2009));
                                       // CQNT 2 together with two filled newborn slots gives the
                                       // OK row.
                                       Int(t, "CQNT", 2);
                                       newborn(t, 1, 3.45, 52);
                                       newborn(t, 2, 2.9, 49, "P20");
                                     },
                                     [&](TDataSet& t) {  // the mother died
                                       Common(t, 11);
                                       Day(t, "DREG", D(10, 2, 2009));
                                       // DIAG O95 makes the coupon unpayable, but the reason field
                                       // stays empty, as rows[1] expects.
                                       Set(t, "DIAG", "O95");
                                       Int(t, "CQNT", 1);
                                       newborn(t, 1, 3.45, 52);
                                     },
                                     [&](TDataSet& t) {  // a newborn of 2.5 kg and 12 cm
                                       Common(t, 12);
                                       Day(t, "DREG", D(10, 2, 2009));
                                       Int(t, "CQNT", 1);
                                       newborn(t, 1, 2.5, 12);
                                     },
                                     [&](TDataSet& t) {
                                       Common(t, 13);
                                       Day(t, "DREG", D(10, 2, 2009));
                                       // CQNT 0 with no newborn columns set gives the error for
                                       // missing newborns.
                                       Int(t, "CQNT", 0);
                                     },
                                 });
  const auto rows = Check(path, 1);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (Row{"0", "В 0000010", "OK", "1", ""}));
  EXPECT_EQ(rows[1], (Row{"1", "В 0000011", "UNPAYABLE", "0", ""}));
  // The escaped backslash in the literal stands for a single backslash in the expected reason.
  EXPECT_EQ(rows[2],
            (Row{"2", "В 0000012", "ERROR", "1", "Не верное соотношение веса\\роста новорожденного."}));
  EXPECT_EQ(rows[3], (Row{"3", "В 0000013", "ERROR", "1", "Нет сведений о новорожденных."}));
}

TEST_F(CliCheck, Coupon3TwoReasonsAndTwoLineErrors) {
  // Fills child slot i. A begin or end of 0 leaves that observation date column unset.
  auto child = [](TDataSet& t, int i, int birth, int begin, int end) {
    Set(t, ChildField("LNAME", i), "Петров");
    Set(t, ChildField("FNAME", i), "Иван");
    Day(t, ChildField("BDATE", i), birth);
    if (begin) Day(t, ChildField("DATEBOBS", i), begin);
    if (end) Day(t, ChildField("DATEEOBS", i), end);
  };
  const std::string p31 = Write("mar.031", RegisterKind::Coupon31,
                                {
                                    [&](TDataSet& t) {
                                      Common(t, 20);
                                      Int(t, "CQNT", 2);
                                      // Child 1 has no observation dates and raises no reason:
                                      // coupon 21, which has only such a child, is OK.
                                      child(t, 1, D(10, 2, 2008), 0, 0);
                                      // Late, short and past the first birthday: two reasons.
                                      child(t, 2, D(10, 2, 2008), D(1, 12, 2008), D(11, 2, 2009));
                                    },
                                    [&](TDataSet& t) {
                                      Common(t, 21);
                                      Int(t, "CQNT", 1);
                                      child(t, 1, D(10, 2, 2008), 0, 0);
                                    },
                                    [&](TDataSet& t) {
                                      // Twins, both observed too briefly: two questions of one text.
                                      Common(t, 22);
                                      Int(t, "CQNT", 2);
                                      // Both children end observation on 9.7.2008, less than six
                                      // months after their birth on 10.2.2008, so the same reason
                                      // appears once for each child.
                                      child(t, 1, D(10, 2, 2008), 0, D(9, 7, 2008));
                                      child(t, 2, D(10, 2, 2008), 0, D(9, 7, 2008));
                                    },
                                });
  // Exit 0, because this file holds OK and UNPAYABLE rows but no ERROR row.
  auto rows = Check(p31, 0);
  ASSERT_EQ(rows.size(), 3u);
  // The reasons of one coupon are joined with " | " in child order. Child 2 is observed from
  // 1.12.2008 to 11.2.2009, which is under six months and ends past the first birthday on
  // 10.2.2009.
  EXPECT_EQ(rows[0], (Row{"0", "В 0000020", "UNPAYABLE", "0",
                          "Период наблюдения меньше 6-ти месяцев. | "
                          "Период наблюдения заканчивается после исполнения ребенку 1 года."}));
  EXPECT_EQ(rows[1], (Row{"1", "В 0000021", "OK", "1", ""}));
  EXPECT_EQ(rows[2],
            (Row{"2", "В 0000022", "UNPAYABLE", "0",
                 "Период наблюдения меньше 6-ти месяцев. | Период наблюдения меньше 6-ти месяцев."}));

  const std::string p32 = Write("mar.032", RegisterKind::Coupon32,
                                {
                                    [&](TDataSet& t) {
                                      Common(t, 30);
                                      Int(t, "CQNT", 1);
                                      // Observation from 11.2.2009 to 11.3.2009 lasts one month
                                      // and starts a day after the first birthday, which gives two
                                      // unpayable reasons.
                                      child(t, 1, D(10, 2, 2008), D(11, 2, 2009), D(11, 3, 2009));
                                    },
                                    [&](TDataSet& t) {
                                      Common(t, 31);
                                      Int(t, "CQNT", 1);
                                      // A start on 9.7.2008, less than six months after birth, is
                                      // an error for coupon 3-2 rather than a reason to refuse
                                      // payment.
                                      child(t, 1, D(10, 2, 2008), D(9, 7, 2008), 0);
                                    },
                                });
  rows = Check(p32, 1);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (Row{"0", "В 0000030", "UNPAYABLE", "0",
                          "Период наблюдения меньше 6-ти месяцев. | "
                          "Период наблюдения начался после исполнения ребенку 1 года."}));
  EXPECT_EQ(rows[1],
            (Row{"1", "В 0000031", "ERROR", "1",
                 "Для талона 3-2 начало периода наблюдения раньше 6-ти месяцев со дня рождения ребенка."}));
}

TEST_F(CliCheck, TwoCouponsOfOneCertificateAreBothErrors) {
  // Builds a fill for a payable coupon with the given certificate number.
  auto coupon = [](int number) {
    return [number](TDataSet& t) {
      Common(t, number);
      Day(t, "DREG", D(1, 12, 2007));
      Int(t, "QTW2", 30);
    };
  };
  // The numbers are 5, 6 and 5, so the repeated number is the only flaw in the file.
  const std::string path = Write("dup.001", RegisterKind::Coupon1, {coupon(5), coupon(6), coupon(5)});
  const auto rows = Check(path, 1);
  ASSERT_EQ(rows.size(), 3u);
  const std::string dup = "Указанный номер сертификата уже существует в текущем реестре.";
  // Both coupons numbered 5 are errors, the first as well as the later one, while 6 stays OK.
  EXPECT_EQ(rows[0], (Row{"0", "В 0000005", "ERROR", "1", dup}));
  EXPECT_EQ(rows[1], (Row{"1", "В 0000006", "OK", "1", ""}));
  EXPECT_EQ(rows[2], (Row{"2", "В 0000005", "ERROR", "1", dup}));
}

TEST_F(CliCheck, UnreadableRegisterExitsTwo) {
  // Run with no --today on a file that does not exist: the exit code is 2, nothing reaches stdout,
  // and a message reaches stderr.
  cli_test::Result r = cli_test::RunCli({"check", dir_.File("missing.002")});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.out.empty());
  EXPECT_FALSE(r.err.empty());
}

}  // namespace
