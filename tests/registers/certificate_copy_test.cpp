// Filling a coupon from an earlier register's coupon of the same certificate,
// on real register files, without windows.
#include "registers/certificate_copy.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/dates.h"
#include "core/errors.h"
#include "core/messages.h"
#include "registers/layouts.h"
#include "storage/smTable.h"
#include "support/registers.h"
#include "support/scratch.h"

using namespace tilorm;
using namespace tilorm::test;

namespace {

// Passes day, month and year to EncodeDate in year, month, day order, so every date in these
// tables reads as d.m.y; D(29, 2, 2008) is the leap day that the month-end cases rely on.
int D(int d, int m, int y) { return EncodeDate(y, m, d); }

// Each test runs at a fixed clock and with scripted messages; TearDown undoes SetUp in reverse
// order, so a later test never sees this backend or this date.
class CertificateCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    // The added 0.5 is half a day past the encoded 12.03.2008, so the clock's day stays 12.03.2008
    // whatever part is read.
    clock::SetFixed(D(12, 3, 2008) + 0.5);
    msgs_ = std::make_shared<ScriptedMessages>(true);
    // The backend in place before is kept so TearDown can put it back.
    old_ = SetMessageBackend(msgs_);
  }
  void TearDown() override {
    SetMessageBackend(old_);
    clock::Reset();
  }
  // Every register file of a test lies in the fixture's own temporary directory.
  std::string Path(const std::string& name) const { return dir_.File(name); }

  TempDir dir_;
  std::shared_ptr<ScriptedMessages> msgs_;
  std::shared_ptr<MessageBackend> old_;
};

// Reads a field as text, for the checks on names.
std::string Text(TDataSet& t, const std::string& f) { return t.FieldByName(f).AsString(); }
// A null date reads as 0, so a case can write 0 for a field the copy left empty.
int Day(TDataSet& t, const std::string& f) {
  return t.FieldByName(f).IsNull() ? 0 : t.FieldByName(f).AsInteger();
}

// In each case the 3-2 period begins the day after the 3-1 period ended and ends six months after
// that begin: 30.06.2007 gives 01.07.2007 to 01.01.2008, and 30.08.2007 gives 31.08.2007, whose
// six months end on 29.02.2008 in a leap year but on 28.02.2009 a year later.
TEST_F(CertificateCopy, CouponThreeTwoObservationFollowsTheEarlierOne) {
  struct Case {
    int end;             // DATEEOBSn of the 3-1 coupon
    int begin32, end32;  // what the 3-2 coupon gets
  };
  const Case cases[] = {
      {D(30, 6, 2007), D(1, 7, 2007), D(1, 1, 2008)},
      {D(31, 8, 2007), D(1, 9, 2007), D(1, 3, 2008)},
      {D(30, 8, 2007), D(31, 8, 2007), D(29, 2, 2008)},  // a day February lacks
      {D(30, 8, 2008), D(31, 8, 2008), D(28, 2, 2009)},
      {D(31, 12, 2007), D(1, 1, 2008), D(1, 7, 2008)},
      {0, 0, 0},  // no observation: nothing to follow
  };
  for (const Case& c : cases) {
    // The encoded end date is put in the file names, so each case writes its own pair of
    // registers.
    const std::string src31 = Path("c" + std::to_string(c.end) + ".031");
    const std::string dst32 = Path("c" + std::to_string(c.end) + ".032");
    WriteRegister(src31, RegisterKind::Coupon31, {Recipient(7, "Орлова", [&](TDataSet& t) {
                    IntF(t, "CQNT", 2);
                    SetF(t, "LNAME1", "Орлов");
                    SetF(t, "LNAME2", "Орлова");
                    DayF(t, "DATEBOBS1", D(1, 1, 2007));
                    // When the case's end is 0, DATEEOBS1 stays null and both expected 3-2 dates
                    // are 0.
                    if (c.end) DayF(t, "DATEEOBS1", c.end);
                    // The second child's end of 15.05.2007 leads to the 16.05.2007 to 16.11.2007
                    // period checked below.
                    DayF(t, "DATEEOBS2", D(15, 5, 2007));
                  })});
    WriteRegister(dst32, RegisterKind::Coupon32, {Recipient(7, "Орлова")});
    OpenRegister src(src31, RegisterKind::Coupon31);
    OpenRegister dst(dst32, RegisterKind::Coupon32);
    // The codes are those of the source and target registers, 31 into 32.
    CopyCertificateCoupon(dst.table, src.table, 31, 32);
    // FormatDMY of the 3-1 end names the failing case.
    EXPECT_EQ(Day(dst.table, "DATEBOBS1"), c.begin32) << FormatDMY(c.end);
    EXPECT_EQ(Day(dst.table, "DATEEOBS1"), c.end32) << FormatDMY(c.end);
    // Each child follows its own earlier period.
    EXPECT_EQ(Day(dst.table, "DATEBOBS2"), D(16, 5, 2007));
    EXPECT_EQ(Day(dst.table, "DATEEOBS2"), D(16, 11, 2007));
    EXPECT_EQ(Text(dst.table, "LNAME2"), "Орлова");
    EXPECT_EQ(dst.table.FieldByName("CQNT").AsInteger(), 2);
    // A source with child fields counts as having children, unlike the bare source further down.
    EXPECT_TRUE(SourceHasChildren(src.table));
    // Cancel drops what the copy put into the open target row before the next case starts.
    dst.table.Cancel();
  }
}

