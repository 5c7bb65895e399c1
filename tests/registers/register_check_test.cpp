// The register check without windows: the rules report to the check, which
// shows nothing and leaves the program's message boxes alone.
#include "registers/register_check.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/clock.h"
#include "core/dates.h"
#include "core/messages.h"
#include "registers/layouts.h"
#include "support/registers.h"
#include "support/scratch.h"

using namespace tilorm;
using namespace tilorm::test;

namespace {

// Takes day, month, year, the reverse of EncodeDate's order.
int D(int d, int m, int y) { return EncodeDate(y, m, d); }

// Copied from each CouponCheck inside the callback, so the outcomes can be compared after
// CheckRegister returns.
struct Seen {
  CouponCheck::Outcome outcome;
  std::string message;
  int childRow;
  std::string field;
};

// A box shown while the check runs (by whoever listens to it) reaches the
// program's back end, and nothing of the rules does.
TEST(RegisterCheck, ReportsWhereAndLeavesTheMessageBoxesAlone) {
  // The clock is fixed so every run sees the same today; the 0.5 puts it half a day in.
  clock::SetFixed(D(16, 3, 2009) + 0.5);
  TempDir dir;
  const std::string p1 = dir.File("a.001"), p31 = dir.File("a.031");
  WriteRegister(p1, RegisterKind::Coupon1,
                {Recipient(1, "Иванова",
                           [](TDataSet& t) {
                             DayF(t, "DREG", D(1, 12, 2006));
                             IntF(t, "QTW2", 30);
                           }),
                 Recipient(2, "Петрова",
                           [](TDataSet& t) {  // observed for four weeks
                             // DREG 1 February to DCERTIF 1 March 2007 is 28 days, four weeks,
                             // under the 12 required, so the coupon is unpayable rather than
                             // wrong.
                             DayF(t, "DREG", D(1, 2, 2007));
                             IntF(t, "QTW2", 30);
                           }),
                 Recipient(3, "", [](TDataSet& t) {
                   DayF(t, "DREG", D(1, 12, 2006));
                   IntF(t, "QTW2", 30);
                 })});
  // Both children have a last name and birth date, but only the first has a first name, so the
  // error lands on child row 2, field FNAME.
  WriteRegister(p31, RegisterKind::Coupon31, {Recipient(4, "Орлова", [](TDataSet& t) {
                  IntF(t, "CQNT", 2);
                  for (int i : {1, 2}) {
                    SetF(t, ChildField("LNAME", i), "Орлов");
                    DayF(t, ChildField("BDATE", i), D(10, 2, 2008));
                  }
                  SetF(t, ChildField("FNAME", 1), "Илья");
                })});

  // The scripted backend records each box's text; the previous backend is saved here and put back
  // below so later tests see it.
  auto boxes = std::make_shared<ScriptedMessages>(false);
  const auto previous = SetMessageBackend(boxes);
  std::vector<Seen> seen;
  const auto each = [&](const CouponCheck& c) {
    // The check leaves the installed backend in place while the callback runs.
    EXPECT_EQ(&CurrentMessageBackend(), boxes.get());
    InfoBox("талон " + c.key);
    seen.push_back({c.outcome, c.message, c.childRow, c.field});
  };
  // True even though three coupons fail: the failures reach the callback, not the return value.
  EXPECT_TRUE(CheckRegister(p1, each));
  EXPECT_TRUE(CheckRegister(p31, each));
  SetMessageBackend(previous);
  clock::Reset();

  // Only the callback's boxes are recorded; the rules' messages arrive as the check's message,
  // never as a box.
  EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{"талон В 0000001", "талон В 0000002", "талон В 0000003",
                                                      "талон В 0000004"}));
  ASSERT_EQ(seen.size(), 4u);
  // DREG 1 December 2006 gives 12 whole weeks to 1 March 2007, enough to pay.
  EXPECT_EQ(seen[0].outcome, CouponCheck::Ok);
  EXPECT_EQ(seen[1].outcome, CouponCheck::Unpayable);
  EXPECT_EQ(seen[1].message, "Период наблюдения меньше 12 недель.");
  EXPECT_EQ(seen[2].outcome, CouponCheck::Error);
  EXPECT_EQ(seen[2].message, "Не указана фамилия.");
  EXPECT_EQ(seen[2].childRow, 0);
  EXPECT_EQ(seen[2].field, "LNAME");
  EXPECT_EQ(seen[3].outcome, CouponCheck::Error);
  EXPECT_EQ(seen[3].message, "Не указано имя ребенка.");
  EXPECT_EQ(seen[3].childRow, 2);
  EXPECT_EQ(seen[3].field, "FNAME");
}

