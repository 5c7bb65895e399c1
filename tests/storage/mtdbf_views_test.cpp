#include <gtest/gtest.h>

#include <algorithm>

#include "core/text.h"
#include "mtdbf_fixture.h"
#include "storage/fileio.h"
#include "support/counting_fs.h"

using namespace tilorm;
using namespace tilorm::test;

namespace {

struct Row {
  const char* series;
  int number;
  const char* name;
  int day = 0;
};

std::unique_ptr<TmDbfTable> Fill(Register& reg, const std::vector<Row>& rows, bool exclusive = false) {
  auto t = reg.Create(exclusive);
  for (const Row& r : rows) Register::Add(*t, r.series, r.number, r.name, r.day);
  return t;
}

std::vector<int> Numbers(TmDbfTable& t) {
  std::vector<int> out;
  for (int row = 0; row < t.RecordCount(); ++row) {
    TDisplayRow r(t, row);
    out.push_back(t.FieldByName("NCERTIF").AsInteger());
  }
  return out;
}

}  // namespace

TEST(DbfViews, SortOrdersByTheFileBytes) {
  Register reg;
  // CP866: capitals 0x80-0x9F before small letters, Ё (0xF0) after я,
  // blanks and NUL columns first.
  auto t = Fill(reg, {{"В", 1, "ёж"},
                      {"В", 2, "Яков"},
                      {"В", 3, "абрам"},
                      {"В", 4, "Ёлкин"},
                      {"В", 5, ""},
                      {"В", 6, "яна"},
                      {"В", 7, "Борис"}});
  t->Append();  // LNAME never assigned: NUL bytes
  t->FieldByName("NCERTIF").SetAsInteger(8);
  t->Post();
  auto& name = t->FieldByName("LNAME");
  t->SortByField(&name, false);
  EXPECT_EQ(Numbers(*t), (std::vector<int>{8, 5, 7, 2, 3, 6, 4, 1}));
  t->SortByField(&name, true);
  EXPECT_EQ(Numbers(*t), (std::vector<int>{1, 4, 6, 3, 2, 7, 5, 8}));
  t->SortByField(nullptr, false);
  EXPECT_EQ(Numbers(*t), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(DbfViews, EqualKeysKeepTheFileOrderBothWays) {
  Register reg;
  auto t =
      Fill(reg, {{"В", 1, "b"}, {"В", 2, "a"}, {"В", 3, "b"}, {"В", 4, "a"}, {"В", 5, "b"}, {"В", 6, "a"}});
  auto& name = t->FieldByName("LNAME");
  t->SortByField(&name, false);
  EXPECT_EQ(Numbers(*t), (std::vector<int>{2, 4, 6, 1, 3, 5}));
  t->SortByField(&name, true);
  EXPECT_EQ(Numbers(*t), (std::vector<int>{1, 3, 5, 2, 4, 6}));
  EXPECT_EQ(t->KeyHolders("LNAME", "a", 0), (std::vector<int>{1, 3, 5}));
}

TEST(DbfViews, LongKeysSharingTheirFirstBytesSortByTheWholeColumn) {
  Register reg;
  const std::vector<std::string> names = {"Кузнецова", "Кузнецов",  "Кузнецовы", "Кузнецова", "КузнецовА",
                                          "Кузнец",    "Кузнецова", "Кузнецов ", "Абрамова",  "Кузнецовааа"};
  std::vector<Row> rows;
  for (std::size_t i = 0; i < names.size(); ++i)
    rows.push_back({"В", static_cast<int>(i + 1), names[i].c_str()});
  auto t = Fill(reg, rows);
  // The expected order: the column's CP866 bytes (blank-padded to 40),
  // unsigned, equal columns in file order.
  std::vector<int> want(names.size());
  for (std::size_t i = 0; i < want.size(); ++i) want[i] = static_cast<int>(i + 1);
  auto column = [&](int n) {
    std::string b = Utf8ToCp866(names[n - 1]);
    b.resize(40, ' ');
    return b;
  };
  std::stable_sort(want.begin(), want.end(), [&](int a, int b) { return column(a) < column(b); });
  t->SortByField(&t->FieldByName("LNAME"), false);
  EXPECT_EQ(Numbers(*t), want);
  std::vector<int> down = want;
  std::stable_sort(down.begin(), down.end(), [&](int a, int b) { return column(b) < column(a); });
  t->SortByField(&t->FieldByName("LNAME"), true);
  EXPECT_EQ(Numbers(*t), down);
}

TEST(DbfViews, SortByNumberAndDateColumns) {
  Register reg;
  auto t = Fill(reg, {{"В", 30, "a", EncodeDate(2007, 5, 1)},
                      {"В", -5, "b", 0},
                      {"В", 4, "c", EncodeDate(2006, 1, 1)},
                      {"В", -40, "d", EncodeDate(2007, 4, 30)},
                      {"В", 200, "e"}});
  t->SortByField(&t->FieldByName("NCERTIF"), false);
  // Right-justified text: non-negative numbers in order; "-" sorts after
  // the blank and before the digits.
  EXPECT_EQ(Numbers(*t), (std::vector<int>{4, -5, 30, -40, 200}));
  ASSERT_TRUE(t->Locate("LNAME", FieldValue("b"), 0));
  t->Edit();
  t->FieldByName("DCERTIF").SetAsInteger(0);  // written as the empty date
  t->Post();
  t->SortByField(&t->FieldByName("DCERTIF"), false);
  // Never assigned (NUL) before the empty date (0x14) before real dates.
  EXPECT_EQ(Names(*t), (std::vector<std::string>{"e", "b", "c", "d", "a"}));
}

TEST(DbfViews, SortKeepsTheCurrentRecord) {
  Register reg;
  auto t = Fill(reg, {{"В", 3, "c"}, {"В", 1, "a"}, {"В", 2, "b"}});
  t->SetRecNo(1);  // "c"
  int scrolls = 0;
  t->AfterScroll = [&](TDataSet&) { ++scrolls; };
  t->SortByField(&t->FieldByName("LNAME"), false);
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "c");
  EXPECT_EQ(t->RecNo(), 3);
  t->Edit();
  t->SortByField(nullptr, false);  // ignored while editing
  EXPECT_EQ(Names(*t), (std::vector<std::string>{"a", "b", "c"}));
  t->Cancel();
}

TEST(DbfViews, EditingAKeyMovesOnlyThatEntry) {
  Register reg;
  auto t = Fill(reg, {{"В", 1, "b"}, {"В", 2, "d"}, {"В", 3, "d"}, {"В", 4, "f"}, {"В", 5, "h"}});
  auto& name = t->FieldByName("LNAME");
  t->SortByField(&name, false);
  struct Case {
    int number;
    const char* newName;
    std::vector<int> order;
  };
  // The moved entry goes after its equals when its key grew, before them
  // when it shrank.
  std::vector<Case> cases = {{1, "d", {2, 3, 1, 4, 5}},
                             {5, "d", {5, 2, 3, 1, 4}},
                             {4, "a", {4, 5, 2, 3, 1}},
                             {4, "z", {5, 2, 3, 1, 4}}};
  for (const Case& c : cases) {
    ASSERT_TRUE(t->Locate("NCERTIF", FieldValue(c.number), 0));
    t->Edit();
    name.SetAsString(c.newName);
    t->Post();
    EXPECT_EQ(Numbers(*t), c.order) << c.number << " -> " << c.newName;
    EXPECT_EQ(t->FieldByName("NCERTIF").AsInteger(), c.number);
  }
}

TEST(DbfViews, ExclusiveAppendsGoAfterEqualKeys) {
  Register reg;
  auto t = Fill(reg, {{"В", 1, "b"}, {"В", 2, "d"}}, true);
  t->SortByField(&t->FieldByName("LNAME"), false);
  auto* key = t->AddIndex("cCERTIF");
  Register::Add(*t, "В", 3, "b");
  Register::Add(*t, "А", 4, "a");
  EXPECT_EQ(Numbers(*t), (std::vector<int>{4, 1, 3, 2}));
  EXPECT_EQ(t->FieldByName("NCERTIF").AsInteger(), 4);
  ASSERT_EQ(key->Count(), 4);
  EXPECT_EQ(key->Entries()[0].key, Utf8ToCp866("А 0000004"));
  // In shared mode an append reads every view again: same answer.
  Register shared;
  auto s = Fill(shared, {{"В", 1, "b"}, {"В", 2, "d"}});
  s->SortByField(&s->FieldByName("LNAME"), false);
  Register::Add(*s, "В", 3, "b");
  Register::Add(*s, "А", 4, "a");
  EXPECT_EQ(Numbers(*s), (std::vector<int>{4, 1, 3, 2}));
}

TEST(DbfViews, FindKeyMovesToTheFirstHolder) {
  Register reg;
  auto t = Fill(reg, {{"В", 30, "x"}, {"А", 10, "first"}, {"В", 20, "y"}, {"А", 10, "second"}});
  int scrolls = 0;
  t->AfterScroll = [&](TDataSet&) { ++scrolls; };
  EXPECT_TRUE(t->FindKey("cCERTIF", "В 0000030", 0));
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "x");
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(t->RecNo(), 4);  // the main view stays ordered by the key
  EXPECT_EQ(Numbers(*t), (std::vector<int>{10, 10, 20, 30}));
  EXPECT_TRUE(t->FindKey("cCERTIF", "А 0000010", 0));
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "first");
  EXPECT_FALSE(t->FindKey("cCERTIF", "Б 0000010", 0));
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "first");
  EXPECT_TRUE(t->FindKey("LNAME", "sec", foPartialKey));
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "second");
  // Upper-casing an OEM table's keys leaves Latin letters alone.
  EXPECT_FALSE(t->FindKey("LNAME", "SEC", foPartialKey | foCaseInsensitive));
  t->Edit();
  EXPECT_FALSE(t->FindKey("LNAME", "x", 0));  // not while editing
  t->Cancel();
  // Dates are searched in their column form.
  t->Edit();
  t->FieldByName("DCERTIF").SetAsInteger(EncodeDate(2007, 2, 3));
  t->Post();
  EXPECT_TRUE(t->FindKey("DCERTIF", "03.02.2007", 0));
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "second");
}

