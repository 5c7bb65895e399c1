/*
 * Checks the register record layouts and the fields calculated from a record: the file each kind's
 * declarations produce, the document type list, child field names, the weeks at registration, the
 * payable sum, the name, the children summary and what CalcFields writes. The calculations read a
 * MapRecord, so each case sets only the fields it needs.
 */
#include "registers/layouts.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/dates.h"
#include "storage/dbfcreate.h"
#include "storage/dbfformat.h"
#include "support/bytes.h"
#include "support/fixed_clock.h"
#include "support/scratch.h"

using namespace tilorm;

namespace {

// Takes day, month, year, the reverse of EncodeDate's order.
int D(int d, int m, int y) { return EncodeDate(y, m, d); }

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// Every kind's file as CreateTable writes it from the declarations.
TEST(RecordLayouts, ResultingFileShapes) {
  struct {
    RegisterKind kind;
    std::size_t columns;
    unsigned recordLength, headerLength;
  } cases[] = {{RegisterKind::Coupon1, 26, 484, 865},
               {RegisterKind::Coupon2, 50, 573, 1633},
               {RegisterKind::Coupon31, 78, 1597, 2529},
               {RegisterKind::Coupon32, 78, 1597, 2529}};
  // Each header is 32 bytes, then 32 per column and one closing byte, as in dBase: 26 columns give
  // 32 + 832 + 1 = 865. A table without records is only its header, so the file size equals the
  // header length.
  test::TempDir dir;
  const test::FixedClock today(D(1, 2, 2007));
  for (const auto& c : cases) {
    const KindInfo& k = InfoOf(c.kind);
    SCOPED_TRACE(k.extension);
    std::string path = dir.File("jan" + std::string(k.extension));
    dbf::CreateTable(path, DeclaredFields(c.kind), kRegisterVersion, 0, "", "dbMain");
    std::string bytes = test::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), c.headerLength);
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    EXPECT_EQ(dbf::GetU16(b + 8), c.headerLength);
    EXPECT_EQ(dbf::GetU16(b + 10), c.recordLength);
    EXPECT_EQ(b[14], 4);

    dbf::DbfLayout L = dbf::ReadLayout(dbf::ConstBytes(b, bytes.size()), bytes.size());
    const FieldDecls& stored = StoredFields(c.kind);
    ASSERT_EQ(L.columns.size(), c.columns);
    ASSERT_EQ(stored.size(), c.columns);
    EXPECT_EQ(L.recordSize, c.recordLength);
    // The file opens again with the declared types: the columns and the
    // declarations agree, name by name.
    dbf::FieldTypeOptions opts;
    // With the stored declarations given, each column's type read back must be the declared one.
    opts.declared = &stored;
    for (std::size_t i = 0; i < c.columns; ++i) {
      EXPECT_EQ(L.columns[i].name, stored[i].name);
      EXPECT_EQ(dbf::FieldTypeForColumn(L.columns[i], opts).type, stored[i].type) << stored[i].name;
    }
  }
}

TEST(RecordLayouts, ValueLists) {
  // Eighteen types coded 1 to 18 in order; codes outside, such as 0 and 19, give empty text.
  ASSERT_EQ(DocumentTypes().size(), 18u);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(DocumentTypes()[i].code, i + 1);
  EXPECT_EQ(DocumentTypeText(kDefaultDocumentType), "Паспорт гражданина России");
  EXPECT_EQ(DocumentTypeText(0), "");
  EXPECT_EQ(DocumentTypeText(19), "");
}

TEST(RecordLayouts, ChildFieldNames) {
  const struct {
    const char* stem;
    int n;
    const char* name;
  } cases[] = {{"SEX", 2, "SEX2"},
               {"LNAME", 1, "LNAME1"},
               {"DATEEOBS", 9, "DATEEOBS9"},
               {"LNAME", 0, "LNAME0"},
               {"LNAME", 10, "LNAME10"},
               {"X", -1, "X-1"},
               {"", 6, "6"}};
  // The number is appended as plain decimal text: no padding, and 0 or a minus sign kept as
  // written.
  for (const auto& c : cases) EXPECT_EQ(ChildField(c.stem, c.n), c.name) << c.stem << c.n;
}

TEST(CalculatedFields, WeeksAtRegistration) {
  struct {
    long long qtw2;
    int days;  // DCERTIF - DREG
    bool emptyDreg;
    long long out;
  } cases[] = {{10, 28, false, 6}, {10, 27, false, 7}, {4, 35, false, 0}, {10, 28, true, 0},
               {10, 0, false, 10}, {3, -8, false, 4},  {0, 0, false, 0}};
  // The result is QTW2 less the whole weeks from DREG to DCERTIF: 10 with 28 days gives 6, with 27
  // days 7; 4 with 35 days would be -1 and reads 0; -8 days counts as one week back, so 3 gives 4.
  // An empty DREG gives 0.
  for (const auto& c : cases) {
    MapRecord r;
    r.SetInt("QTW2", c.qtw2);
    int dreg = D(1, 11, 2006);
    if (!c.emptyDreg) r.SetDate("DREG", dreg);
    r.SetDate("DCERTIF", dreg + c.days);
    EXPECT_EQ(CalcQtw1(r), c.out) << c.qtw2 << " " << c.days;
  }
}

