/*
 * Exercises a table on one register file, checking each append, edit and delete byte by byte with
 * Register's Bytes and RecordBytes. It also covers opening and version conversion, the failure
 * messages, and a second table on the same file playing another workstation. The converting mode
 * is tested for bulk loads, including file systems that fail or fill up, and read counts show that
 * views and walks read in blocks. The last tests pin down the order of dataset events and what a
 * walk with controls held sees.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "mtdbf_fixture.h"
#include "support/errors.h"
#include "support/faulty_fs.h"

using namespace tilorm;
using namespace tilorm::test;

TEST(DbfTable, AppendWritesRecordsAtTheEndWithTheCount) {
  Register reg;
  auto t = reg.Create();
  Register::Add(*t, "В", 1234, "Иванов", EncodeDate(2007, 1, 10));
  Register::Add(*t, "А", 5, "Петров");
  EXPECT_EQ(reg.HeaderCount(), 2u);
  std::string b = reg.Bytes();
  ASSERT_EQ(b.size(), kHeaderLen + 2 * kRecSize + 1);
  EXPECT_EQ(b.back(), '\x1A');
  std::string r0 = reg.RecordBytes(0);
  EXPECT_EQ(r0.substr(0, 2), " " + Utf8ToCp866("В"));
  EXPECT_EQ(r0.substr(2, 7), "   1234");
  EXPECT_EQ(r0.substr(9, 8), "20070110");
  // "Иванов" is six CP866 bytes, so 34 spaces pad it to the 40-byte LNAME column.
  EXPECT_EQ(r0.substr(17), Utf8ToCp866("Иванов") + std::string(34, ' '));
  // Never assigned: NUL bytes, which read back as the empty date.
  EXPECT_EQ(reg.RecordBytes(1).substr(9, 8), std::string(8, '\0'));
  // After Add the current record is the one just posted, here the second.
  EXPECT_EQ(t->RecNo(), 2);
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "Петров");
  EXPECT_TRUE(t->FieldByName("DCERTIF").IsNull());
  EXPECT_EQ(t->FieldByName("cCERTIF").AsString(), "А 0000005");
  t->Close();
  auto again = reg.Open();
  EXPECT_EQ(again->RecordCount(), 2);
  EXPECT_EQ(again->FieldByName("LNAME").AsString(), "Иванов");
  EXPECT_EQ(again->FieldByName("DCERTIF").AsInteger(), EncodeDate(2007, 1, 10));
}

// Insert on record 2 of 3 still writes physical record 3, the fourth slot, and the new record
// becomes current as RecNo 4.
TEST(DbfTable, InsertInTheMiddleStillGoesToTheEnd) {
  Register reg;
  auto t = reg.Create();
  for (int i = 1; i <= 3; ++i) Register::Add(*t, "В", i, ("N" + std::to_string(i)).c_str());
  t->SetRecNo(2);
  t->Insert();
  t->FieldByName("LNAME").SetAsString("new");
  t->Post();
  EXPECT_EQ(reg.RecordBytes(3).substr(17, 3), "new");
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "new");
  EXPECT_EQ(t->RecNo(), 4);
}

TEST(DbfTable, EditWritesInPlaceAndCancelWritesNothing) {
  Register reg;
  auto t = reg.Create();
  Register::Add(*t, "В", 1, "Один");
  Register::Add(*t, "В", 2, "Два");
  t->First();
  t->Edit();
  t->FieldByName("LNAME").SetAsString("Первый");
  // Until Post or Cancel, OldValue still holds the text read from the file.
  EXPECT_EQ(t->FieldByName("LNAME").OldValue().Text(), "Один");
  std::string before = reg.Bytes();
  t->Cancel();
  EXPECT_EQ(reg.Bytes(), before);
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "Один");
  t->Edit();
  t->FieldByName("LNAME").SetAsString("Первый");
  t->Post();
  // An edit rewrites the record where it stands, so the header count stays at 2.
  EXPECT_EQ(reg.HeaderCount(), 2u);
  EXPECT_EQ(reg.RecordBytes(0).substr(17, 6), Utf8ToCp866("Первый"));
}

TEST(DbfTable, DeleteMarksTheRecord) {
  Register reg;
  auto t = reg.Create();
  Register::Add(*t, "В", 1, "Один");
  // Delete only marks the flag byte with '*'. The header count keeps the record, but the view
  // drops it, leaving the table empty with RecNo 0.
  t->Delete();
  EXPECT_EQ(reg.HeaderCount(), 1u);
  EXPECT_EQ(reg.RecordBytes(0)[0], '*');
  EXPECT_EQ(t->RecordCount(), 0);
  EXPECT_TRUE(t->IsEmpty());
  EXPECT_EQ(t->RecNo(), 0);
  t->Close();
  EXPECT_EQ(reg.Open()->RecordCount(), 0);
}

TEST(DbfTable, OnlySpaceFlaggedRecordsAreShown) {
  Register reg;
  {
    auto t = reg.Create();
    for (int i = 1; i <= 3; ++i) Register::Add(*t, "В", i, ("N" + std::to_string(i)).c_str());
  }
  std::string b = reg.Bytes();
  // A NUL flag is neither ' ' nor '*', yet N2 is still hidden: only a space flag makes a record
  // visible.
  b[kHeaderLen + kRecSize] = '\0';
  WriteFileBytes(reg.path, b);
  auto t = reg.Open();
  EXPECT_EQ(Names(*t), (std::vector<std::string>{"N1", "N3"}));
}

TEST(DbfTable, RecNoOutsideTheRecordsIsIgnored) {
  Register reg;
  auto t = reg.Create();
  for (int i = 1; i <= 3; ++i) Register::Add(*t, "В", i, "x");
  t->SetRecNo(2);
  // Zero, one past the last record and a negative number each leave the table on record 2.
  for (int n : {0, 4, -1}) {
    t->SetRecNo(n);
    EXPECT_EQ(t->RecNo(), 2);
  }
  EXPECT_EQ(ErrorOf([&] { t->GotoBookmark(3); }), "Bookmark 3 not found");
}

TEST(DbfTable, OpeningRewritesTheCodePageMarkOnly) {
  Register reg;
  {
    auto t = reg.Create();
    Register::Add(*t, "В", 1, "x");
  }
  std::string b = reg.Bytes();
  // Byte 29 is set to 101. Opening writes 0 there and must leave every other byte as it was, while
  // a read-only open keeps the 101.
  b[29] = 101;
  WriteFileBytes(reg.path, b);
  reg.Open();
  std::string after = reg.Bytes();
  EXPECT_EQ(after[29], 0);
  b[29] = 0;
  EXPECT_EQ(after, b);
  // A read-only table leaves the file alone.
  after[29] = 101;
  WriteFileBytes(reg.path, after);
  auto ro = MakeTable(reg.path);
  ro->ReadOnly = true;
  ro->Open();
  EXPECT_EQ(reg.Bytes()[29], 101);
}

TEST(DbfTable, OldFormatVersionIsConverted) {
  Register reg;
  {
    auto t = reg.Create();
    Register::Add(*t, "Б", 77, "Старый");
  }
  std::string b = reg.Bytes();
  // Byte 14 is the version that FileVers reports; 3 is older than the Vers 4 the table is declared
  // with.
  b[14] = 3;
  WriteFileBytes(reg.path, b);
  {
    // Without an OnUserConvert handler the old file opens as it is, and no _old copy is made.
    auto plain = MakeTable(reg.path);
    plain->Open();
    EXPECT_EQ(plain->FileVers(), 3);
    EXPECT_EQ(plain->RecordCount(), 1);
  }
  EXPECT_FALSE(fileio::Files().Exists(reg.path + "_old"));
  auto t = MakeTable(reg.path);
  int calls = 0;
  std::vector<std::string> events;
  t->AfterOpen = [&](TDataSet&) { events.push_back("AfterOpen"); };
  // With a handler, the open calls it once with the old version, Converting is true meanwhile,
  // self is the new file and old is the copy. Only the three stored columns are copied, because
  // cCERTIF is calculated from them.
  t->OnUserConvert = [&](TmDbfTable& self, TmDbfTable& old, std::uint8_t oldVers) {
    ++calls;
    EXPECT_EQ(oldVers, 3);
    EXPECT_TRUE(self.Converting());
    for (old.First(); !old.Eof(); old.Next()) {
      self.Append();
      for (const char* f : {"SCERTIF", "NCERTIF", "LNAME"})
        self.FieldByName(f).SetValue(old.FieldByName(f).Value());
      self.Post();
    }
  };
  t->Open();
  EXPECT_EQ(calls, 1);
  // AfterOpen fires once, for the open as a whole, and not for the copy opened inside the
  // conversion.
  EXPECT_EQ(events, (std::vector<std::string>{"AfterOpen"}));
  EXPECT_EQ(t->FileVers(), 4);
  EXPECT_FALSE(t->Converting());
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "Старый");
  EXPECT_EQ(t->FieldByName("cCERTIF").AsString(), "Б 0000077");
  EXPECT_EQ(reg.Bytes()[14], 4);
  // The _old file holds exactly the bytes from before the conversion, version 3 included.
  EXPECT_EQ(ReadFileBytes(reg.path + "_old"), b);
}

TEST(DbfTable, FailureMessages) {
  Register reg;
  auto t = reg.Create();
  Register::Add(*t, "В", 1, "x");
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string message;
  };
  // Each case runs through ErrorOf and must give exactly its message. The first three are refused
  // because the table is open, and the field assignment because the table is only browsing.
  std::vector<Case> cases = {
      {"exclusive while open", [&] { t->SetExclusive(true); },
       "Не могу выполнить эту операцию для открытого набора данных (dataset)"},
      {"date-time mode while open", [&] { t->SetDateTimeAsDate(true); },
       "Не могу выполнить эту операцию для открытого набора данных (dataset)"},
      {"create while open", [&] { t->CreateTable(); },
       "Не могу выполнить эту операцию для открытого набора данных (dataset)"},
      {"assign in browse", [&] { t->FieldByName("LNAME").SetAsString("y"); },
       "Набор данных (Dataset) не в режиме редактирования или вставки"},
      {"find key unknown field", [&] { t->FindKey("NOPE", "1", 0); }, "Поле 'NOPE' не найдено"},
      {"find in index unknown field", [&] { t->FindInIndex("NOPE", "1", 0); }, "Поле 'NOPE' не найдено"},
      {"missing file",
       [&] {
         auto m = MakeTable(reg.dir.File("none.031"));
         m->Open();
       },
       "Open: Table file not found"},
      {"declared field without column",
       [&] {
         // A declared field with no column of that name fails the open.
         auto m = MakeTable(reg.path);
         m->Add<TStringField>("EXTRA", 5);
         m->Open();
       },
       "Поле 'EXTRA' не найдено"},
      {"declared field of another type",
       [&] {
         // Only NCERTIF is declared, as Float, while the column is an integer one, so the open
         // reports both types.
         auto m = std::make_unique<TmDbfTable>();
         m->TableName = reg.path;
         m->SetExclusive(false);
         m->Add<TFloatField>("NCERTIF");
         m->Open();
       },
       "Неверный тип поля 'NCERTIF', ожидается: Float, установлено: Integer"},
  };
  for (auto& c : cases) EXPECT_EQ(ErrorOf(c.run), c.message) << c.name;
  t->Close();
  // Once the table is closed, sorting and both searches are refused with the closed-dataset
  // message.
  for (auto op : std::vector<std::function<void()>>{[&] { t->SortByField(nullptr, false); },
                                                    [&] { t->FindKey("LNAME", "x", 0); },
                                                    [&] { t->FindInIndex("LNAME", "x", 0); }})
    EXPECT_EQ(ErrorOf(op), "Не могу выполнить эту операцию для закрытого набора данных (dataset)");
  // A second exclusive open is refused by the platform.
  auto a = reg.Open(true);
  // The first exclusive open, held in `a`, is kept for the rest of the test, so the second one
  // must produce some error.
  EXPECT_NE(ErrorOf([&] { reg.Open(true); }), "(no error)");
}

namespace {

// The system refuses every open for lack of rights (root would not be
// refused by file modes).
struct NoRights : fileio::FileSystem {
  // Every open throws EAccessDenied. Exists reports true for any path, so the failure can only
  // come from Open.
  std::unique_ptr<fileio::File> Open(const std::string& path, fileio::Access, fileio::Share) override {
    throw fileio::EAccessDenied(path);
  }
  bool Exists(const std::string&) override { return true; }
  bool Remove(const std::string&) override { return false; }
};

}  // namespace

TEST(DbfTable, NoRightsToTheFile) {
  Register reg;
  reg.Create();
  // The register was created with the default file system, and NoRights governs only this scope.
  fileio::ScopedFileSystem fs(std::make_shared<NoRights>());
  auto t = MakeTable(reg.path);
  // The message names the path, and the failed open leaves the table closed.
  EXPECT_EQ(ErrorOf([&] { t->Open(); }), "Недостаточно прав на файл \"" + reg.path + "\"");
  EXPECT_FALSE(t->Active());
}

TEST(DbfTable, ReadOnlyRefusesWrites) {
  Register reg;
  {
    auto t = reg.Create();
    Register::Add(*t, "В", 1, "x");
  }
  const std::string before = reg.Bytes();
  auto t = MakeTable(reg.path);
  t->ReadOnly = true;
  t->Open();
  t->Edit();
  t->FieldByName("LNAME").SetAsString("y");
  // A read-only table still lets the user edit, but Post fails with the write error and stays in
  // dsEdit, so the typed value is kept.
  EXPECT_EQ(ErrorOf([&] { t->Post(); }), "Ошибка записи потока");
  EXPECT_EQ(t->State(), TDataSetState::dsEdit);
  t->Cancel();
  EXPECT_EQ(ErrorOf([&] { t->Delete(); }), "Ошибка записи потока");
  t->Append();
  EXPECT_EQ(ErrorOf([&] { t->Post(); }), "Ошибка записи потока");
  EXPECT_EQ(t->State(), TDataSetState::dsInsert);
  // None of the three refused writes touched the file.
  EXPECT_EQ(reg.Bytes(), before);
}

TEST(DbfTable, AnsiTableSwitchesTextAtOnce) {
  Register reg;
  auto t = reg.Create();
  Register::Add(*t, "В", 1, "Иванов");
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "Иванов");
  // The switch takes effect on the open table: the stored CP866 bytes are now decoded as CP1251,
  // and the next post encodes in CP1251.
  t->SetAnsiTable(true);
  // The same bytes read as CP1251.
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), Cp1251ToUtf8(Utf8ToCp866("Иванов")));
  t->Edit();
  t->FieldByName("LNAME").SetAsString("Сидоров");
  t->Post();
  EXPECT_EQ(reg.RecordBytes(0).substr(17, 7), Utf8ToCp1251("Сидоров"));
}

TEST(DbfTable, DeclaredTextFieldsFollowTheColumnWidth) {
  Register reg;
  reg.Create()->Close();
  auto t = MakeTable(reg.path);
  // A declared size of 60 is cut to the column's 40 at open.
  t->FieldByName("LNAME").SetSize(60);
  t->Open();
  EXPECT_EQ(t->FieldByName("LNAME").Size(), 40);
  t->Close();
  // A narrower field sees the column cut to its size.
  auto n = MakeTable(reg.path);
  // With a size of 3, the assignment keeps "Абв". The column is still 40 wide, so the fourth byte
  // written is space padding.
  n->FieldByName("LNAME").SetSize(3);
  n->Open();
  n->Append();
  n->FieldByName("LNAME").SetAsString("Абвгд");
  EXPECT_EQ(n->FieldByName("LNAME").AsString(), "Абв");
  n->Post();
  EXPECT_EQ(reg.RecordBytes(0).substr(17, 4), Utf8ToCp866("Абв") + " ");
}

TEST(DbfTable, FieldsFromTheColumnsWhenNoneAreDeclared) {
  Register reg;
  {
    auto t = reg.Create();
    Register::Add(*t, "В", 42, "Иванов", EncodeDate(2007, 2, 1));
  }
  TmDbfTable t;
  t.TableName = reg.path;
  // The name is given in lower case, yet the NCERTIF column becomes a string field holding the raw
  // right-aligned "     42".
  t.ForceStringFields = {"ncertif"};
  t.Open();
  // With no declared fields, one field is made for each of the four columns, and none for the
  // calculated key.
  ASSERT_EQ(t.FieldCount(), 4);
  EXPECT_EQ(t.Field(1).DataType(), TFieldType::ftString);
  EXPECT_EQ(t.FieldByName("NCERTIF").AsString(), "     42");
  EXPECT_EQ(t.FieldByName("DCERTIF").DataType(), TFieldType::ftDate);
  EXPECT_EQ(t.FieldByName("DCERTIF").DisplayText(), "01.02.2007");
  t.Close();
  EXPECT_EQ(t.FieldCount(), 0);  // made at open, gone at close
}

TEST(DbfTable, RefreshShowsOtherTablesWork) {
  Register reg;
  auto a = reg.Create();
  Register::Add(*a, "В", 1, "A1");
  Register::Add(*a, "В", 2, "A2");
  auto b = reg.Open();  // the second workstation
  Register::Add(*b, "В", 3, "B3");
  // b's append is not seen by a until a refresh or an append of its own.
  EXPECT_EQ(a->RecordCount(), 2);
  b->First();
  b->Delete();  // A1 gone
  // a still lists A1 but skips it when reading.
  a->First();
  // a's view still lists A1, but reading skips the deleted record, so First lands on A2.
  EXPECT_EQ(a->FieldByName("LNAME").AsString(), "A2");
  a->SetRecNo(2);
  int scrolls = 0;
  a->AfterScroll = [&](TDataSet&) { ++scrolls; };
  a->Refresh();
  EXPECT_GE(scrolls, 1);
  // The refresh drops A1 and adds B3, while the current record stays on A2.
  EXPECT_EQ(Names(*a), (std::vector<std::string>{"A2", "B3"}));
  EXPECT_EQ(a->FieldByName("LNAME").AsString(), "A2");
  // An own append sees the other's records too.
  Register::Add(*b, "В", 4, "B4");
  Register::Add(*a, "В", 5, "A5");
  EXPECT_EQ(Names(*a), (std::vector<std::string>{"A2", "B3", "B4", "A5"}));
  // The header counts five records, because deleted A1 still occupies its slot in the file.
  EXPECT_EQ(reg.HeaderCount(), 5u);
}

TEST(DbfTable, FilteredAppliesOnlyWhileBrowsing) {
  Register reg;
  auto t = reg.Create();
  for (int i = 1; i <= 4; ++i) Register::Add(*t, "В", i, ("N" + std::to_string(i)).c_str());
  t->OnFilterRecord = [](TDataSet& d, bool& accept) {
    accept = d.FieldByName("NCERTIF").AsInteger() % 2 == 0;
  };
  // SetFiltered is ignored while editing and while closed, so it takes effect only in browse
  // state.
  t->Edit();
  t->SetFiltered(true);
  EXPECT_FALSE(t->Filtered());
  t->Cancel();
  t->SetFiltered(true);
  EXPECT_TRUE(t->Filtered());
  // The filter accepts even numbers, N2 and N4.
  EXPECT_EQ(Names(*t), (std::vector<std::string>{"N2", "N4"}));
  t->Close();
  t->SetFiltered(false);  // ignored while closed
  EXPECT_TRUE(t->Filtered());
  TmDbfTable closed;
  // A table that was never opened stays unfiltered.
  closed.SetFiltered(true);
  EXPECT_FALSE(closed.Filtered());
}

TEST(DbfTable, ConvertingSkipsEventsAndRebuildsOnceAtTheEnd) {
  Register reg;
  auto t = reg.Create();
  Register::Add(*t, "В", 9, "first");
  auto* idx = t->AddIndex("cCERTIF");
  int posts = 0, scrolls = 0;
  t->BeforePost = [&](TDataSet&) { ++posts; };
  t->AfterScroll = [&](TDataSet&) { ++scrolls; };
  // While converting, BeforePost and AfterScroll do not fire and the index is not updated on each
  // append, but RecordCount and stored-column searches see every record.
  t->SetConverting(true);
  for (int i = 1; i <= 5; ++i) Register::Add(*t, "В", i, "bulk");
  EXPECT_EQ(posts, 0);
  EXPECT_EQ(scrolls, 0);
  EXPECT_EQ(t->RecordCount(), 6);
  EXPECT_EQ(idx->Count(), 1);  // not rebuilt per append
  // A search on a stored column still sees every record.
  EXPECT_EQ(t->KeyHolders("LNAME", "bulk", 0), (std::vector<int>{1, 2, 3, 4, 5}));
  // Ending the conversion rebuilds the index to all 6 records and moves to record 1 with a single
  // AfterScroll.
  t->SetConverting(false);
  EXPECT_EQ(idx->Count(), 6);
  EXPECT_EQ(t->RecNo(), 1);
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(t->FieldByName("cCERTIF").AsString(), "В 0000009");
}

// A bulk load into a shared register writes its records in blocks: what
// another workstation appends meanwhile is kept, the load's records follow
// it, and every record is in the file when converting ends.
TEST(DbfTable, BulkLoadKeepsWhatOthersAppendMeanwhile) {
  // The load of 3 fits one block and the load of 6000 needs several. The other table appends once
  // mid-load, at i = 2 for 3 and at i = 3001 for 6000.
  for (int total : {3, 6000}) {  // one block; several blocks
    SCOPED_TRACE(total);
    Register reg;
    auto t = reg.Create();
    auto other = reg.Open();
    t->SetConverting(true);
    for (int i = 1; i <= total; ++i) {
      Register::Add(*t, "В", i, "bulk");
      // Each appended record must read back at once, even while it is held back from the file.
      ASSERT_EQ(t->FieldByName("NCERTIF").AsInteger(), i);  // read back before it is written
      if (i == total / 2 + 1) Register::Add(*other, "Г", 900000, "other");
    }
    // An edit while loading changes the record it was made on.
    t->Edit();
    t->FieldByName("LNAME").SetAsString("edited");
    t->Post();
    t->SetConverting(false);
    // The header count covers the load plus the other table's single record.
    EXPECT_EQ(reg.HeaderCount(), static_cast<std::uint32_t>(total + 1));
    EXPECT_EQ(t->RecordCount(), total + 1);
    auto check = reg.Open();
    std::map<int, std::string> byNumber;
    for (int row = 0; row < check->RecordCount(); ++row) {
      TDisplayRow r(*check, row);
      byNumber[check->FieldByName("NCERTIF").AsInteger()] = check->FieldByName("LNAME").AsString();
    }
    ASSERT_EQ(byNumber.size(), static_cast<std::size_t>(total + 1));
    EXPECT_EQ(byNumber[900000], "other");
    EXPECT_EQ(byNumber[total], "edited");
    EXPECT_EQ(byNumber[total - 1], "bulk");
    EXPECT_EQ(byNumber.begin()->first, 1);
  }
}

// A disk that fills up during a bulk load keeps every record that fit, as
// record-by-record writes did, and the load reports the failure.
TEST(DbfTable, BulkLoadOnAFullDiskKeepsTheRecordsThatFit) {
  Register reg;
  auto fs = std::make_shared<FaultyFs>();
  fs->suffix = ".031";
  // The cap is the header plus 1000 records plus 10 bytes, which is 47 bytes short of a 1001st
  // 57-byte record, so exactly 1000 records fit.
  fs->sizeCap = kHeaderLen + 1000 * kRecSize + 10;
  {
    fileio::ScopedFileSystem scoped(fs);
    auto t = reg.Create();
    t->SetConverting(true);
    for (int i = 1; i <= 3000; ++i) Register::Add(*t, "В", i, "bulk");
    // The failure shows up when converting ends, and the table then counts only the records that
    // reached the file.
    EXPECT_THROW(t->SetConverting(false), EWriteError);
    EXPECT_EQ(t->RecordCount(), 1000);
  }
  EXPECT_EQ(reg.HeaderCount(), 1000u);
  auto check = reg.Open();
  ASSERT_EQ(check->RecordCount(), 1000);
  check->Last();
  EXPECT_EQ(check->FieldByName("NCERTIF").AsInteger(), 1000);
}

// A block that fails once, whose records then all fit one at a time: the
// load is complete and says so.
TEST(DbfTable, BulkLoadWhoseRecordsFitAfterAllSucceeds) {
  Register reg;
  auto fs = std::make_shared<FaultyFs>();
  fs->suffix = ".031";
  {
    fileio::ScopedFileSystem scoped(fs);
    auto t = reg.Create();
    // The first block write stops after 1000 bytes, once only. The records must then all go in,
    // and ending the conversion must not throw.
    fs->writeBudget = 1000;  // the first block breaks off after 1000 bytes
    fs->failOnce = true;
    t->SetConverting(true);
    for (int i = 1; i <= 3000; ++i) Register::Add(*t, "В", i, "bulk");
    EXPECT_NO_THROW(t->SetConverting(false));
    EXPECT_EQ(t->RecordCount(), 3000);
  }
  EXPECT_EQ(reg.HeaderCount(), 3000u);
  auto check = reg.Open();
  ASSERT_EQ(check->RecordCount(), 3000);
  check->Last();
  EXPECT_EQ(check->FieldByName("NCERTIF").AsInteger(), 3000);
}

TEST(DbfTable, ViewsAreBuiltFromLargeBlocks) {
  Register reg;
  {
    auto t = reg.Create(true);
    t->SetConverting(true);
    for (int i = 0; i < 3000; ++i) Register::Add(*t, "В", i, "x");
    t->SetConverting(false);
  }
  int reads = 0;
  // Every pread through the wrapped default calls is counted. The file was written beforehand with
  // the ordinary file system.
  fileio::SysCalls calls = fileio::DefaultSysCalls();
  auto pread = calls.pread;
  calls.pread = [&](int fd, void* buf, std::size_t n, off_t off) {
    ++reads;
    return pread(fd, buf, n, off);
  };
  fileio::ScopedFileSystem fs(fileio::MakePosixFileSystem(calls));
  auto t = MakeTable(reg.path);
  t->AddIndex("cCERTIF");
  t->Open();
  // The 3000 records of 57 bytes make 171000 bytes, and with the cCERTIF index the open stays
  // under 20 reads.
  EXPECT_EQ(t->RecordCount(), 3000);
  // Main and key view in one pass over 171 KB: a handful of reads, not
  // one per record.
  EXPECT_LT(reads, 20);
  reads = 0;
  // A walk with the controls held still reads ahead too.
  t->DisableControls();
  int seen = 0;
  for (t->First(); !t->Eof(); t->Next()) ++seen;
  t->EnableControls();
  EXPECT_EQ(seen, 3000);
  // A walk of 3000 records with controls held stays under 30 reads.
  EXPECT_LT(reads, 3000 / 100);
}

TEST(DbfTable, EventOrderOfTheTable) {
  Register reg;
  reg.Create()->Close();
  auto t = MakeTable(reg.path);
  std::vector<std::string> log;
  // Each spy logs its event's name with the RecNo at that moment. It captures the string literal's
  // pointer, which lives for the whole program.
  auto spy = [&](TDataSet::TDataSetNotify& ev, const char* name) {
    ev = [&log, name](TDataSet& d) { log.push_back(std::string(name) + ":" + std::to_string(d.RecNo())); };
  };
  spy(t->BeforeOpen, "BeforeOpen");
  spy(t->AfterOpen, "AfterOpen");
  spy(t->BeforeInsert, "BeforeInsert");
  spy(t->AfterInsert, "AfterInsert");
  spy(t->OnNewRecord, "OnNewRecord");
  spy(t->BeforeEdit, "BeforeEdit");
  spy(t->AfterEdit, "AfterEdit");
  spy(t->BeforePost, "BeforePost");
  spy(t->AfterPost, "AfterPost");
  spy(t->BeforeDelete, "BeforeDelete");
  spy(t->AfterDelete, "AfterDelete");
  spy(t->BeforeScroll, "BeforeScroll");
  spy(t->AfterScroll, "AfterScroll");
  spy(t->BeforeRefresh, "BeforeRefresh");
  spy(t->AfterRefresh, "AfterRefresh");
  using L = std::vector<std::string>;
  t->Open();
  // Opening fires AfterScroll both before and after AfterOpen, with RecNo 0 on the empty file.
  EXPECT_EQ(log, (L{"BeforeOpen:0", "AfterScroll:0", "AfterOpen:0", "AfterScroll:0"}));
  log.clear();
  Register::Add(*t, "В", 1, "a");
  // The scroll after a post comes once the record is written, before AfterPost.
  EXPECT_EQ(log, (L{"BeforeInsert:0", "BeforeScroll:0", "OnNewRecord:0", "AfterInsert:0", "AfterScroll:0",
                    "BeforePost:0", "AfterScroll:1", "AfterPost:1"}));
  Register::Add(*t, "В", 2, "b");
  log.clear();
  t->First();
  t->Edit();
  t->FieldByName("LNAME").SetAsString("c");
  t->Post();
  // First moves from record 2 to 1, and the post is followed by an AfterScroll before AfterPost.
  EXPECT_EQ(log, (L{"BeforeScroll:2", "AfterScroll:1", "BeforeEdit:1", "AfterEdit:1", "BeforePost:1",
                    "AfterScroll:1", "AfterPost:1"}));
  log.clear();
  t->Refresh();
  // Refresh fires its two AfterScroll events before BeforeRefresh.
  EXPECT_EQ(log, (L{"AfterScroll:1", "AfterScroll:1", "BeforeRefresh:1", "AfterRefresh:1"}));
  log.clear();
  t->Delete();
  EXPECT_EQ(log, (L{"BeforeDelete:1", "BeforeScroll:1", "AfterDelete:1", "AfterScroll:1"}));
  log.clear();
  t->SortByField(&t->FieldByName("LNAME"), false);
  // Sorting fires only a single AfterScroll.
  EXPECT_EQ(log, (L{"AfterScroll:1"}));
}

TEST(DbfTable, AWalkWithControlsHeldStillSeesItsOwnEdits) {
  Register reg;
  auto t = reg.Create();
  for (int i = 1; i <= 20; ++i) Register::Add(*t, "В", i, "Прежний");
  t->DisableControls();
  t->First();
  // Nine Next calls from First reach record 10, which is index 9 in `want`.
  for (int i = 1; i < 10; ++i) t->Next();
  t->Edit();
  t->FieldByName("LNAME").SetAsString("Исправлен");
  t->Post();
  t->Next();
  // Moving away and back while controls are held must show the posted text, not a copy read ahead
  // before the edit.
  t->Prior();
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "Исправлен");
  // Read again from the start of the same walk.
  std::vector<std::string> names;
  for (t->First(); !t->Eof(); t->Next()) names.push_back(t->FieldByName("LNAME").AsString());
  t->EnableControls();
  std::vector<std::string> want(20, "Прежний");
  want[9] = "Исправлен";
  EXPECT_EQ(names, want);
}
