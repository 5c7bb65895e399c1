// The records the rules read and write by field name: a dataset's current
// record, and the slot record a check reads it through and writes into
// instead of the register.
#include "registers/record.h"

#include <gtest/gtest.h>

#include "registers/coupon_table.h"
#include "registers/field_name_hash.h"
#include "registers/slot_record.h"
#include "storage/smTable.h"
#include "support/registers.h"
#include "support/scratch.h"

using namespace tilorm;

namespace {

struct Rows {
  TmemDs ds;
  Rows() {
    ds.Add<TStringField>("LNAME", 10);
    ds.Add<TIntegerField>("CQNT");
    ds.Add<TDateField>("BDATE1");
    ds.Open();
    ds.Append();
    ds.FieldByName("LNAME").SetAsString("Петрова  ");
    ds.FieldByName("CQNT").SetAsInteger(2);
    ds.FieldByName("BDATE1").SetAsInteger(40000);
    ds.Post();
    ds.Append();
    ds.FieldByName("LNAME").SetAsString("Сидорова");
    ds.Post();
    ds.First();
  }
};

}  // namespace

TEST(DataSetRecord, FindsFieldsByNameInAnyCase) {
  Rows r;
  DataSetRecord rec(r.ds);
  EXPECT_EQ(rec.Find("LNAME"), &r.ds.FieldByName("LNAME"));
  EXPECT_EQ(rec.Find("lname"), &r.ds.FieldByName("LNAME"));
  EXPECT_EQ(rec.Find(std::string("Bdate") + "1"), &r.ds.FieldByName("BDATE1"));
  EXPECT_EQ(rec.Find("BDATE"), nullptr);
  EXPECT_EQ(rec.Find("LNAMEX"), nullptr);
  EXPECT_EQ(rec.Find("ФАМИЛИЯ"), nullptr);
  EXPECT_EQ(rec.Text("lname"), "Петрова");
  EXPECT_EQ(rec.Int("CQNT"), 2);
  EXPECT_EQ(rec.Date("BDATE1"), 40000);
  EXPECT_EQ(rec.Text("NOSUCH"), "");
}

TEST(DataSetRecord, FieldsAddedLaterAreFound) {
  TmemDs ds;
  ds.Add<TStringField>("A", 5);
  DataSetRecord rec(ds);
  EXPECT_NE(rec.Find("A"), nullptr);
  EXPECT_EQ(rec.Find("B"), nullptr);
  ds.Add<TStringField>("B", 5);
  EXPECT_EQ(rec.Find("B"), &ds.FieldByName("B"));
  // Many fields: the table grows past its first size.
  for (int i = 0; i < 100; ++i) ds.Add<TIntegerField>("N" + std::to_string(i));
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(rec.Find("n" + std::to_string(i)), ds.FindField("N" + std::to_string(i)));
}

TEST(SlotRecord, WritesStayInTheRecordUntilReset) {
  Rows r;
  SlotRecord rec(r.ds);
  EXPECT_EQ(rec.Text("LNAME"), "Петрова");  // read through
  rec.SetText("lname", "Иванова   ");
  rec.SetInt("CQNT", 5);
  rec.SetFloat("WEIGHT1", 3.25);
  rec.SetDate("bdate1", 0);
  EXPECT_EQ(rec.Text("LNAME"), "Иванова");
  EXPECT_EQ(rec.Int("cqnt"), 5);
  EXPECT_EQ(rec.Text("CQNT"), "5");
  EXPECT_EQ(rec.Text("WEIGHT1"), "3.250");
  EXPECT_EQ(rec.Float("WEIGHT1"), 3.25);
  EXPECT_EQ(rec.Date("BDATE1"), 0);
  EXPECT_EQ(rec.Float("LNAME"), 0);                              // written as text only
  EXPECT_EQ(r.ds.FieldByName("LNAME").AsString(), "Петрова  ");  // the dataset is untouched
  rec.SetText("CQNT", "7");                                      // a number read as text, the number first
  EXPECT_EQ(rec.Int("CQNT"), 5);
  EXPECT_EQ(rec.Text("CQNT"), "7");
  rec.SetText("NOTE", "12");
  EXPECT_EQ(rec.Int("NOTE"), 12);
  rec.Reset();
  EXPECT_EQ(rec.Text("LNAME"), "Петрова");
  EXPECT_EQ(rec.Int("CQNT"), 2);
  EXPECT_EQ(rec.Date("BDATE1"), 40000);
  EXPECT_EQ(rec.Text("NOTE"), "");
  // Many writes of names the dataset lacks: each found again.
  for (int i = 0; i < 200; ++i) rec.SetInt("F" + std::to_string(i), i);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(rec.Int("f" + std::to_string(i)), i);
  EXPECT_EQ(rec.Int("CQNT"), 2);
}

TEST(SlotRecord, ReadsTheNextRecordAfterReset) {
  Rows r;
  SlotRecord rec(r.ds);
  EXPECT_EQ(rec.Text("LNAME"), "Петрова");
  EXPECT_EQ(rec.Date("BDATE1"), 40000);
  rec.SetInt("CQNT", 9);
  r.ds.Next();
  // Until reset the record is the one read first: a check's writes and
  // reads of one coupon agree.
  EXPECT_EQ(rec.Text("LNAME"), "Петрова");
  rec.Reset();
  EXPECT_EQ(rec.Text("LNAME"), "Сидорова");
  EXPECT_EQ(rec.Date("BDATE1"), 0);  // empty in the second record
  EXPECT_EQ(rec.Int("CQNT"), 0);     // the write went with the first record
}

