// The child lists of coupon 2 and coupon 3 without windows: the row checks,
// the payment questions, packing into the numbered fields and the steps
// before a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "core/dates.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/text.h"
#include "registers/child_list.h"
#include "registers/coupon2.h"
#include "registers/coupon3.h"
#include "registers/coupon_table.h"
#include "registers/layouts.h"
#include "storage/smTable.h"
#include "support/field_decls.h"

using namespace tilorm;

namespace {

// Same d.m.y helper: day, month, year handed to EncodeDate in year, month, day order.
int D(int d, int m, int y) { return EncodeDate(y, m, d); }

// Clock fixed at 15.03.2009, which is "today" in the range and end-date checks below; messages are
// scripted and the former backend comes back in TearDown.
class ChildRules : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::SetFixed(D(15, 3, 2009) + 0.5);
    msgs = std::make_shared<ScriptedMessages>(true);
    old = SetMessageBackend(msgs);
  }
  void TearDown() override {
    SetMessageBackend(old);
    clock::Reset();
  }
  // Appends a row through the list as the grid does; the message of a
  // refused post, "" when it was taken.
  std::string AddRow(TChildList& list, const std::function<void(TDataSet&)>& fill) {
    // Clearing the log first makes both LastText and the silence test below refer to this post
    // alone.
    msgs->Clear();
    try {
      list.mtChild.Append();
      fill(list.mtChild);
      list.mtChild.Post();
    } catch (const EAbort&) {
      // "<silent>" marks a refusal that logged nothing, such as a seventh newborn.
      return msgs->Log().empty() ? "<silent>" : msgs->LastText();
    }
    return "";
  }
  std::shared_ptr<ScriptedMessages> msgs;
  std::shared_ptr<MessageBackend> old;
};

// Values go in through SetText, as typed text, so a masked blank weight such as " .   " is parsed
// the way the grid would parse it.
void Newborn(TDataSet& ds, const char* sex, const char* weight, const char* growth, const char* diag = "") {
  ds.FieldByName("SEX").SetText(sex);
  ds.FieldByName("WEIGHT").SetText(weight);
  ds.FieldByName("GROWTH").SetText(growth);
  ds.FieldByName("DIAG").SetText(diag);
}

// The first failing check decides the message; the weight in grams to growth in centimetres ratio
// fails above 200: 2500/12 is about 208 and fails, 2500/13 about 192 passes, 2400/12 is exactly
// 200 and passes, 9999/99 about 101 passes.
TEST_F(ChildRules, NewbornRowChecksInOrder) {
  struct Case {
    const char *sex, *weight, *growth, *message;
  };
  const Case cases[] = {
      {"", "3.450", "52", "Не указан пол новорожденного."},
      {"Ж", "0.000", "52", "Не указан вес новорожденного."},
      {"Ж", " .   ", "52", "Не указан вес новорожденного."},
      {"Ж", "9.999", "99", ""},
      {"М", "3.200", "9", "Не верно указан рост новорожденного."},
      {"М", "3.200", "", "Не верно указан рост новорожденного."},
      {"М", "3.200", "10", "Не верное соотношение веса\\роста новорожденного."},
      {"М", "2.500", "12", "Не верное соотношение веса\\роста новорожденного."},  // 208 g/cm
      {"М", "2.500", "13", ""},                                                   // 192 g/cm
      {"М", "2.400", "12", ""},                                                   // exactly 200
  };
  for (const Case& c : cases) {
    // A fresh list for each case, so rows of earlier cases do not count.
    TChildList list(ChildRulesOf(RegisterKind::Coupon2));
    EXPECT_EQ(AddRow(list, [&](TDataSet& ds) { Newborn(ds, c.sex, c.weight, c.growth); }), c.message)
        << c.sex << " " << c.weight << " " << c.growth;
    // Only a case that expects a message is checked for the row left in insert state.
    if (*c.message) {
      EXPECT_EQ(list.mtChild.State(), TDataSetState::dsInsert) << "a refused row stays in editing";
    }
  }
}

// A new row starts as "М"; a seventh newborn is dropped without a message, and the list returns to
// browse instead of holding the row in insert.
TEST_F(ChildRules, NewRowStartsMaleAndTheSeventhIsRefusedSilently) {
  TChildList list(ChildRulesOf(RegisterKind::Coupon2));
  list.mtChild.Append();
  EXPECT_EQ(list.mtChild.FieldByName("SEX").AsString(), "М");
  // The default row is dropped so it does not count toward the six.
  list.mtChild.Cancel();
  for (int i = 0; i < 6; ++i)
    ASSERT_EQ(AddRow(list, [](TDataSet& ds) { Newborn(ds, "Ж", "3.100", "50"); }), "");
  EXPECT_EQ(AddRow(list, [](TDataSet& ds) { Newborn(ds, "Ж", "3.100", "50"); }), "<silent>");
  EXPECT_EQ(list.RowCount(), 6);
  EXPECT_EQ(list.mtChild.State(), TDataSetState::dsBrowse);
}

