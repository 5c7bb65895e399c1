// The other registers of a kind in a folder, on real files: what is read of
// them, what is kept between looks, and the question a save asks.
#include "registers/sibling_registers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/clock.h"
#include "core/dates.h"
#include "core/errors.h"
#include "registers/coupon_common.h"
#include "registers/layouts.h"
#include "registers/register_check.h"
#include "support/registers.h"
#include "support/scratch.h"

using namespace tilorm;
using namespace tilorm::test;

namespace {

// Builds one fill per number, all with the same surname, for `WriteRegister` and for appending.
// DREG and QTW2 are set only when the table has those fields, so the same fills serve register
// kinds whose layouts lack them. Number 5 comes back as the key "В 0000005" in the tests below.
std::vector<CouponFill> Coupons(std::initializer_list<int> numbers) {
  std::vector<CouponFill> out;
  for (int n : numbers)
    out.push_back(Recipient(n, "Иванова", [](TDataSet& t) {
      if (t.FindField("DREG")) DayF(t, "DREG", EncodeDate(2006, 12, 1));
      if (t.FindField("QTW2")) IntF(t, "QTW2", 30);
    }));
  return out;
}

// Marks the coupon at a physical record deleted, as a delete in the window does.
void DeleteRecord(const std::string& path, RegisterKind kind, int recNo) {
  OpenRegister r(path, kind);
  for (r.table.First(); !r.table.Eof(); r.table.Next())
    if (r.table.PhysRecNo() == recNo) {
      r.table.Delete();
      return;
    }
  FAIL() << "no record " << recNo;
}

// Turns each place into "file:recNo#row". recNo is the 0-based physical record number and row is
// the 1-based position among live coupons. For example, "dec.031:2#3" is physical record 2, the
// third live coupon.
std::vector<std::string> Described(const std::vector<RegisterPlace>& places) {
  std::vector<std::string> out;
  for (const auto& p : places)
    out.push_back(p.file + ":" + std::to_string(p.recNo) + "#" + std::to_string(p.row));
  return out;
}

class Siblings : public ::testing::Test {
 protected:
  // Every test sees the same day: midday, 12 March 2007. `TearDown` resets the clock so the fixed
  // time does not leak into other suites.
  void SetUp() override { clock::SetFixed(EncodeDate(2007, 3, 12) + 0.5); }
  void TearDown() override { clock::Reset(); }
  // Writes a fresh register of the given kind into the test's own temporary folder and returns its
  // full path.
  std::string Write(const std::string& name, RegisterKind kind, std::initializer_list<int> numbers) {
    const std::string path = dir_.File(name);
    WriteRegister(path, kind, Coupons(numbers));
    return path;
  }
  TempDir dir_;
};

// Records 0 to 3 hold 5, 6, 7 and 6. Deleting record 1 removes the first 6. The keys keep physical
// order, and the remaining duplicate 6 stays at record 3.
TEST_F(Siblings, KeysOfLiveCouponsInFileOrder) {
  const std::string p = Write("a.001", RegisterKind::Coupon1, {5, 6, 7, 6});
  DeleteRecord(p, RegisterKind::Coupon1, 1);
  const RegisterKeys k = ReadRegisterKeys(p);
  EXPECT_EQ(k.keys, (std::vector<std::string>{"В 0000005", "В 0000007", "В 0000006"}));
  EXPECT_EQ(k.recNos, (std::vector<int>{0, 2, 3}));
}

// The file extension decides the kind: .031 differs from .032 and from .001. A folder named like a
// register is neither read nor reported unreadable. Within dec.031, key 2 appears twice and gives
// two places.
TEST_F(Siblings, FindsOnlyOtherRegistersOfTheSameKind) {
  const std::string self = Write("nov.031", RegisterKind::Coupon31, {1, 2});
  Write("dec.031", RegisterKind::Coupon31, {9, 2, 2});
  Write("aug.031", RegisterKind::Coupon31, {3, 2});
  Write("oct.032", RegisterKind::Coupon32, {2});  // 3-2 is another kind
  Write("sep.001", RegisterKind::Coupon1, {2});
  std::filesystem::create_directory(dir_.File("sub.031"));  // a folder is no register

  SiblingRegisters s;
  s.SetRegister(self);
  s.Refresh();
  EXPECT_TRUE(s.Unreadables().empty());
  EXPECT_EQ(Described(s.Find("В 0000002")),
            (std::vector<std::string>{"aug.031:1#2", "dec.031:1#2", "dec.031:2#3"}));
  EXPECT_TRUE(s.Find("В 0000001").empty());  // only in the register itself
  // With one place the text uses the singular "реестре". With several it uses "реестрах" and joins
  // the places with ", ". Each "№ п/п" is the row among live coupons, not the physical record
  // number.
  EXPECT_EQ(PaidElsewhereText("В 0000003", s.Find("В 0000003")),
            "Талон по сертификату В 0000003 уже есть в реестре aug.031 (№ п/п 1).");
  EXPECT_EQ(
      PaidElsewhereText("В 0000002", s.Find("В 0000002")),
      "Талон по сертификату В 0000002 уже есть в реестрах aug.031 (№ п/п 2), dec.031 (№ п/п 2), dec.031 "
      "(№ п/п 3).");
}

// A hard link gives the same file a second name. Because Find returns nothing for key 1, the link
// is treated as the register itself and not as a sibling.
TEST_F(Siblings, TheRegisterUnderAnotherNameIsItself) {
  const std::string self = Write("nov.001", RegisterKind::Coupon1, {1});
  ASSERT_EQ(::link(self.c_str(), dir_.File("copy.001").c_str()), 0);
  SiblingRegisters s;
  s.SetRegister(self);
  s.Refresh();
  EXPECT_TRUE(s.Find("В 0000001").empty());
}

// `FilesRead` counts how many sibling files have been read so far. The first look reads dec and
// jan. A second look with nothing changed reads none.
TEST_F(Siblings, ReadsAgainOnlyWhatChanged) {
  const std::string self = Write("nov.001", RegisterKind::Coupon1, {1});
  const std::string dec = Write("dec.001", RegisterKind::Coupon1, {4});
  Write("jan.001", RegisterKind::Coupon1, {5});
  SiblingRegisters s;
  s.SetRegister(self);
  s.Refresh();
  EXPECT_EQ(s.FilesRead(), 2);
  s.Refresh();
  EXPECT_EQ(s.FilesRead(), 2);

  // A coupon added elsewhere is seen at the next look; the unchanged
  // register is not read again.
  {
    // The block closes the register before the next `Refresh`, so the appended coupon is on disk
    // when it is looked at.
    OpenRegister r(dec, RegisterKind::Coupon1);
    r.table.Append();
    Coupons({8}).front()(r.table);
    r.table.Post();
  }
  s.Refresh();
  EXPECT_EQ(s.FilesRead(), 3);
  EXPECT_EQ(Described(s.Find("В 0000008")), (std::vector<std::string>{"dec.001:1#2"}));

  // A register replaced by another file of the same name (a pack, a copy).
  std::filesystem::remove(dec);
  // Same name, new contents: the old key 8 must vanish and key 7 appear at record 0. Cached
  // results are therefore not kept by file name alone.
  Write("dec.001", RegisterKind::Coupon1, {7});
  s.Refresh();
  EXPECT_TRUE(s.Find("В 0000008").empty());
  EXPECT_EQ(Described(s.Find("В 0000007")), (std::vector<std::string>{"dec.001:0#1"}));

  std::filesystem::remove(dir_.File("jan.001"));
  s.Refresh();
  EXPECT_TRUE(s.Find("В 0000005").empty());
}

// bad.002 is long enough to hold a header but is not a register, while tiny.002 is too short. Both
// are reported by their bare file names through `OnUnreadable` and kept in `Unreadables`. The
// readable dec.002 is still searched.
TEST_F(Siblings, AnUnreadableSiblingIsSkippedAndNamed) {
  const std::string self = Write("nov.002", RegisterKind::Coupon2, {1});
  Write("dec.002", RegisterKind::Coupon2, {3});
  std::ofstream(dir_.File("bad.002")) << "not a register at all, just text long enough for a header";
  std::ofstream(dir_.File("tiny.002")) << "x";
  std::vector<std::string> told;
  SiblingRegisters s;
  s.OnUnreadable = [&](const std::vector<SiblingRegisters::Unreadable>& u) {
    for (const auto& x : u) told.push_back(x.file);
  };
  s.SetRegister(self);
  s.Refresh();
  EXPECT_EQ(told, (std::vector<std::string>{"bad.002", "tiny.002"}));
  EXPECT_EQ(s.Unreadables().size(), 2u);
  EXPECT_EQ(Described(s.Find("В 0000003")), (std::vector<std::string>{"dec.002:0#1"}));

  // A folder that cannot be listed leaves nothing found, and says so.
  s.SetRegister(dir_.File("gone/x.002"));
  told.clear();
  s.Refresh();
  EXPECT_TRUE(s.Find("В 0000003").empty());
  ASSERT_EQ(told.size(), 1u);
}

// The save asks once the checks pass; No keeps the coupon out of the file.
TEST_F(Siblings, ASaveAsksAboutACouponPaidElsewhere) {
  Write("oct.001", RegisterKind::Coupon1, {3, 1234});
  const std::string self = Write("nov.001", RegisterKind::Coupon1, {5});
  // `SaveAnyway` records each question as "field: reason" and answers with `again`. False turns
  // the save into `EAbort`, and true lets it through.
  struct Asking : RecordedFindings {
    std::vector<std::string> questions;
    bool again = false;
    bool SaveAnyway(const RuleFinding& f) override {
      questions.push_back(f.field + ": " + f.reason);
      return again;
    }
  } report;
  SiblingRegisters siblings;
  OpenRegister r(self, RegisterKind::Coupon1);
  r.coupons.SetReport(&report);
  r.coupons.SetSiblings(&siblings);

  r.table.Append();
  Coupons({1234}).front()(r.table);
  // The refusal leaves the record in edit mode and the file still holding only coupon 5. The user
  // can therefore answer again without retyping.
  EXPECT_THROW(r.table.Post(), EAbort);
  EXPECT_EQ(report.questions,
            (std::vector<std::string>{
                "NCERTIF: Талон по сертификату В 0001234 уже есть в реестре oct.001 (№ п/п 2)."}));
  EXPECT_TRUE(r.table.IsEditing());
  EXPECT_EQ(r.table.RecordCount(), 1);

  report.again = true;
  r.table.Post();
  EXPECT_EQ(report.questions.size(), 2u);
  EXPECT_EQ(r.table.RecordCount(), 2);

  // A coupon failing its checks is refused before anything is asked, and
  // one held nowhere else asks nothing.
  report.questions.clear();
  r.table.Append();
  Coupons({1234}).front()(r.table);
  // An empty surname fails the checks, so `EAbort` comes before any question. `Cancel` drops that
  // record before the next append.
  SetF(r.table, "LNAME", "");
  EXPECT_THROW(r.table.Post(), EAbort);
  r.table.Cancel();
  r.table.Append();
  Coupons({77}).front()(r.table);
  r.table.Post();
  EXPECT_TRUE(report.questions.empty());
}

// The window's listing: rows among live coupons, totals, siblings.
TEST_F(Siblings, TheListingCountsRowsAmongLiveCoupons) {
  // The clock is moved to 2009 for this listing. Coupon 40 is also written to oct.001 so that it
  // counts as paid elsewhere.
  clock::SetFixed(EncodeDate(2009, 3, 16) + 0.5);
  Write("oct.001", RegisterKind::Coupon1, {40});
  const std::string self = dir_.File("nov.001");
  WriteRegister(self, RegisterKind::Coupon1,
                {Recipient(10, "Иванова",
                           [](TDataSet& t) {
                             DayF(t, "DREG", EncodeDate(2006, 12, 1));
                             IntF(t, "QTW2", 30);
                           }),
                 Recipient(20, "Удалённая", [](TDataSet& t) { DayF(t, "DREG", EncodeDate(2006, 12, 1)); }),
                 Recipient(30, "", [](TDataSet& t) { DayF(t, "DREG", EncodeDate(2006, 12, 1)); }),
                 Recipient(40, "Петрова",
                           [](TDataSet& t) {  // observed four weeks: not payable
                             DayF(t, "DREG", EncodeDate(2007, 2, 1));
                             IntF(t, "QTW2", 30);
                             SetF(t, "MNAME", "");
                           })});
  // Physical record 1 (coupon 20) is deleted. Live records 0, 2 and 3 become rows 1, 2 and 3, so
  // checked is 3.
  DeleteRecord(self, RegisterKind::Coupon1, 1);
  SiblingRegisters siblings;
  siblings.SetRegister(self);
  siblings.Refresh();

  std::vector<std::pair<int, int>> seen;
  // Progress reports (done, total) and must return true to continue. It is expected to start at
  // (0, 3) and end at (3, 3).
  const CheckListing l = ListRegisterCheck(self, &siblings, [&](int done, int total) {
    seen.emplace_back(done, total);
    return true;
  });
  EXPECT_EQ(l.checked, 3);
  EXPECT_EQ(l.errors, 1);
  EXPECT_EQ(l.unpayable, 1);
  EXPECT_EQ(l.paidElsewhere, 1);
  EXPECT_EQ(l.sum, 3000);  // the one payable coupon 1 issued in 2007
  ASSERT_EQ(l.findings.size(), 3u);
  // Coupon 30 has no surname. It is row 2 and physical record 2, and its name is just the initials
  // "А.П.".
  EXPECT_EQ(l.findings[0].row, 2);
  EXPECT_EQ(l.findings[0].recNo, 2);
  EXPECT_EQ(l.findings[0].verdict, CheckFinding::Error);
  EXPECT_EQ(l.findings[0].field, "LNAME");
  EXPECT_EQ(l.findings[0].name, "А.П.");
  EXPECT_EQ(l.findings[1].row, 3);
  EXPECT_EQ(l.findings[1].verdict, CheckFinding::Unpayable);
  EXPECT_EQ(l.findings[1].name, "Петрова А.");
  // Row 3 (coupon 40) gives two findings, first unpayable and then paid elsewhere. The findings
  // are ordered by row, and within a row in that order.
  EXPECT_EQ(l.findings[2].row, 3);
  EXPECT_EQ(l.findings[2].verdict, CheckFinding::PaidElsewhere);
  EXPECT_EQ(l.findings[2].field, "NCERTIF");
  EXPECT_EQ(l.findings[2].message, "Талон по сертификату В 0000040 уже есть в реестре oct.001 (№ п/п 1).");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), std::make_pair(0, 3));
  EXPECT_EQ(seen.back(), std::make_pair(3, 3));

  // Stopped by its progress: nothing is listed.
  EXPECT_THROW(ListRegisterCheck(self, nullptr, [](int, int) { return false; }), EAbort);
}

// Initials are uppercased, including ё to Ё, and surrounding spaces are trimmed. Missing parts are
// left out, and all-empty input gives "".
TEST(SurnameAndInitials, Forms) {
  struct Case {
    const char *l, *f, *m, *want;
  } cases[] = {
      {"Иванова", "анна", "петровна", "Иванова А.П."},
      {"Иванова", "Анна", "", "Иванова А."},
      {"", "Анна", "Петровна", "А.П."},
      {" Орлова ", " ёлка", "", "Орлова Ё."},
      {"", "", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SurnameAndInitials(c.l, c.f, c.m), c.want) << c.l << "|" << c.f;
}

}  // namespace