TEST(DbfViews, PartialKeyAfterCodePageConversion) {
  Register reg;
  auto t = Fill(reg, {{"В", 1, "Петров"}, {"В", 2, "Петренко"}, {"В", 3, "Иванов"}});
  EXPECT_TRUE(t->FindKey("LNAME", "Петр", foPartialKey));
  EXPECT_EQ(t->FieldByName("NCERTIF").AsInteger(), 2);
  // Upper-casing on an OEM table touches only the Cyrillic small letters.
  EXPECT_TRUE(t->FindKey("LNAME", "ПЕТРО", foPartialKey | foCaseInsensitive));
  EXPECT_EQ(t->FieldByName("NCERTIF").AsInteger(), 1);
}

TEST(DbfViews, FindInIndexAnswers) {
  Register reg;
  auto t = Fill(reg, {{"В", 1, "a"}, {"В", 2, "b"}, {"В", 3, "c"}});
  EXPECT_EQ(t->FindInIndex("cCERTIF", "В 0000001", 0), -1);  // no view on it yet
  t->AddIndex("cCERTIF");
  t->SetRecNo(2);
  t->Edit();
  EXPECT_EQ(t->FindInIndex("cCERTIF", "В 0000002", 0), 0);  // the record itself
  EXPECT_EQ(t->FindInIndex("cCERTIF", "В 0000003", 0), 3);  // record 2 (from 0) + 1
  EXPECT_EQ(t->FindInIndex("cCERTIF", "В 0000009", 0), 0);
  t->Cancel();
  t->Append();
  EXPECT_EQ(t->FindInIndex("cCERTIF", "В 0000009", 0), 0);
  EXPECT_EQ(t->FindInIndex("cCERTIF", "В 0000001", 0), 1);
  t->Cancel();
  EXPECT_EQ(t->RecNo(), 2);  // searching never moved the table
}