// With source and target both 31 the dates come over unchanged; no shift is made.
TEST_F(CertificateCopy, OnlyCouponThreeTwoShiftsThePeriods) {
  WriteRegister(Path("a.031"), RegisterKind::Coupon31, {Recipient(3, "Белова", [](TDataSet& t) {
                  IntF(t, "CQNT", 1);
                  DayF(t, "DATEBOBS1", D(1, 1, 2007));
                  DayF(t, "DATEEOBS1", D(30, 6, 2007));
                })});
  WriteRegister(Path("b.031"), RegisterKind::Coupon31, {Recipient(3, "Белова")});
  OpenRegister src(Path("a.031"), RegisterKind::Coupon31);
  OpenRegister dst(Path("b.031"), RegisterKind::Coupon31);
  CopyCertificateCoupon(dst.table, src.table, 31, 31);
  EXPECT_EQ(Day(dst.table, "DATEBOBS1"), D(1, 1, 2007));
  EXPECT_EQ(Day(dst.table, "DATEEOBS1"), D(30, 6, 2007));
  dst.table.Cancel();
}

// DREG is the registration date in coupon 1 and the delivery date in
// coupon 2: it is copied only where it means the same, and otherwise stays
// as the coupon held it (empty in a new one, so the save asks for it).
TEST_F(CertificateCopy, DregCarriesOverOnlyWhereItMeansTheSame) {
  // Copied tells whether the target must end with the source's DREG or keep the date it held.
  struct Case {
    RegisterKind source, target;
    bool copied;
  };
  const Case cases[] = {
      {RegisterKind::Coupon1, RegisterKind::Coupon2, false},
      {RegisterKind::Coupon1, RegisterKind::Coupon31, false},
      {RegisterKind::Coupon2, RegisterKind::Coupon31, false},
      {RegisterKind::Coupon1, RegisterKind::Coupon32, false},
      {RegisterKind::Coupon2, RegisterKind::Coupon32, false},
      {RegisterKind::Coupon31, RegisterKind::Coupon32, true},
      {RegisterKind::Coupon2, RegisterKind::Coupon2, true},
      {RegisterKind::Coupon31, RegisterKind::Coupon31, true},
      {RegisterKind::Coupon32, RegisterKind::Coupon32, true},
  };
  // Counts the cases, so each source file gets its own name.
  int n = 0;
  for (const Case& c : cases) {
    // The register codes of both kinds are what the copy is called with.
    const int from = InfoOf(c.source).code, to = InfoOf(c.target).code;
    SCOPED_TRACE(std::to_string(from) + " into " + std::to_string(to));
    const std::string src = Path("s" + std::to_string(++n) + InfoOf(c.source).extension);
    WriteRegister(src, c.source,
                  {Recipient(4, "Зайцева", [](TDataSet& t) { DayF(t, "DREG", D(10, 11, 2006)); })});
    OpenRegister source(src, c.source);
    // A new coupon, and one that already has its own date.
    for (int held : {0, D(3, 1, 2007)}) {
      const std::string dst =
          Path("d" + std::to_string(n) + "-" + std::to_string(held) + InfoOf(c.target).extension);
      // An empty register; without the Append below, the copy itself must provide the row, since
      // LNAME is expected to be filled either way.
      WriteRegister(dst, c.target, {});
      OpenRegister target(dst, c.target);
      if (held) {
        target.table.Append();
        target.table.FieldByName("DREG").SetAsDateTime(held);
      }
      CopyCertificateCoupon(target.table, source.table, from, to);
      EXPECT_EQ(Text(target.table, "LNAME"), "Зайцева");
      // For a new coupon the expected value is 0, because Day reads the null DREG as 0.
      EXPECT_EQ(Day(target.table, "DREG"), c.copied ? D(10, 11, 2006) : held) << FormatDMY(held);
      target.table.Cancel();
    }
  }
}