TEST(CalculatedFields, PayableAmount) {
  struct {
    RegisterKind kind;
    int chk, cqnt, date;  // DCERTIF for coupon 1, DREG for coupon 2
    long long sum;
  } cases[] = {
      {RegisterKind::Coupon1, 1, 0, D(31, 12, 2006), 2000},
      {RegisterKind::Coupon1, 1, 0, D(1, 1, 2007), 3000},
      {RegisterKind::Coupon1, 0, 0, D(1, 1, 2007), 0},
      {RegisterKind::Coupon1, 1, 0, 0, 2000},
      {RegisterKind::Coupon2, 1, 0, D(31, 12, 2006), 5000},
      {RegisterKind::Coupon2, 1, 0, D(1, 1, 2007), 6000},
      {RegisterKind::Coupon2, 0, 2, D(1, 1, 2007), 0},
      {RegisterKind::Coupon31, 1, 2, 0, 2000},
      {RegisterKind::Coupon32, 1, 7, 0, 7000},
      {RegisterKind::Coupon32, 0, 7, 0, 0},
      {RegisterKind::Coupon31, 1, 0, 0, 0},
  };
  // Coupon 1 pays 2000 before 2007 and 3000 from then by DCERTIF, an empty date counting as
  // before; coupon 2 pays 5000 or 6000 by DREG; kinds 31 and 32 pay 1000 per counted child. CHK 0
  // gives 0 every time.
  for (const auto& c : cases) {
    MapRecord r;
    r.SetInt("CHK", c.chk);
    r.SetInt("CQNT", c.cqnt);
    r.SetDate(c.kind == RegisterKind::Coupon1 ? "DCERTIF" : "DREG", c.date);
    // The other kind's date never counts.
    r.SetDate(c.kind == RegisterKind::Coupon1 ? "DREG" : "DCERTIF", D(1, 1, 2010));
    EXPECT_EQ(CalcSum(c.kind, r), c.sum)
        << InfoOf(c.kind).extension << " " << c.chk << " " << FormatDMY(c.date);
  }
  MapRecord empty;  // an empty CHK counts as 0
  EXPECT_EQ(CalcSum(RegisterKind::Coupon2, empty), 0);
}

TEST(CalculatedFields, NamesAndChildren) {
  MapRecord r;
  r.SetText("LNAME", "Иванова");
  r.SetText("FNAME", "Анна");
  // The empty MNAME still leaves its separating space.
  EXPECT_EQ(CalcFio(r), "Иванова Анна ");
  r.SetText("LNAME", Repeat("Ж", 100));  // cut by characters, not bytes
  r.SetText("FNAME", Repeat("Б", 30));
  // 100 + 1 + 30 + 1 characters are cut to 120.
  EXPECT_EQ(CharCount(CalcFio(r)), 120u);

  MapRecord c;
  c.SetText("SEX1", "М");
  c.SetFloat("WEIGHT1", 3.45);
  c.SetInt("GROWTH1", 52);
  c.SetText("SEX2", "Ж");
  c.SetFloat("WEIGHT2", 2.9);
  c.SetInt("GROWTH2", 49);
  c.SetText("DIAG2", "  ");
  EXPECT_EQ(CalcChilds(c), "");  // CQNT 0: empty whatever the slots hold
  c.SetInt("CQNT", 2);
  // Each child is sex, weight to three decimals and growth, ended by a semicolon; the blank DIAG2
  // is left out.
  EXPECT_EQ(CalcChilds(c), "М,3.450,52;Ж,2.900,49;");
  c.SetText("DIAG1", "P07.0");
  c.SetInt("CQNT", 1);
  EXPECT_EQ(CalcChilds(c), "М,3.450,52,P07.0;");
  // More children than slots: six at most, and the text is cut at 70.
  for (int n = 1; n <= 6; ++n) {
    c.SetText(ChildField("SEX", n), "Ж");
    c.SetFloat(ChildField("WEIGHT", n), 1.5);
    c.SetInt(ChildField("GROWTH", n), 40);
    c.SetText(ChildField("DIAG", n), "Q00.0");
  }
  c.SetInt("CQNT", 9);
  std::string s = CalcChilds(c);
  EXPECT_EQ(CharCount(s), 70u);
  // Each entry is 17 characters, six make 102, cut to 70; substr counts bytes and Ж takes two in
  // UTF-8, so 18 bytes hold the whole first entry.
  EXPECT_EQ(s.substr(0, 18), "Ж,1.500,40,Q00.0;");

  MapRecord k;
  k.SetText("SCERTIF", "В");
  k.SetInt("NCERTIF", 1234);
  k.SetText("LNAME", "Петрова");
  k.SetInt("CHK", 1);
  k.SetDate("DCERTIF", D(1, 3, 2007));
  k.SetDate("DREG", D(1, 2, 2007));
  k.SetInt("QTW2", 12);
  // cCERTIF is the series, a space and the number padded to seven digits; SUM is 3000 as CHK is 1
  // and DCERTIF falls in 2007; cQTW1 is 12 less the four weeks from 1 February to 1 March 2007.
  CalcFields(RegisterKind::Coupon1, k);
  EXPECT_EQ(k.Text("cCERTIF"), "В 0001234");
  EXPECT_EQ(k.Text("FIO"), "Петрова");  // the record's text is right-trimmed
  EXPECT_EQ(k.Float("SUM"), 3000);
  EXPECT_EQ(k.Int("cQTW1"), 8);
  EXPECT_FALSE(k.Has("Childs"));
}