// Slots 1..n get the rows and the rest are emptied; CQNT is the row count, and in these cases CHK
// is 0 when the mother has a diagnosis or every newborn has one, else 1.
TEST_F(ChildRules, Coupon2StoreFillsSlotsClearsTheRestAndSetsChk) {
  struct Case {
    const char* mother;
    std::vector<const char*> diags;
    long long chk;
  };
  const Case cases[] = {
      {"", {""}, 1},           {"O80.0", {"", ""}, 0},  // the mother died
      {"", {"P20", ""}, 1},                             // twins, one lives
      {"", {"P20", "P21"}, 0},                          // no newborn lives
      {"", {"", "", ""}, 1},
  };
  for (const Case& c : cases) {
    TChildList list(ChildRulesOf(RegisterKind::Coupon2));
    MapRecord coupon;
    coupon.SetText("DIAG", c.mother);
    // Leftovers of an earlier save in every slot.
    for (int i = 1; i <= 6; ++i) {
      coupon.SetText(ChildField("SEX", i), "М");
      coupon.SetFloat(ChildField("WEIGHT", i), 1.5);
      coupon.SetInt(ChildField("GROWTH", i), 40);
      coupon.SetText(ChildField("DIAG", i), "X");
    }
    for (const char* d : c.diags)
      ASSERT_EQ(AddRow(list, [&](TDataSet& ds) { Newborn(ds, "Ж", "3.450", "52", d); }), "");
    // True says the coupon is in editing; false is refused, as the next test shows.
    list.StoreChildren(coupon, true);
    const int n = static_cast<int>(c.diags.size());
    EXPECT_EQ(coupon.Int("CQNT"), n);
    EXPECT_EQ(coupon.Int("CHK"), c.chk) << c.mother << " " << n;
    for (int i = 1; i <= 6; ++i) {
      const bool stored = i <= n;
      EXPECT_EQ(coupon.Text(ChildField("SEX", i)), stored ? "Ж" : "");
      EXPECT_DOUBLE_EQ(coupon.Float(ChildField("WEIGHT", i)), stored ? 3.45 : 0);
      EXPECT_EQ(coupon.Int(ChildField("GROWTH", i)), stored ? 52 : 0);
      EXPECT_EQ(coupon.Text(ChildField("DIAG", i)), stored ? c.diags[i - 1] : "");
    }
    // Storing clears the modified flag.
    EXPECT_FALSE(list.ChildrenModified());
  }
}

// A coupon not in editing raises Exception; an empty list raises EAbort with a message that says
// newborns for coupon 2 and children for coupon 3-1.
TEST_F(ChildRules, StoreRefusesAnEmptyListAndACouponNotBeingEdited) {
  TChildList list(ChildRulesOf(RegisterKind::Coupon2));
  MapRecord coupon;
  EXPECT_THROW(list.StoreChildren(coupon, false), Exception);
  msgs->Clear();
  EXPECT_THROW(list.StoreChildren(coupon, true), EAbort);
  EXPECT_EQ(msgs->LastText(), "Нет сведений о новорожденных.");
  TChildList kids(ChildRulesOf(RegisterKind::Coupon31));
  msgs->Clear();
  EXPECT_THROW(kids.StoreChildren(coupon, true), EAbort);
  EXPECT_EQ(msgs->LastText(), "Нет сведений о детях.");
}

// CQNT says 9, but only the six slots are read; loading fires no OnStartChange and leaves the list
// unmodified, while the first Edit afterwards fires it once.
TEST_F(ChildRules, LoadTakesAtMostSixRowsAndClearsTheFlag) {
  MapRecord coupon;
  coupon.SetInt("CQNT", 9);
  for (int i = 1; i <= 6; ++i) {
    coupon.SetText(ChildField("SEX", i), i % 2 ? "М" : "Ж");
    // Slot 2 holds "Ж", weight 3.2 and growth 52, which are read back below.
    coupon.SetFloat(ChildField("WEIGHT", i), 3 + i / 10.0);
    coupon.SetInt(ChildField("GROWTH", i), 50 + i);
  }
  TChildList list(ChildRulesOf(RegisterKind::Coupon2));
  int starts = 0;
  list.OnStartChange = [&] { ++starts; };
  list.LoadChildren(coupon);
  EXPECT_EQ(list.RowCount(), 6);
  EXPECT_EQ(starts, 0) << "loading is no change of the list";
  EXPECT_FALSE(list.ChildrenModified());
  // RecNo 2 is the row loaded from slot 2.
  list.mtChild.SetRecNo(2);
  EXPECT_EQ(list.mtChild.FieldByName("SEX").AsString(), "Ж");
  EXPECT_EQ(list.mtChild.FieldByName("GROWTH").AsInteger(), 52);
  list.mtChild.Edit();
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(list.ChildrenModified());
  list.mtChild.Cancel();
  list.mtChild.Edit();
  // The flag stays set after the Cancel, so the second Edit counts as the same change and does not
  // fire OnStartChange again.
  EXPECT_EQ(starts, 1) << "the coupon is put into editing once per change of the list";
  list.mtChild.Cancel();
  MapRecord none;
  // Loading a record with no children empties the list and clears the flag.
  list.LoadChildren(none);
  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_FALSE(list.ChildrenModified());
}

