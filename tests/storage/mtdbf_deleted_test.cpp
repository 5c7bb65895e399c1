// Records marked deleted: read while still in the file, and brought back.
#include <gtest/gtest.h>

#include "mtdbf_fixture.h"
#include "support/errors.h"

using namespace tilorm;
using namespace tilorm::test;

namespace {

// N1 … N`n`, then the records numbered in `deleted` deleted.
std::unique_ptr<TmDbfTable> WithDeleted(Register& reg, int n, std::vector<int> deleted,
                                        bool exclusive = false) {
  auto t = reg.Create(exclusive);
  for (int i = 1; i <= n; ++i) Register::Add(*t, "В", i, ("N" + std::to_string(i)).c_str());
  for (int phys : deleted) {
    t->First();
    while (t->PhysRecNo() != phys) t->Next();
    t->Delete();
  }
  return t;
}

std::vector<std::string> DeletedNames(TmDbfTable& t) {
  std::vector<std::string> out;
  t.ForEachDeleted([&](std::int32_t phys) {
    out.push_back(std::to_string(phys) + ":" + t.FieldByName("LNAME").AsString() + ":" +
                  t.FieldByName("cCERTIF").AsString());
  });
  return out;
}

}  // namespace

TEST(DbfDeleted, ListedWithTheirCalculatedFieldsWithoutMovingTheCurrentRecord) {
  Register reg;
  auto t = WithDeleted(reg, 4, {1, 3});
  t->First();
  EXPECT_EQ(DeletedNames(*t), (std::vector<std::string>{"1:N2:В 0000002", "3:N4:В 0000004"}));
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "N1");
  EXPECT_EQ(t->FieldByName("cCERTIF").AsString(), "В 0000001");
  EXPECT_EQ(t->RecNo(), 1);
}

TEST(DbfDeleted, UndeleteChangesTheFlagByteAloneAndTheViewsFollow) {
  for (bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    Register reg;
    auto t = WithDeleted(reg, 4, {1}, exclusive);
    TDbfCursor* byName = t->AddIndex("LNAME");
    t->SortByField(&t->FieldByName("LNAME"), true);
    ASSERT_EQ(Names(*t), (std::vector<std::string>{"N4", "N3", "N1"}));
    const std::string before = reg.Bytes();
    t->Undelete(1);
    std::string want = before;
    want[kHeaderLen + kRecSize] = ' ';
    EXPECT_EQ(reg.Bytes(), want);
    // Back in its sorted place, current, and found by key.
    EXPECT_EQ(Names(*t), (std::vector<std::string>{"N4", "N3", "N2", "N1"}));
    EXPECT_EQ(t->RecordCount(), 4);
    EXPECT_EQ(t->FieldByName("LNAME").AsString(), "N2");
    EXPECT_EQ(t->RecNo(), 3);
    EXPECT_EQ(byName->Count(), 4);
    EXPECT_EQ(t->KeyHolders("cCERTIF", "В 0000002", 0), std::vector<int>{1});
    EXPECT_TRUE(DeletedNames(*t).empty());
  }
}

TEST(DbfDeleted, WhatCannotBeBroughtBackIsRefusedAndNothingIsWritten) {
  Register reg;
  auto t = WithDeleted(reg, 3, {2});
  t->First();
  const std::string before = reg.Bytes();
  struct Case {
    std::int32_t phys;
    std::string message;
  } cases[] = {
      {0, "Запись с номером 0 не помечена как удалённая."},
      {3, "В файле нет записи с номером 3 (записей в нём: 3)."},
      {-1, "В файле нет записи с номером -1 (записей в нём: 3)."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { t->Undelete(c.phys); }), c.message) << c.phys;
    EXPECT_EQ(reg.Bytes(), before);
  }
  // The check sees the record and may refuse it.
  std::string seen;
  EXPECT_EQ(ErrorOf([&] {
              t->Undelete(2, [&] {
                seen = t->FieldByName("cCERTIF").AsString();
                throw Exception("занят");
              });
            }),
            "занят");
  EXPECT_EQ(seen, "В 0000003");
  EXPECT_EQ(reg.Bytes(), before);
  EXPECT_EQ(Names(*t), (std::vector<std::string>{"N1", "N2"}));
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "N1");
  // Not in the middle of an edit.
  t->Edit();
  EXPECT_EQ(ErrorOf([&] { t->Undelete(2); }), TmDbfTable::kWhileEditing);
  t->Cancel();
  EXPECT_EQ(reg.Bytes(), before);
  t->Close();
  auto ro = reg.Open();
  ro->Close();
  ro->ReadOnly = true;
  ro->Open();
  EXPECT_NE(ErrorOf([&] { ro->Undelete(2); }), kNoError);
  EXPECT_EQ(reg.Bytes(), before);
}
