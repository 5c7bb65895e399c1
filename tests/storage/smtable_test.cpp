/*
 * Tests for an in-memory dataset. Each test gets a fresh fixture with five fields, opened and
 * empty. Add3 appends three known records: GROWTH 52, 49 and 50, with DIAG "" then "P07" then "".
 * Sexes walks every record in order and joins DIAG and GROWTH as "DIAG/GROWTH", so a whole
 * expected list can be compared in one check. The tests cover cursor position after delete,
 * reopen, clamping of record numbers, edit and insert, Locate options, bookmarks, and the errors
 * raised by state and read-only rules.
 */
#include "storage/smTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dates.h"
#include "core/errors.h"

using namespace tilorm;

namespace {

// The coupon 2 child list.
struct ChildList : ::testing::Test {
  TmemDs ds;
  void SetUp() override {
    ds.Name = "mtChild";
    ds.Add<TStringField>("SEX", 1);
    ds.Add<TCurrencyField>("WEIGHT");
    ds.Add<TSmallintField>("GROWTH");
    ds.Add<TStringField>("DIAG", 6);
    ds.Add<TDateField>("BDATE");
    // Fields must be added before Open, and Open needs at least one data field; MemDs.Failures
    // shows it throwing otherwise.
    ds.Open();
  }
  void Add3() {
    // Values go in field order (SEX, WEIGHT, GROWTH, DIAG, BDATE); nullptr leaves BDATE null.
    ds.AppendRecord({"М", 3.45, 52, "", nullptr});
    ds.AppendRecord({"Ж", 2.9, 49, "P07", nullptr});
    ds.AppendRecord({"М", 3.1, 50, "", nullptr});
  }
  std::vector<std::string> Sexes() {
    std::vector<std::string> out;
    // The loop leaves the cursor at Eof, so a caller must set the position again before reading a
    // record.
    for (ds.First(); !ds.Eof(); ds.Next())
      out.push_back(ds.FieldByName("DIAG").AsString() + "/" +
                    std::to_string(ds.FieldByName("GROWTH").AsInteger()));
    return out;
  }
};

}  // namespace

TEST_F(ChildList, AppendOrderAndDelete) {
  Add3();
  EXPECT_EQ(ds.RecordCount(), 3);
  ds.First();
  EXPECT_EQ(ds.RecNo(), 1);
  ds.Next();
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(ds.FieldByName("DIAG").AsString(), "P07");
  // After Delete the record number stays 2, so the old third record (GROWTH 50) slides into that
  // position.
  ds.Delete();
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(ds.FieldByName("GROWTH").AsInteger(), 50);
  // Deleting the last record makes the new last one current.
  ds.Delete();
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_EQ(ds.FieldByName("GROWTH").AsInteger(), 52);
}

TEST_F(ChildList, ReopenDropsEverything) {
  Add3();
  ds.Reopen();
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_EQ(ds.RecNo(), 0);
  EXPECT_TRUE(ds.IsEmpty());
}

TEST_F(ChildList, RecNoOutOfRangeGoesToTheEnds) {
  Add3();
  // 8 is past the last record and is clamped to 3; below, -1 is clamped to 1.
  ds.SetRecNo(3 + 5);
  EXPECT_EQ(ds.RecNo(), 3);
  ds.SetRecNo(-1);
  EXPECT_EQ(ds.RecNo(), 1);
  ds.SetRecNo(2);
  EXPECT_EQ(ds.FieldByName("DIAG").AsString(), "P07");
}

TEST_F(ChildList, ValuesRoundTrip) {
  ds.Append();
  ds.FieldByName("SEX").SetAsString("Ж");
  // "Q21.345" has seven characters and DIAG was declared with size 6, so the stored value is
  // "Q21.34".
  ds.FieldByName("DIAG").SetAsString("Q21.345");  // cut to six characters
  ds.FieldByName("BDATE").SetAsDateTime(EncodeDate(2007, 1, 1));
  ds.FieldByName("WEIGHT").SetAsFloat(3.25);
  ds.Post();
  EXPECT_EQ(ds.FieldByName("SEX").AsString(), "Ж");
  EXPECT_EQ(ds.FieldByName("DIAG").AsString(), "Q21.34");
  // The cast to int keeps only the whole-day part of the TDateTime for the comparison.
  EXPECT_EQ(static_cast<int>(ds.FieldByName("BDATE").AsDateTime()), EncodeDate(2007, 1, 1));
  EXPECT_DOUBLE_EQ(ds.FieldByName("WEIGHT").AsFloat(), 3.25);
  // The empty date: 30.12.1899 and before read as null.
  ds.Edit();
  ds.FieldByName("BDATE").SetAsDateTime(0);
  ds.Post();
  EXPECT_TRUE(ds.FieldByName("BDATE").IsNull());
}

