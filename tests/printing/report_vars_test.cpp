// The invoice rows and the report variables, without a report engine: the
// register is walked the way the register report walks it.
#include "printing/report_vars.h"

#include <gtest/gtest.h>

#include <map>

#include "core/clock.h"
#include "core/dates.h"
#include "core/text.h"
#include "storage/smTable.h"

using namespace tilorm;

namespace {

// A minimal register with only SUM and CQNT. settings stands in for the stored requisites, and Get
// searches it by upper-cased key.
struct Walk : ::testing::Test {
  TmemDs table;
  TRegisterPrinting p;
  TPrintParams params;
  std::map<std::string, std::string> settings{{"NAME", "ГБУЗ Роддом №1"}, {"KPP", "770101001"}};

  void SetUp() override {
    table.Add<TFloatField>("SUM");
    table.Add<TSmallintField>("CQNT");
    table.Open();
  }
  // For n records this makes one ReportFirst and n ReportNext calls, the last one with Eof already
  // set. An empty table gets ReportFirst only.
  void Run(int frameId) {
    table.First();
    p.ReportFirst(table, frameId);
    while (!table.Eof()) {
      table.Next();
      p.ReportNext(table, frameId);
    }
  }
  // Invoice rows as (price, count) pairs from mtAcct, in its order.
  std::vector<std::pair<double, long long>> Rows() {
    std::vector<std::pair<double, long long>> rows;
    for (p.mtAcct.First(); !p.mtAcct.Eof(); p.mtAcct.Next())
      rows.emplace_back(p.mtAcct.FieldByName("PRICE").Value().ToDouble(),
                        p.mtAcct.FieldByName("CNT").Value().ToInt64());
    return rows;
  }
  // couponCount is the table's record count, which TR reports. A name with no value fails the
  // expectation and yields a default value.
  TReportValue Get(const std::string& name) {
    TRegisterPrinting::Context ctx;
    ctx.params = &params;
    ctx.registerCode = 1;
    ctx.couponCount = table.RecordCount();
    ctx.setting = [this](std::string_view key) {
      for (auto& [k, v] : settings)
        if (k == UpperCase(key)) return v;
      return std::string();
    };
    auto v = p.GetValue(name, ctx);
    EXPECT_TRUE(v.has_value()) << name;
    return v.value_or(TReportValue{});
  }
};

}  // namespace

TEST_F(Walk, Coupon1InvoiceRowsTotalAndDeduction) {
  // Sums of 2000, 3000, 3000 and 0 give rows of 2000×1 and 3000×2. The zero-sum coupon is in no
  // row but is counted by TR (4). The total of 8000 rubles is 800000 kopecks; deducting 300000
  // kopecks leaves aSUM at 5000, with dSUM 3000.
  for (double s : {2000.0, 3000.0, 3000.0, 0.0}) table.AppendRecord({s, 0});
  Run(1);
  EXPECT_EQ(Rows(), (std::vector<std::pair<double, long long>>{{2000, 1}, {3000, 2}}));
  EXPECT_EQ(p.TotalKopecks, 800000);
  params.deductKopecks = 300000;
  EXPECT_EQ(Get("TR").number, 4);
  EXPECT_EQ(Get("aSUMF").number, 8000);
  EXPECT_EQ(Get("aSUM").number, 5000);
  EXPECT_EQ(Get("aPSUM").text, "Пять тысяч рублей");
  EXPECT_EQ(Get("dSUM").number, 3000);
}

TEST_F(Walk, EachFrameCountsItsOwnPrices) {
  struct Case {
    int frameId;
    std::vector<std::pair<double, int>> coupons;  // SUM, CQNT
    std::vector<std::pair<double, long long>> rows;
    long long total;
  };
  // Frame 3 counts CQNT: 2+1 gives 3 at price 1000, and the total is 2000+1000. Frame 2 counts
  // coupons: the two 6000 rows give 2 whatever their CQNT, the zero sum is left out, and the total
  // is 5000+6000+6000. An empty frame-1 walk still lists both prices, each with count 0.
  const Case cases[] = {
      {3, {{2000, 2}, {1000, 1}}, {{1000, 3}}, 3000},
      {2, {{5000, 1}, {6000, 1}, {6000, 2}, {0, 1}}, {{5000, 1}, {6000, 2}}, 17000},
      // An amount that is neither price goes to the last row, counted once.
      {1, {{2500, 0}}, {{2000, 0}, {3000, 1}}, 2500},
      {1, {}, {{2000, 0}, {3000, 0}}, 0},
  };
  for (const Case& c : cases) {
    // Reopen empties the table. p is not reset between cases, so each ReportFirst has to start the
    // rows and the total anew, as the next test checks.
    table.Reopen();
    for (auto [sum, cqnt] : c.coupons) table.AppendRecord({sum, cqnt});
    Run(c.frameId);
    EXPECT_EQ(Rows(), c.rows) << c.frameId;
    EXPECT_EQ(p.TotalKopecks, c.total * 100) << c.frameId;
  }
}