// After a refused value the coupon is as it was: LNAME and CHK keep their values, the row is in
// editing only if it was before, and an edit begun before the copy, here FNAME, survives.
TEST_F(CertificateCopy, ARefusedValuePutsTheCouponBack) {
  WriteRegister(Path("dst.002"), RegisterKind::Coupon2, {Recipient(5, "Новикова")});
  // A source whose TDOC the coupon cannot take (after LNAME was copied).
  TmemDs bad;
  bad.Add<TStringField>("LNAME", 40);
  bad.Add<TStringField>("TDOC", 10);
  // Opened, appended and posted, so the copy reads the source from a stored row.
  bad.Open();
  bad.Append();
  bad.FieldByName("LNAME").SetAsString("Чужая");
  bad.FieldByName("TDOC").SetAsString("паспорт");
  bad.Post();
  // Without child fields this source counts as childless.
  EXPECT_FALSE(SourceHasChildren(bad));

  // One pass with the coupon browsing and one with it already in editing.
  for (bool editing : {false, true}) {
    // Reopened from the same file in each pass; the pass before either left nothing pending or was
    // cancelled.
    OpenRegister dst(Path("dst.002"), RegisterKind::Coupon2);
    if (editing) {
      dst.table.Edit();
      dst.table.FieldByName("FNAME").SetAsString("Вера");
    }
    // EConvertError is expected to reach the caller once the coupon has been put back.
    EXPECT_THROW(CopyCertificateCoupon(dst.table, bad, 1, 2), EConvertError);
    EXPECT_EQ(Text(dst.table, "LNAME"), "Новикова") << editing;
    // CHK is expected to read 1 after the failure.
    EXPECT_EQ(dst.table.FieldByName("CHK").AsInteger(), 1) << editing;
    EXPECT_EQ(dst.table.IsEditing(), editing);
    if (editing) {
      EXPECT_EQ(Text(dst.table, "FNAME"), "Вера");
      dst.table.Cancel();
    }
  }
}

// The look-up goes by series and number: "А 0000010" misses although number 10 exists under "В",
// and a miss leaves the cursor where it was.
TEST_F(CertificateCopy, PositionsThroughTheKeyWhateverTheOrder) {
  WriteRegister(Path("r.001"), RegisterKind::Coupon1,
                {Recipient(30, "Яковлева"), Recipient(10, "Борисова"), Recipient(20, "Андреева")});
  OpenRegister r(Path("r.001"), RegisterKind::Coupon1);
  // The certificate number of the row the cursor is on.
  auto number = [&] { return r.table.FieldByName("NCERTIF").AsInteger(); };

  EXPECT_TRUE(PositionOnCertificate(r.table, "В 0000020"));
  EXPECT_EQ(number(), 20);
  EXPECT_FALSE(PositionOnCertificate(r.table, "В 0000040"));
  EXPECT_EQ(number(), 20);  // stays where it was
  EXPECT_FALSE(PositionOnCertificate(r.table, "А 0000010"));
  EXPECT_EQ(number(), 20);

  // Sorted by surname the rows are 20, 10, 30.
  r.table.SortByField(&r.table.FieldByName("LNAME"), false);
  EXPECT_TRUE(PositionOnCertificate(r.table, "В 0000030"));
  EXPECT_EQ(number(), 30);
  // RecNo follows the sorted order, so the found row is the third by surname.
  EXPECT_EQ(r.table.RecNo(), 3);
  EXPECT_TRUE(PositionOnCertificate(r.table, "В 0000010"));
  EXPECT_EQ(r.table.RecNo(), 2);
}

}  // namespace