TEST(DbfViews, KeyHeldByOtherSeesEveryHolder) {
  // Imported registers may already hold a key twice; FindInIndex then names
  // only the first holder and answers 0 while that one is being edited.
  Register reg;
  auto t = Fill(reg, {{"В", 5, "first"}, {"В", 5, "second"}, {"В", 6, "other"}});
  t->AddIndex("cCERTIF");
  t->First();
  t->Edit();
  EXPECT_EQ(t->FindInIndex("cCERTIF", "В 0000005", 0), 0);
  EXPECT_TRUE(t->KeyHeldByOther("cCERTIF", "В 0000005", 0));
  EXPECT_EQ(t->KeyHolders("cCERTIF", "В 0000005", 0), (std::vector<int>{0, 1}));
  EXPECT_FALSE(t->KeyHeldByOther("cCERTIF", "В 0000007", 0));
  t->Cancel();
  t->Last();
  t->Edit();
  EXPECT_FALSE(t->KeyHeldByOther("cCERTIF", "В 0000006", 0));
  EXPECT_TRUE(t->KeyHeldByOther("cCERTIF", "В 0000005", 0));
  t->Cancel();
  t->Append();
  EXPECT_TRUE(t->KeyHeldByOther("cCERTIF", "В 0000006", 0));
  t->Cancel();
  // Without an index on the field a temporary view answers.
  EXPECT_EQ(t->KeyHolders("LNAME", "other", 0), (std::vector<int>{2}));
}