// Each delete lowers BQNT by one but never below zero: 2 becomes 1 and 0 stays 0.
TEST_F(ChildRules, DeleteLowersBqntDownToZero) {
  for (long long bqnt : {2LL, 0LL}) {
    TChildList list(ChildRulesOf(RegisterKind::Coupon2));
    MapRecord coupon;
    coupon.SetInt("BQNT", bqnt);
    ASSERT_EQ(AddRow(list, [](TDataSet& ds) { Newborn(ds, "Ж", "3.450", "52"); }), "");
    ASSERT_EQ(AddRow(list, [](TDataSet& ds) { Newborn(ds, "М", "3.450", "52"); }), "");
    list.DeleteCurrentRow(coupon);
    EXPECT_EQ(list.RowCount(), 1);
    EXPECT_EQ(coupon.Int("BQNT"), bqnt > 0 ? bqnt - 1 : 0);
    EXPECT_TRUE(list.ChildrenModified());
  }
}

// Delivery must fall between 01.01.2006 and today, both ends included; an accepted check raises
// BQNT to the two rows when it is lower (1 to 2) and keeps a higher one (3), while a refused check
// leaves BQNT as it was.
TEST_F(ChildRules, Coupon2BeforeSaveDeliveryRangeAndBqnt) {
  struct Case {
    int dreg;
    long long bqnt;
    const char* message;
    long long bqntAfter;
  };
  const Case cases[] = {
      {D(15, 3, 2009), 1, "", 2},  // today passes; BQNT raised to the two rows
      {D(15, 3, 2009), 3, "", 3},
      {D(16, 3, 2009), 3, "Дата родов должна быть в промежутке 01.01.2006 - 15.03.2009.", 3},
      {D(31, 12, 2005), 3, "Дата родов должна быть в промежутке 01.01.2006 - 15.03.2009.", 3},
  };
  for (const Case& c : cases) {
    TChildList list(ChildRulesOf(RegisterKind::Coupon2));
    for (int i = 0; i < 2; ++i)
      ASSERT_EQ(AddRow(list, [](TDataSet& ds) { Newborn(ds, "Ж", "3.450", "52"); }), "");
    MapRecord coupon;
    coupon.SetDate("DREG", c.dreg);
    coupon.SetInt("BQNT", c.bqnt);
    msgs->Clear();
    std::string shown;
    try {
      CheckCoupon2(coupon, list, true, MessageRules());
    } catch (const EAbort&) {
      // The message shown just before the abort is the one compared.
      shown = msgs->LastText();
    }
    EXPECT_EQ(shown, c.message);
    EXPECT_EQ(coupon.Int("BQNT"), c.bqntAfter);
  }
}

TEST_F(ChildRules, Coupon2AmountByYearOfDelivery) {
  MapRecord r;
  r.SetInt("CHK", 1);
  r.SetDate("DREG", D(31, 12, 2006));
  EXPECT_EQ(CalcSum(RegisterKind::Coupon2, r), 5000);
  r.SetDate("DREG", D(1, 1, 2007));
  EXPECT_EQ(CalcSum(RegisterKind::Coupon2, r), 6000);
  r.SetInt("CHK", 0);
  EXPECT_EQ(CalcSum(RegisterKind::Coupon2, r), 0);
}

// ---------------------------------------------------------------- coupon 3

struct ChildDates {
  // 0 leaves the date unset, for the row checks to fill or to refuse.
  int birth = 0, registered = 0, begin = 0, end = 0;
};