// Every coupon is checked on its own: the child rows, the written values
// and the calculated fields of one coupon never reach the next.
TEST(RegisterCheck, EachCouponStartsAfresh) {
  clock::SetFixed(D(16, 3, 2009) + 0.5);
  TempDir dir;
  const std::string p1 = dir.File("b.001"), p31 = dir.File("b.031");
  // The weeks at registration (a calculated field) read 60 on the first
  // coupon and 30 on the second.
  WriteRegister(p1, RegisterKind::Coupon1,
                {Recipient(1, "Иванова",
                           [](TDataSet& t) {
                             // DREG equals DCERTIF, so the weeks at registration stay at QTW2, 60,
                             // past the 49 allowed.
                             DayF(t, "DREG", D(1, 3, 2007));
                             IntF(t, "QTW2", 60);
                           }),
                 Recipient(2, "Петрова", [](TDataSet& t) {
                   DayF(t, "DREG", D(1, 12, 2006));
                   IntF(t, "QTW2", 43);
                 })});
  const auto child = [](TDataSet& t, int i, const std::string& fname) {
    SetF(t, ChildField("LNAME", i), "Орлов");
    SetF(t, ChildField("FNAME", i), fname);
    DayF(t, ChildField("BDATE", i), D(10, 2, 2008));
  };
  WriteRegister(p31, RegisterKind::Coupon31,
                {Recipient(4, "Орлова",
                           [&](TDataSet& t) {  // the second child has no name
                             IntF(t, "CQNT", 2);
                             child(t, 1, "Илья");
                             child(t, 2, "");
                           }),
                 Recipient(5, "Белова",
                           [&](TDataSet& t) {  // one child; a second left in its slot
                             IntF(t, "CQNT", 1);
                             child(t, 1, "Олег");
                             child(t, 2, "");
                           }),
                 Recipient(6, "Котова", [&](TDataSet& t) {  // none counted
                   IntF(t, "CQNT", 0);
                   child(t, 1, "Иван");
                 })});
  std::vector<Seen> seen;
  std::vector<long long> sums;
  const auto each = [&](const CouponCheck& c) {
    seen.push_back({c.outcome, c.message, c.childRow, c.field});
    sums.push_back(c.sum);
  };
  EXPECT_TRUE(CheckRegister(p1, each));
  EXPECT_TRUE(CheckRegister(p31, each));
  clock::Reset();

  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].outcome, CouponCheck::Error);
  EXPECT_EQ(seen[0].message, "Срок беременности на дату постановки на учет превышает 49 недель.");
  // Passing right after Ivanova's error shows her written values and calculated weeks did not
  // carry over; 3000 is coupon 1's sum for CHK 1 and a 2007 certificate.
  EXPECT_EQ(seen[1].outcome, CouponCheck::Ok) << seen[1].message;
  EXPECT_EQ(sums[1], 3000);
  EXPECT_EQ(seen[2].outcome, CouponCheck::Error);
  EXPECT_EQ(seen[2].message, "Не указано имя ребенка.");
  EXPECT_EQ(seen[2].childRow, 2);
  // Passing after Orlova's error on child row 2 shows her child rows were dropped; 1000 is one
  // counted child.
  EXPECT_EQ(seen[3].outcome, CouponCheck::Ok) << seen[3].message;
  EXPECT_EQ(sums[3], 1000);
  EXPECT_EQ(seen[4].outcome, CouponCheck::Error);
  EXPECT_EQ(seen[4].message, "Нет сведений о детях.");
}

}  // namespace