TEST(DbfViews, DeleteAndEditReachEveryView) {
  Register reg;
  auto t = Fill(reg, {{"В", 3, "a"}, {"В", 1, "b"}, {"В", 2, "c"}});
  auto* key = t->AddIndex("cCERTIF");
  auto keys = [&] {
    std::vector<int> out;
    for (auto& e : key->Entries()) out.push_back(e.PhysRecNo);
    return out;
  };
  EXPECT_EQ(keys(), (std::vector<int>{1, 2, 0}));
  t->First();
  t->Edit();
  t->FieldByName("NCERTIF").SetAsInteger(0);
  t->Post();
  EXPECT_EQ(keys(), (std::vector<int>{0, 1, 2}));
  t->Delete();
  EXPECT_EQ(keys(), (std::vector<int>{1, 2}));
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "b");
  // Closing empties the views; opening builds them again, and asking for
  // the same index at the next open adds no second view.
  t->Close();
  EXPECT_EQ(key->Count(), 0);
  t->Open();
  EXPECT_EQ(keys(), (std::vector<int>{1, 2}));
  EXPECT_EQ(t->AddIndex("cCERTIF"), key);
  EXPECT_EQ(t->Views().size(), 2u);
}

// A shared append brings in what other workstations appended since the views
// were built (keyed and in order, a deleted one left out), reading only
// those records, not the register again.
TEST(DbfViews, SharedAppendTakesInOthersAppendsAlone) {
  Register reg;
  auto fs = std::make_shared<CountingFs>();
  fileio::ScopedFileSystem scoped(fs);
  auto t = Fill(reg, {{"В", 5, "a"}, {"В", 3, "b"}});
  t->AddIndex("cCERTIF");
  t->SortByField(&t->FieldByName("LNAME"), true);  // the main view ordered too
  {
    auto other = reg.Open();
    Register::Add(*other, "В", 4, "c");
    Register::Add(*other, "В", 1, "d");
    Register::Add(*other, "В", 9, "e");
    other->Last();
    other->Delete();
  }
  fs->Reset();
  Register::Add(*t, "В", 2, "f");
  // The header under its lock and the three others' records (and at most the
  // new record read back); a rebuild would read all six and the columns.
  EXPECT_LE(fs->counts.bytesRead, static_cast<long long>(dbf::kHeaderSize + 4 * kRecSize));
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "f");  // the new record is the current one
  EXPECT_EQ(Names(*t), (std::vector<std::string>{"f", "d", "c", "b", "a"}));
  EXPECT_EQ(t->KeyHolders("cCERTIF", "В 0000001", 0), (std::vector<int>{3}));
  EXPECT_TRUE(t->KeyHolders("cCERTIF", "В 0000009", 0).empty());
  t->SortByField(nullptr, false);
  EXPECT_EQ(Numbers(*t), (std::vector<int>{5, 3, 4, 1, 2}));
}