// Names and the policy go in lower case; the store below is expected to give "Сидорова" and "AB12"
// for such input.
void Child(TDataSet& ds, const ChildDates& d, const char* lname = "петров", const char* fname = "иван") {
  ds.FieldByName("LNAME").SetText(lname);
  ds.FieldByName("FNAME").SetText(fname);
  auto set = [&](const char* f, int day) {
    // Only positive days are written, so a 0 stays null.
    if (day > 0) ds.FieldByName(f).SetValue(FieldValue(day));
  };
  set("BDATE", d.birth);
  set("DATEPOBS", d.registered);
  set("DATEBOBS", d.begin);
  set("DATEEOBS", d.end);
  ds.FieldByName("SPOLICY").SetText("ab12");
}

struct RowOutcome {
  std::string error;                   // the box of a hard failure
  std::vector<std::string> questions;  // payment questions, in order
  ChildDates filled;
  // -1 until Run reads CHK from the coupon.
  long long chk = -1;
};

// Run posts one coupon-3 row into a fresh list tied to a blank coupon, with answer as the scripted
// reply to each question, then sorts the log into questions and a hard failure and reads back the
// row's dates and the coupon's CHK.
class Coupon3Rows : public ChildRules {
 protected:
  RowOutcome Run(int code, const ChildDates& d, bool answer = true) {
    ChildListRules rules = ChildRulesOf(code == 31 ? RegisterKind::Coupon31 : RegisterKind::Coupon32);
    TChildList list(rules);
    // The rules get the register code from this callback, which decides between the 3-1 and 3-2
    // checks.
    list.RegisterCode = [code] { return code; };
    MapRecord coupon;
    // The row checks write CHK into this coupon.
    list.SetCoupon(&coupon);
    msgs->Clear();
    // Every question in this run gets the same reply.
    msgs->SetDefaultAnswer(answer);
    RowOutcome out;
    try {
      list.mtChild.Append();
      Child(list.mtChild, d);
      list.mtChild.Post();
    } catch (const EAbort&) {
    }
    for (const auto& e : msgs->Log()) {
      if (e.kind == MessageKind::Question) {
        EXPECT_EQ(e.caption, "Талон не подлежит оплате.");
        // Only the text up to the first CRLF is kept, which drops the "Сохранить изменения?" line
        // shown in a later test.
        out.questions.push_back(e.text.substr(0, e.text.find("\r\n")));
      } else {
        // A later failure overwrites an earlier one, so the last is what is kept.
        out.error = e.text;
      }
    }
    auto day = [&](const char* f) {
      FieldValue v = list.mtChild.FieldByName(f).Value();
      // A null date reads as 0, matching ChildDates.
      return v.IsNull() ? 0 : static_cast<int>(v.ToInt64());
    };
    out.filled = {day("BDATE"), day("DATEPOBS"), day("DATEBOBS"), day("DATEEOBS")};
    out.chk = coupon.Int("CHK");
    return out;
  }
};

// The checks run in order and the first failure is reported: birth before 01.01.2007, or none, is
// refused; registration more than three months after birth fails (10.02 to 11.05.2008), though not
// for a child born in 2007; for 3-2 the beginning must be at least six months after birth
// (09.07.2008 is too early for 10.02.2008); the end may not be after today, and a 3-2 child born
// 01.10.2008 fails there because its filled end falls after 15.03.2009.
TEST_F(Coupon3Rows, HardFailuresInOrder) {
  struct Case {
    int code;
    ChildDates d;
    const char* message;
  };
  const Case cases[] = {
      {31, {D(31, 12, 2006), 0, 0, 0}, "Дата рождения ребенка меньше 01.01.2007."},
      {31, {0, 0, 0, 0}, "Дата рождения ребенка меньше 01.01.2007."},
      {31, {D(10, 2, 2008), D(9, 2, 2008), 0, 0}, "Дата постановки на учет раньше даты рождения."},
      {31,
       {D(10, 2, 2008), D(11, 5, 2008), 0, 0},
       "Возраст ребенка на момент постановки на учет больше 3-х месяцев."},
      {31, {D(10, 2, 2008), D(10, 5, 2008), 0, 0}, ""},
      {31, {D(10, 2, 2007), D(11, 6, 2007), 0, 0}, ""},  // born in 2007: no age check
      {31,
       {D(10, 2, 2008), D(12, 2, 2008), D(11, 2, 2008), 0},
       "Начало периода наблюдения раньше даты постановки на учет."},
      {32,
       {D(10, 2, 2008), 0, D(9, 7, 2008), 0},
       "Для талона 3-2 начало периода наблюдения\r\nраньше 6-ти месяцев со дня рождения ребенка."},
      {32,
       {D(10, 2, 2008), D(10, 9, 2008), D(10, 8, 2008), 0},
       "Начало периода наблюдения раньше даты постановки на учет."},
      {31, {D(10, 2, 2008), 0, D(10, 3, 2008), D(9, 3, 2008)}, "Окончание периода наблюдения раньше начала."},
      {31, {D(10, 2, 2008), 0, 0, D(16, 3, 2009)}, "Окончание периода наблюдения больше текущей даты."},
      {32, {D(1, 10, 2008), 0, 0, 0}, "Окончание периода наблюдения больше текущей даты."},
  };
  for (const Case& c : cases) {
    RowOutcome o = Run(c.code, c.d);
    EXPECT_EQ(o.error, c.message) << c.code << " " << FormatDMY(c.d.birth);
  }
}