TEST(SlotRecord, ARowOfDeclaredFieldsReadsEmptyUntilWritten) {
  FieldDecls fields(2);
  fields[0].name = "LNAME";
  fields[0].size = 10;
  fields[1].name = "BDATE";
  fields[1].type = TFieldType::ftDate;
  SlotRecord row(fields);
  EXPECT_EQ(row.Text("lname"), "");
  EXPECT_EQ(row.Date("BDATE"), 0);
  row.SetText("LNAME", "Петров ");
  row.SetDate("bdate", 40100);
  EXPECT_EQ(row.Text("LNAME"), "Петров");
  EXPECT_EQ(row.Date("BDATE"), 40100);
  row.Reset();
  EXPECT_EQ(row.Text("LNAME"), "");
  EXPECT_EQ(row.Date("BDATE"), 0);
}

// The index matches names as the dataset does: ASCII letters in either
// case, every other byte only itself, whatever the name's length (the
// lookup reads names a word at a time).
TEST(FieldNameIndex, MatchesLettersInEitherCaseAndOtherBytesExactly) {
  const std::vector<std::string> names = {"A",
                                          "AB",
                                          "ABC",
                                          "DATE",
                                          "BDATE",
                                          "C1BDATE",
                                          "DATEPOBS",
                                          "C1DATEPOBS",
                                          "ABCDEFGHIJKLMNO",
                                          "ABCDEFGHIJKLMNOP",
                                          "ABCDEFGHIJKLMNOPQ",
                                          "A_1",
                                          "X@",
                                          "N[1]",
                                          "cCERTIF"};
  FieldNameIndex index;
  index.Build(names);
  const struct {
    std::string query;
    int place;
  } cases[] = {
      {"a", 0},
      {"Ab", 1},
      {"abc", 2},
      {"date", 3},
      {"bDaTe", 4},
      {"c1bdate", 5},
      {"DatePobs", 6},
      {"c1datepobs", 7},
      {"abcdefghijklmno", 8},
      {"abcdefghijklmnoP", 9},
      {"abcdefghijklmnopq", 10},
      {"a_1", 11},
      {"x@", 12},
      {"n[1]", 13},
      {"CCERTIF", 14},
      {"", -1},
      {"ABCD", -1},
      {"BDATES", -1},
      {"C2BDATE", -1},
      {"ABCDEFGHIJKLMNOQ", -1},
      {"ABCDEFGHIJKLMNOPR", -1},
      // Differ from a name only in the 0x20 bit of a byte that is no letter.
      {"A\x7F"
       "1",
       -1},
      {"X`", -1},
      {"N{1]", -1},
      {std::string("A\x11", 2), -1},
      {"C\x11"
       "BDATE",
       -1},
      {"DATE\xD0", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(index.Find(c.query), c.place) << '"' << c.query << '"';
}

// Text, dates and whole numbers are read straight from the bytes the register stores (the
// check's and the frames' way); they must say what the field's value says,
// for a field narrower than its column too (cut where blanks follow).
TEST(RecordReads, StoredBytesReadAsTheValueReads) {
  const std::string lnames[] = {"\x88\xA2\xA0\xAD\xAE\xA2\xA0",  // "Иванова" in CP866
                                "Ann  Lee",
                                "Ann",
                                "  Kim",
                                std::string(40, 'W'),
                                std::string(40, '\0'),
                                ""};
  const std::string dates[] = {"20080315",           "        ", "20081301",
                               std::string(8, '\0'), "18991231", " 2008031"};
  const std::string numbers[] = {"  1234567", "", "abc", "-42", "99999999999", std::string(10, '\0'), " 7 "};
  const test::TempDir dir;
  const std::string path = dir.Path() + "/r.031";
  const int n = 7;
  test::WriteRegister(path, RegisterKind::Coupon31, n, [&](TDataSet& t, int i) {
    auto& table = dynamic_cast<TmDbfTable&>(t);
    table.SetColumnBytes(t.FieldByName("LNAME"), lnames[i]);
    table.SetColumnBytes(t.FieldByName("DCERTIF"), dates[i % 6]);
    table.SetColumnBytes(t.FieldByName("NCERTIF"), numbers[i]);
  });
  for (const int size : {40, 5, 3}) {
    SCOPED_TRACE(size);
    TReadOnlyRegister reg(path);
    reg.table.Close();
    reg.table.FieldByName("LNAME").SetSize(size);
    reg.table.Open();
    const TField& lname = reg.table.FieldByName("LNAME");
    const TField& dcertif = reg.table.FieldByName("DCERTIF");
    const TField& ncertif = reg.table.FieldByName("NCERTIF");
    DataSetRecord byName(reg.table);
    SlotRecord slots(reg.table);
    int row = 0;
    for (reg.table.First(); !reg.table.Eof(); reg.table.Next(), ++row) {
      slots.Reset();
      const std::string text = RecordText(lname, lname.Value());
      const int day = RecordDate(dcertif.Value());
      EXPECT_EQ(byName.Text("LNAME"), text) << row;
      EXPECT_EQ(slots.Text("LNAME"), text) << row;
      EXPECT_EQ(byName.Date("DCERTIF"), day) << row;
      EXPECT_EQ(slots.Date("DCERTIF"), day) << row;
      const long long number = RecordInt(ncertif.Value());
      EXPECT_EQ(byName.Int("NCERTIF"), number) << row;
      EXPECT_EQ(slots.Int("NCERTIF"), number) << row;
      EXPECT_LE(CharCount(text), static_cast<std::size_t>(size));
    }
    EXPECT_EQ(row, n);
  }
}
