// The records the rules read and write by field name: a dataset's current
// record, and the overlay a check writes into instead of the register.
#include "registers/record.h"

#include <gtest/gtest.h>

#include "registers/coupon_table.h"
#include "storage/smTable.h"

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

TEST(OverlayRecord, WritesStayInTheOverlayUntilCleared) {
  Rows r;
  DataSetRecord base(r.ds);
  OverlayRecord rec(base);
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
  rec.Clear();
  EXPECT_EQ(rec.Text("LNAME"), "Петрова");
  EXPECT_EQ(rec.Int("CQNT"), 2);
  EXPECT_EQ(rec.Date("BDATE1"), 40000);
  EXPECT_EQ(rec.Text("NOTE"), "");
  // Many writes after a clear: the table grows and finds every one.
  for (int i = 0; i < 200; ++i) rec.SetInt("F" + std::to_string(i), i);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(rec.Int("f" + std::to_string(i)), i);
  EXPECT_EQ(rec.Int("CQNT"), 2);
}