// Empty dates are filled: registration from birth, a 3-1 beginning from registration, a 3-2
// beginning six months after birth, and the end six months after the beginning, clamped to the
// month's end: 31.08.2007 gives 29.02.2008, and that in turn gives 29.08.2008, not the 31st.
TEST_F(Coupon3Rows, EmptyDatesAreFilledWithMonthEndClamping) {
  RowOutcome a = Run(31, {D(15, 1, 2007), 0, 0, 0});
  EXPECT_EQ(a.error, "");
  EXPECT_EQ(a.filled.registered, D(15, 1, 2007));
  EXPECT_EQ(a.filled.begin, D(15, 1, 2007));
  EXPECT_EQ(a.filled.end, D(15, 7, 2007));
  EXPECT_EQ(a.chk, 1);
  RowOutcome b = Run(32, {D(31, 8, 2007), 0, 0, 0});
  EXPECT_EQ(b.error, "");
  EXPECT_EQ(b.filled.registered, D(31, 8, 2007));
  EXPECT_EQ(b.filled.begin, D(29, 2, 2008));
  EXPECT_EQ(b.filled.end, D(29, 8, 2008));
}

TEST_F(Coupon3Rows, PaymentQuestions) {
  struct Case {
    int code;
    ChildDates d;
    std::vector<std::string> questions;
  };
  const Case cases[] = {
      {31, {D(10, 2, 2008), 0, 0, D(9, 7, 2008)}, {"Период наблюдения меньше 6-ти месяцев."}},
      {31, {D(10, 2, 2008), 0, 0, D(10, 8, 2008)}, {}},
      // Starts late, ends after the first birthday and lasts under 6 months.
      {31,
       {D(10, 2, 2008), D(10, 5, 2008), D(1, 12, 2008), D(11, 2, 2009)},
       {"Период наблюдения меньше 6-ти месяцев.",
        "Период наблюдения заканчивается после исполнения ребенку 1 года."}},
      {31, {D(10, 2, 2008), 0, D(10, 8, 2008), D(10, 2, 2009)}, {}},  // ends on the birthday
      {32,
       {D(10, 2, 2008), 0, D(11, 2, 2009), D(11, 3, 2009)},
       {"Период наблюдения меньше 6-ти месяцев.",
        "Период наблюдения начался после исполнения ребенку 1 года."}},
      {32, {D(10, 2, 2008), 0, D(10, 2, 2009), D(14, 3, 2009)}, {"Период наблюдения меньше 6-ти месяцев."}},
  };
  for (const Case& c : cases) {
    RowOutcome o = Run(c.code, c.d);
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.questions, c.questions) << c.code << " " << FormatDMY(c.d.end);
    EXPECT_EQ(o.chk, c.questions.empty() ? 1 : 0);
  }
  // No to the first question stops the row there.
  RowOutcome no = Run(31, {D(10, 2, 2008), D(10, 5, 2008), D(1, 12, 2008), D(11, 2, 2009)}, false);
  EXPECT_EQ(no.questions.size(), 1u);
}