TEST_F(Walk, AWalkFromTheFirstCouponStartsAfresh) {
  for (double s : {2000.0, 3000.0}) table.AppendRecord({s, 0});
  Run(1);
  // A second full walk gives counts of 1 and 1, not 2 and 2.
  Run(1);
  EXPECT_EQ(Rows(), (std::vector<std::pair<double, long long>>{{2000, 1}, {3000, 1}}));
  EXPECT_EQ(p.TotalKopecks, 500000);
}

TEST_F(Walk, PeriodDates) {
  struct Case {
    int month, year;
    const char *first, *last;
  };
  const Case cases[] = {{2, 2008, "01.02.2008", "29.02.2008"},
                        {2, 2010, "01.02.2010", "28.02.2010"},
                        {12, 2011, "01.12.2011", "31.12.2011"},
                        {1, 2006, "01.01.2006", "31.01.2006"}};
  for (const Case& c : cases) {
    // monthIndex counts from 0 and yearIndex from 2006. February 2008 ends on the 29th and
    // February 2010 on the 28th.
    params.monthIndex = c.month - 1;
    params.yearIndex = c.year - 2006;
    EXPECT_EQ(Get("aFDate").text, c.first);
    EXPECT_EQ(Get("aLDate").text, c.last);
  }
  // Outside 1 to 12 the helpers answer the clock.
  clock::SetFixed(EncodeDate(2009, 4, 7) + 0.25);
  // The fixed time has a quarter-day fraction, and both helpers return it unchanged, time
  // included. Reset gives later tests the real clock back.
  EXPECT_DOUBLE_EQ(FirstDayOfMonth(13, 2008), EncodeDate(2009, 4, 7) + 0.25);
  EXPECT_DOUBLE_EQ(LastDayOfMonth(0, 2008), EncodeDate(2009, 4, 7) + 0.25);
  clock::Reset();
}

TEST_F(Walk, RequisitesAndDialogEntries) {
  params.monthText = "март";
  params.yearText = "2008";
  params.invoiceNumber = "17";
  params.invoiceDate = "05.04.2008";
  params.deductReason = "Снято с оплаты за ошибки";
  p.DigestText = "0123456789ABCDEF0123456789ABCDEF";
  EXPECT_EQ(Get("cNAME").text, "ГБУЗ Роддом №1");
  EXPECT_EQ(Get("ckpp").text, "770101001");
  EXPECT_EQ(Get("cOGRN").text, "");
  // The key is cut at 40 characters before the look-up.
  settings[std::string(40, 'K')] = "сорок";
  // Requisite names are matched after the c prefix without regard to case, so "ckpp" finds KPP;
  // the 45 K's are cut to the 40 stored.
  EXPECT_EQ(Get("c" + std::string(45, 'K')).text, "сорок");
  EXPECT_EQ(Get("aMONTH").text, "март");
  EXPECT_EQ(Get("AYEAR").text, "2008");
  EXPECT_EQ(Get("aNDOC").text, "17");
  // aDDOC turns the invoiceDate text into a date value.
  EXPECT_EQ(Get("aDDOC").kind, TReportValue::Kind::Date);
  EXPECT_EQ(Get("aDDOC").number, EncodeDate(2008, 4, 5));
  EXPECT_EQ(Get("dprim").text, "Снято с оплаты за ошибки");
  EXPECT_EQ(Get("aMD5").text, "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(Get("aType").number, 1);
  // A name of no variable is the engine's; an upper-case C is not a requisite.
  TRegisterPrinting::Context ctx;
  // A default Context is enough here, because neither name is handled.
  EXPECT_FALSE(p.GetValue("LINE#", ctx));
  EXPECT_FALSE(p.GetValue("CNAME", ctx));
}