TEST_F(ChildList, EditChangesOnlyTheCurrentRecord) {
  Add3();
  ds.SetRecNo(2);
  ds.Edit();
  ds.FieldByName("GROWTH").SetAsInteger(51);
  ds.Post();
  // Only the second entry changes from 49 to 51; the other records are untouched.
  EXPECT_EQ(Sexes(), (std::vector<std::string>{"/52", "P07/51", "/50"}));
}

TEST_F(ChildList, InsertGoesBeforeTheCurrentRecord) {
  Add3();
  ds.SetRecNo(2);
  // Insert at record 2 puts the new record ahead of P07/49. Its DIAG is never set, so it reads as
  // "".
  ds.Insert();
  ds.FieldByName("GROWTH").SetAsInteger(45);
  ds.Post();
  EXPECT_EQ(Sexes(), (std::vector<std::string>{"/52", "/45", "P07/49", "/50"}));
}

TEST_F(ChildList, LocateCases) {
  Add3();
  ds.SetRecNo(1);
  EXPECT_TRUE(ds.Locate("DIAG", "p07", loCaseInsensitive));
  EXPECT_EQ(ds.RecNo(), 2);
  // This search starts at record 2 and finds GROWTH 50 at 3. The next one, for SEX, then lands
  // back on 2, so a search is not limited to records after the current one.
  EXPECT_TRUE(ds.Locate("GROWTH", 50, 0));
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_TRUE(ds.Locate("SEX", "Ж", 0));
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_TRUE(ds.Locate("DIAG", "P0", loPartialKey));
  // Without loCaseInsensitive the partial match is case-sensitive: "P0" matches "P07" but "p0"
  // does not.
  EXPECT_FALSE(ds.Locate("DIAG", "p0", loPartialKey));
  // Not found: the last record becomes current.
  ds.SetRecNo(1);
  EXPECT_FALSE(ds.Locate("GROWTH", 99, 0));
  EXPECT_EQ(ds.RecNo(), 3);
  // A null value: false, no move.
  ds.SetRecNo(1);
  // A default FieldValue is null.
  EXPECT_FALSE(ds.Locate("GROWTH", FieldValue(), 0));
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_THROW(ds.Locate("NOPE", 1, 0), EDatabaseError);
  try {
    // The call is repeated so that the exception's message text can be checked as well as its
    // type.
    ds.Locate("NOPE", 1, 0);
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Поле 'NOPE' не найдено");
  }
  // A text a number field cannot read stops the search.
  EXPECT_THROW(ds.Locate("GROWTH", "abc", 0), EConvertError);
}

TEST_F(ChildList, BookmarksSurviveRemovalAround) {
  Add3();
  ds.SetRecNo(3);
  // The bookmark is taken on the third record (GROWTH 50).
  auto b = ds.GetBookmark();
  ASSERT_TRUE(b);
  ds.SetRecNo(1);
  // Deleting record 1 moves the bookmarked record to position 2, yet GotoBookmark still finds it.
  ds.Delete();
  ds.GotoBookmark(*b);
  EXPECT_EQ(ds.FieldByName("GROWTH").AsInteger(), 50);
  EXPECT_EQ(ds.RecNo(), 2);
}

TEST(MemDs, Failures) {
  TmemDs empty;
  empty.Name = "mtAcct";
  try {
    empty.Open();
    // Reached only if Open fails to throw.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "mtAcct: Can't open: has no data fields");
  }
  EXPECT_FALSE(empty.Active());

  TmemDs ds;
  ds.Add<TFloatField>("PRICE");
  auto* cnt = ds.Add<TIntegerField>("CNT");
  cnt->ReadOnly = true;
  ds.Open();
  ds.AppendRecord({3000.0, nullptr});
  try {
    // After AppendRecord the dataset is no longer in edit or insert mode, so setting a value is
    // refused.
    ds.FieldByName("PRICE").SetAsFloat(1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Набор данных (Dataset) не в режиме редактирования или вставки");
  }
  ds.Edit();
  try {
    cnt->SetAsInteger(1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Поле 'CNT' не может быть изменено");
  }
  // Cancel leaves edit mode first, so the following Edit call hits the dataset-level ReadOnly
  // check.
  ds.Cancel();
  ds.ReadOnly = true;
  EXPECT_THROW(ds.Edit(), EDatabaseError);
}