// The save rechecks every row, asks the first row's question again, sets CHK to 0 and stores both
// rows; with CHK 0 the amount is 0.
TEST_F(ChildRules, Coupon3StoreRechecksEveryRowAndCountsAllRows) {
  TChildList list(ChildRulesOf(RegisterKind::Coupon31));
  list.RegisterCode = [] { return 31; };
  MapRecord coupon;
  list.SetCoupon(&coupon);
  // The first child's period is short (answered Yes), the second's is not.
  ASSERT_EQ(AddRow(list, [](TDataSet& ds) { Child(ds, {D(10, 2, 2008), 0, 0, D(9, 7, 2008)}); }), "");
  EXPECT_EQ(msgs->LastText(), "Период наблюдения меньше 6-ти месяцев.\r\nСохранить изменения?");
  ASSERT_EQ(AddRow(list, [](TDataSet& ds) { Child(ds, {D(10, 2, 2008), 0, 0, 0}, "сидорова", "анна"); }), "");
  // The second row asks nothing and puts CHK back to 1, so until the save CHK follows the last row
  // entered.
  EXPECT_EQ(coupon.Int("CHK"), 1) << "entering a row sets CHK anew";
  int rechecks = 0;
  list.OnRecheckRow = [&] { ++rechecks; };
  msgs->Clear();
  CheckCoupon3(coupon, list, true, MessageRules());
  EXPECT_EQ(rechecks, 2);
  EXPECT_EQ(msgs->Log().size(), 1u) << "the question comes up again during the save";
  EXPECT_EQ(coupon.Int("CHK"), 0);
  EXPECT_EQ(coupon.Int("CQNT"), 2);
  EXPECT_EQ(coupon.Text("LNAME2"), "Сидорова");
  EXPECT_EQ(coupon.Text("SPOLICY1"), "AB12");
  // The second child's empty end was filled six months after 10.02.2008.
  EXPECT_EQ(coupon.Date("DATEEOBS2"), D(10, 8, 2008));
  // Slot 3 was never stored to and reads 0.
  EXPECT_EQ(coupon.Date("BDATE3"), 0);
  EXPECT_EQ(CalcSum(RegisterKind::Coupon31, coupon), 0);
}

// Codes and policy numbers lose the blanks around them when the list is
// stored into the coupon; names keep what the row holds.
TEST_F(ChildRules, StoreTrimsCodesAndPoliciesNotNames) {
  struct Case {
    RegisterKind kind;
    const char* field;
    const char* entered;
    const char* stored;
  };
  const Case cases[] = {
      {RegisterKind::Coupon2, "DIAG", " P20 ", "P20"},
      {RegisterKind::Coupon31, "SPOLICY", "  AB12", "AB12"},
      {RegisterKind::Coupon32, "NPOLICY", " 770012 ", "770012"},
      {RegisterKind::Coupon31, "LNAME", " Сидорова", " Сидорова"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    TChildList list(ChildRulesOf(c.kind));
    // Coupon 2 reports code 2; both coupon-3 kinds report 31 here.
    list.RegisterCode = [&] { return c.kind == RegisterKind::Coupon2 ? 2 : 31; };
    MapRecord coupon;
    list.SetCoupon(&coupon);
    msgs->SetDefaultAnswer(true);
    ASSERT_EQ(AddRow(list,
                     [&](TDataSet& ds) {
                       if (c.kind == RegisterKind::Coupon2)
                         Newborn(ds, "Ж", "3.450", "52");
                       else
                         Child(ds, {D(10, 2, 2008), 0, D(10, 2, 2008), D(10, 9, 2008)});
                       ds.FieldByName(c.field).SetAsString(c.entered);
                     }),
              "");
    // The row still holds the blanks; only storing trims them.
    ASSERT_EQ(list.mtChild.FieldByName(c.field).AsString(), c.entered);
    list.StoreChildren(coupon, true);
    EXPECT_EQ(coupon.Text(ChildField(c.field, 1)), c.stored);
  }
}

// The payment questions name the row they are about, as it is entered and
// as the list is stored, and the field to look at.
TEST_F(ChildRules, Coupon3QuestionsNameTheirRowAndField) {
  // A report that records each failure and each question and answers every question yes; with it
  // set, nothing reaches the message backend.
  struct Asked : RuleReport {
    std::vector<std::string> seen;
    void Failed(const RuleFinding& f) override { seen.push_back("failed " + f.reason); }
    bool SaveUnpayable(const RuleFinding& f) override {
      // Each entry names the row number, the field and the reason.
      seen.push_back(std::to_string(f.childRow) + " " + f.field + " " + f.reason);
      return true;
    }
  } report;
  TChildList list(ChildRulesOf(RegisterKind::Coupon31));
  list.RegisterCode = [] { return 31; };
  list.SetReport(&report);
  MapRecord coupon;
  list.SetCoupon(&coupon);
  const std::string kShort = "DATEEOBS Период наблюдения меньше 6-ти месяцев.";
  // The first row's filled period is exactly six months, so it asks nothing; the second row's
  // short period is reported as row 2.
  ASSERT_EQ(AddRow(list, [](TDataSet& ds) { Child(ds, {D(10, 2, 2008), 0, 0, 0}); }), "");
  ASSERT_EQ(AddRow(list, [](TDataSet& ds) { Child(ds, {D(10, 2, 2008), 0, 0, D(9, 7, 2008)}); }), "");
  // Inserted before the second row: it becomes the second, the short one the third.
  list.mtChild.Insert();
  Child(list.mtChild, {D(10, 2, 2008), D(10, 5, 2008), D(1, 12, 2008), D(11, 2, 2009)});
  list.mtChild.Post();
  EXPECT_EQ(report.seen, (std::vector<std::string>{
                             "2 " + kShort, "2 " + kShort,
                             "2 DATEEOBS Период наблюдения заканчивается после исполнения ребенку 1 года."}));
  report.seen.clear();
  CheckCoupon3(coupon, list, true, MessageRules());
  EXPECT_EQ(report.seen,
            (std::vector<std::string>{
                "2 " + kShort, "2 DATEEOBS Период наблюдения заканчивается после исполнения ребенку 1 года.",
                "3 " + kShort}));
  EXPECT_TRUE(msgs->Log().empty()) << "nothing goes past the report";
}

// Seven rows are counted in CQNT and paid (7000) though only six slots hold them; reloading gives
// six rows, three more make nine, and a tenth is refused with a message naming the limit of 9.
TEST_F(ChildRules, Coupon3SevenRowsStoreSixCountSevenTenthRefused) {
  TChildList list(ChildRulesOf(RegisterKind::Coupon31));
  list.RegisterCode = [] { return 31; };
  MapRecord coupon;
  list.SetCoupon(&coupon);
  for (int i = 0; i < 7; ++i)
    ASSERT_EQ(AddRow(list, [](TDataSet& ds) { Child(ds, {D(10, 2, 2008), 0, 0, 0}); }), "");
  CheckCoupon3(coupon, list, true, MessageRules());
  EXPECT_EQ(coupon.Int("CQNT"), 7);
  EXPECT_EQ(coupon.Int("CHK"), 1);
  EXPECT_EQ(CalcSum(RegisterKind::Coupon31, coupon), 7000);
  EXPECT_EQ(coupon.Text("LNAME6"), "Петров");
  list.LoadChildren(coupon);
  EXPECT_EQ(list.RowCount(), 6);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(AddRow(list, [](TDataSet& ds) { Child(ds, {D(10, 2, 2008), 0, 0, 0}); }), "");
  EXPECT_EQ(list.RowCount(), 9);
  EXPECT_EQ(AddRow(list,
                   [](TDataSet& ds) {
                     Child(ds, {D(10, 2, 2008), 0, 0, 0});
                   }),
            "В талоне может быть не более 9 детей.");
  EXPECT_EQ(list.RowCount(), 9);
}

// Russian-layout letters become the Latin characters of the same keys, and Latin input is left as
// it is, lower case included.
TEST(LatinKeys, RussianLayoutGivesTheUsKeys) {
  EXPECT_EQ(LatinOfRussianKeys("Щ80ю0"), "O80.0");
  EXPECT_EQ(LatinOfRussianKeys("з20"), "P20");
  EXPECT_EQ(LatinOfRussianKeys("o80.1"), "O80.1");
  EXPECT_EQ(LatinOfRussianKeys("ёхъжэб"), "`[];',");
}

}  // namespace

// The rules name fields by literals and by names they build: each finds its
// own field, in any case, also when a built name's text reuses the place of
// the one before; a name of no field reads empty and takes nothing, and a
// field declared after the first look-up is found too.
TEST(DataSetRecordNames, EachNameFindsItsOwnField) {
  TmemDs ds;
  ds.AddFields({test::Fld("LNAME", TFieldType::ftString, 20), test::Fld("CQNT", TFieldType::ftInteger)});
  // The record is built before the data set opens.
  DataSetRecord rec(ds);
  ds.Open();
  ds.Append();
  rec.SetText("LNAME", "Иванова");
  rec.SetInt("cqnt", 3);
  // A write to a name of no field is dropped; reading it gives 0.
  rec.SetInt("NOSUCH", 5);
  EXPECT_EQ(rec.Text("lname"), "Иванова");
  EXPECT_EQ(rec.Int("CQNT"), 3);
  EXPECT_EQ(rec.Int("NOSUCH"), 0);
  EXPECT_EQ(rec.Find("NOSUCH"), nullptr);
  for (const char* n : {"LNAME", "CQNT", "LNAME"}) {
    const std::string name = n;  // built anew each time, likely at one place
    EXPECT_EQ(rec.Find(name), ds.FindField(n)) << n;
  }
  // A miss here must not be remembered: the same name is found once SUM has been declared.
  EXPECT_EQ(rec.Find("SUM"), nullptr);
  ds.Cancel();
  ds.Close();
  ds.AddFields({test::Fld("SUM", TFieldType::ftFloat)});
  EXPECT_EQ(rec.Find("SUM"), ds.FindField("SUM"));
  ASSERT_NE(rec.Find("SUM"), nullptr);
}

// The register check keeps the list's rows as plain records over the
// coupon's own slot fields. Loaded, a row deleted or not (the later ones
// move up), every row checked again and the list stored, the coupon must
// come out as the grid's list leaves it, and so must another record stored
// into.
TEST_F(ChildRules, PlainRowsStoreWhatTheGridStores) {
  // Every question asked during the rechecks is answered yes.
  msgs->SetDefaultAnswer(true);
  for (const RegisterKind kind : {RegisterKind::Coupon2, RegisterKind::Coupon31, RegisterKind::Coupon32}) {
    SCOPED_TRACE(InfoOf(kind).code);
    TmemDs ds;
    ds.AddFields(StoredFields(kind));
    ds.Open();
    ds.Append();
    ds.FieldByName("CQNT").SetAsInteger(4);
    // All kMaxChildren slots are filled while CQNT is 4, so slots 5 and 6 hold leftovers the store
    // must empty.
    for (int n = 1; n <= kMaxChildren; ++n) {
      const auto set = [&](const char* stem, const std::string& v) {
        ds.FieldByName(ChildField(stem, n)).SetAsString(v);
      };
      // Slots 5 and 6 hold what an earlier save left behind.
      if (kind == RegisterKind::Coupon2) {
        set("SEX", n % 2 ? "М" : "Ж");
        set("WEIGHT", std::to_string(2 + n) + ".250");
        set("GROWTH", std::to_string(45 + n));
        set("DIAG", n == 2 ? " p20 " : "");
      } else {
        set("LNAME", n == 3 ? " петров " : "Петров");
        set("FNAME", "Иван");
        // Births 11.02 to 16.02.2008; odd slots are registered on 20.02.2008 and slot 4 ends on
        // 01.10.2008, the rest being filled by the checks.
        ds.FieldByName(ChildField("BDATE", n)).SetAsInteger(D(10 + n, 2, 2008));
        // Empty dates are filled by the row checks; a short period is asked about.
        if (n % 2) ds.FieldByName(ChildField("DATEPOBS", n)).SetAsInteger(D(20, 2, 2008));
        if (n == 4) ds.FieldByName(ChildField("DATEEOBS", n)).SetAsInteger(D(1, 10, 2008));
        set("SPOLICY", n == 1 ? "  ab12 " : "cd");
        set("NPOLICY", n == 2 ? " 770012 " : "");
      }
    }
    ds.Post();
    ds.First();
    // The other record stored into: a blank coupon of the kind.
    TmemDs blank;
    blank.AddFields(StoredFields(kind));
    blank.Open();
    blank.Append();
    blank.Post();

    // The coupon's stored fields by their type, as the rules read them.
    const auto fields = [&](const CouponRecord& r) {
      std::vector<std::string> out;
      for (const FieldDecl& f : StoredFields(kind)) {
        std::string v = IsDateType(f.type)   ? std::to_string(r.Date(f.name))
                        : IsTextType(f.type) ? r.Text(f.name)
                                             : std::to_string(r.Float(f.name));
        out.push_back(f.name + "=" + v);
      }
      return out;
    };
    // Loads from ds; plain picks plain rows over the grid's list, intoAnother stores into the
    // blank coupon, and deleteFirst deletes the row current after loading, lowering BQNT on the
    // target.
    const auto run = [&](bool plain, bool intoAnother, bool deleteFirst) {
      TChildList list(ChildRulesOf(kind));
      list.RegisterCode = [&] { return InfoOf(kind).code; };
      if (plain) list.UsePlainRows();
      // Both records sit on the single row of their data set.
      SlotRecord coupon(ds), another(blank);
      SlotRecord& target = intoAnother ? another : coupon;
      list.SetCoupon(&target);
      list.LoadChildren(coupon);
      if (deleteFirst) list.DeleteCurrentRow(target);
      list.RecheckAsEntered();
      list.StoreChildren(target, true);
      EXPECT_EQ(list.RowCount(), deleteFirst ? 3 : 4);
      return fields(target);
    };
    for (const bool deleteFirst : {false, true}) {
      // Plain rows and the grid must give the same stored fields, into the same coupon and into
      // another alike.
      EXPECT_EQ(run(true, false, deleteFirst), run(false, false, deleteFirst)) << deleteFirst;
      EXPECT_EQ(run(true, true, deleteFirst), run(false, true, deleteFirst)) << deleteFirst;
    }
    const std::vector<std::string> grid = run(false, false, true);
    // The rows were rechecked and moved: the comparison has something to see.
    const std::string moved = kind == RegisterKind::Coupon2 ? "DIAG1=p20" : "NPOLICY1=770012";
    // Slot 2's value turns up trimmed in slot 1, showing the deleted first row moved the others up
    // and the store trimmed them.
    EXPECT_NE(std::find(grid.begin(), grid.end(), moved), grid.end());
  }
}
