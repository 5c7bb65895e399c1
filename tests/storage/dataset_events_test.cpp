/*
 * Checks the TDataSet behaviour that TestStore, an in-memory store, runs on. It covers the order
 * of the Before/After events and the store's own steps for each operation, and the state each
 * handler sees. It also covers how a throwing handler or a failing post leaves the dataset, cursor
 * moves at the edges, calculated fields, and the rules for assigning values. Display rows read
 * without moving, Locate, and the data links that keep controls in step are tested too. Lowercase
 * log entries such as "open", "post" and "delete" mark the store's own steps between the events.
 * Most tests build a fresh Fixture and call Start, so each begins open on N=1 with an empty log.
 */
#include <gtest/gtest.h>

#include "dataset_teststore.h"

using namespace tilorm;
using tilorm::test::TestStore;
using Log = std::vector<std::string>;

namespace {

// A store with fields N (integer), S (text 10), a calculated C = S + "!"
// and rows N=1..count.
struct Fixture {
  Log log;  // outlives the store, which logs its close
  int calcRuns = 0;
  TestStore ds;
  // The rows hold only N and S. C has no stored column and is filled by OnCalcFields on each
  // fetch: S='r2' gives C='r2!', which fits C's 12 characters because S holds at most 10.
  explicit Fixture(int count = 3) {
    ds.Add<TIntegerField>("N");
    ds.Add<TStringField>("S", 10);
    auto* c = ds.Add<TStringField>("C", 12);
    c->FieldKind = TFieldKind::fkCalculated;
    for (int i = 1; i <= count; ++i) ds.rows.push_back({FieldValue(i), FieldValue("r" + std::to_string(i))});
    ds.OnCalcFields = [this](TDataSet& d) {
      ++calcRuns;
      d.FieldByName("C").SetAsString(d.FieldByName("S").AsString() + "!");
    };
  }
  // Logging starts after Open and the log is cleared, so a test sees only what follows, with the
  // cursor on N=1.
  void Start() {
    ds.Open();
    ds.LogEvents(log);
    log.clear();
  }
  int N() { return ds.FieldByName("N").AsInteger(); }
};

}  // namespace

TEST(DataSetEvents, OpenAndClose) {
  Fixture f;
  f.ds.LogEvents(f.log);
  // Assigned after LogEvents, this replaces its AfterOpen entry; N=1 shows that the first record
  // is already loaded when AfterOpen runs.
  f.ds.AfterOpen = [&](TDataSet& d) { f.log.push_back("AfterOpen N=" + d.FieldByName("N").AsString()); };
  f.ds.Open();
  EXPECT_EQ(f.log, (Log{"BeforeOpen", "open", "AfterOpen N=1", "AfterScroll"}));
  EXPECT_TRUE(f.ds.Bof());
  EXPECT_FALSE(f.ds.Eof());
  f.log.clear();
  f.ds.Close();
  EXPECT_EQ(f.log, (Log{"BeforeClose", "AfterClose"}));
  // After Close there is no current record, so field values read as null.
  EXPECT_TRUE(f.ds.FieldByName("N").IsNull());
}

TEST(DataSetEvents, EveryOperationInOrder) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> prepare, run;
    Log expected;
  };
  // Each case runs on a fresh open fixture, and prepare's events are cleared before run, so only
  // run's sequence is compared. In "first", Last is called beforehand so First really moves.
  std::vector<Case> cases = {
      {"next", nullptr, [](Fixture& f) { f.ds.Next(); }, {"BeforeScroll", "AfterScroll"}},
      {"first",
       [](Fixture& f) { f.ds.Last(); },
       [](Fixture& f) { f.ds.First(); },
       {"BeforeScroll", "AfterScroll"}},
      {"moveby", nullptr, [](Fixture& f) { f.ds.MoveBy(2); }, {"BeforeScroll", "AfterScroll"}},
      {"recno", nullptr, [](Fixture& f) { f.ds.SetRecNo(3); }, {"BeforeScroll", "AfterScroll"}},
      {"bookmark", nullptr, [](Fixture& f) { f.ds.GotoBookmark(2); }, {"BeforeScroll", "AfterScroll"}},
      {"insert",
       nullptr,
       [](Fixture& f) { f.ds.Insert(); },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}},
      {"append",
       nullptr,
       [](Fixture& f) { f.ds.Append(); },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}},
      {"edit", nullptr, [](Fixture& f) { f.ds.Edit(); }, {"BeforeEdit", "AfterEdit"}},
      {"post edit",
       [](Fixture& f) {
         f.ds.Edit();
         f.ds.FieldByName("S").SetAsString("x");
       },
       [](Fixture& f) { f.ds.Post(); },
       {"BeforePost", "post", "AfterPost"}},
      {"cancel edit",
       [](Fixture& f) { f.ds.Edit(); },
       [](Fixture& f) { f.ds.Cancel(); },
       {"BeforeCancel", "AfterCancel"}},
      {"cancel insert",
       [](Fixture& f) { f.ds.Insert(); },
       [](Fixture& f) { f.ds.Cancel(); },
       {"BeforeCancel", "BeforeScroll", "AfterCancel", "AfterScroll"}},
      {"delete",
       nullptr,
       [](Fixture& f) { f.ds.Delete(); },
       {"BeforeDelete", "BeforeScroll", "delete", "AfterDelete", "AfterScroll"}},
      {"refresh", nullptr, [](Fixture& f) { f.ds.Refresh(); }, {"BeforeRefresh", "AfterRefresh"}},
      // Moving away from a changed record posts it first.
      {"next while edited",
       [](Fixture& f) {
         f.ds.Edit();
         f.ds.FieldByName("S").SetAsString("x");
       },
       [](Fixture& f) { f.ds.Next(); },
       {"BeforePost", "post", "AfterPost", "BeforeScroll", "AfterScroll"}},
      {"next while unchanged edit",
       [](Fixture& f) { f.ds.Edit(); },
       [](Fixture& f) { f.ds.Next(); },
       {"BeforeCancel", "AfterCancel", "BeforeScroll", "AfterScroll"}},
  };
  for (auto& c : cases) {
    Fixture f;
    f.Start();
    if (c.prepare) c.prepare(f);
    f.log.clear();
    c.run(f);
    EXPECT_EQ(f.log, c.expected) << c.name;
  }
}

TEST(DataSetEvents, StateSeenByEachEvent) {
  Fixture f;
  f.Start();
  std::vector<std::pair<std::string, TDataSetState>> seen;
  // The outer lambda returns a handler that copies n, because n itself ends when spy returns; seen
  // is captured by reference so all five handlers fill one vector.
  auto spy = [&](const char* n) { return [&, n](TDataSet& d) { seen.emplace_back(n, d.State()); }; };
  f.ds.BeforeInsert = spy("BeforeInsert");
  f.ds.OnNewRecord = spy("OnNewRecord");
  f.ds.AfterInsert = spy("AfterInsert");
  f.ds.BeforePost = spy("BeforePost");
  f.ds.AfterPost = spy("AfterPost");
  f.ds.Insert();
  f.ds.FieldByName("N").SetAsInteger(9);
  f.ds.Post();
  using S = TDataSetState;
  // BeforeInsert still sees dsBrowse and AfterPost sees it again; every handler in between sees
  // dsInsert.
  std::vector<std::pair<std::string, TDataSetState>> want = {{"BeforeInsert", S::dsBrowse},
                                                             {"OnNewRecord", S::dsInsert},
                                                             {"AfterInsert", S::dsInsert},
                                                             {"BeforePost", S::dsInsert},
                                                             {"AfterPost", S::dsBrowse}};
  EXPECT_EQ(seen, want);
}

TEST(DataSetEvents, FailingBeforeEventKeepsTheState) {
  struct Case {
    const char* name;
    // A pointer to the handler member lets one table arm a different event in each case.
    TDataSet::TDataSetNotify TDataSet::*event;
    std::function<void(Fixture&)> prepare, run;
    TDataSetState state;
  };
  using S = TDataSetState;
  auto edited = [](Fixture& f) {
    f.ds.Edit();
    f.ds.FieldByName("S").SetAsString("changed");
  };
  std::vector<Case> cases = {
      {"insert", &TDataSet::BeforeInsert, nullptr, [](Fixture& f) { f.ds.Insert(); }, S::dsBrowse},
      {"insert scroll", &TDataSet::BeforeScroll, nullptr, [](Fixture& f) { f.ds.Append(); }, S::dsBrowse},
      {"edit", &TDataSet::BeforeEdit, nullptr, [](Fixture& f) { f.ds.Edit(); }, S::dsBrowse},
      {"post", &TDataSet::BeforePost, edited, [](Fixture& f) { f.ds.Post(); }, S::dsEdit},
      {"cancel", &TDataSet::BeforeCancel, edited, [](Fixture& f) { f.ds.Cancel(); }, S::dsEdit},
      {"delete", &TDataSet::BeforeDelete, nullptr, [](Fixture& f) { f.ds.Delete(); }, S::dsBrowse},
      {"scroll", &TDataSet::BeforeScroll, nullptr, [](Fixture& f) { f.ds.Next(); }, S::dsBrowse},
      {"close", &TDataSet::BeforeClose, nullptr, [](Fixture& f) { f.ds.Close(); }, S::dsBrowse},
  };
  // Every case runs twice, once throwing EAbort and once EDatabaseError, and either exception must
  // pass out unchanged.
  for (bool silent : {true, false}) {
    for (auto& c : cases) {
      Fixture f;
      f.Start();
      if (c.prepare) c.prepare(f);
      f.ds.*(c.event) = [silent](TDataSet&) {
        if (silent) throw EAbort();
        throw EDatabaseError("no");
      };
      // A copy of the stored rows, to show that the failed operation wrote nothing.
      const auto rows = f.ds.rows;
      if (silent) {
        EXPECT_THROW(c.run(f), EAbort) << c.name;
      } else {
        EXPECT_THROW(c.run(f), EDatabaseError) << c.name;
      }
      EXPECT_EQ(f.ds.State(), c.state) << c.name;
      EXPECT_EQ(f.ds.rows, rows) << c.name;
      // The cursor is still on the first record, where Start left it.
      EXPECT_EQ(f.ds.RecNo(), 1) << c.name;
      // In the post and cancel cases the unposted edit survives the failure.
      if (c.state == S::dsEdit) {
        EXPECT_EQ(f.ds.FieldByName("S").AsString(), "changed") << c.name;
      }
      // Cleared so the store's close, logged when the fixture is destroyed, doesn't meet the
      // throwing handler, as it would in the close case.
      f.ds.*(c.event) = nullptr;
    }
  }
}

TEST(DataSetEvents, FailingNewRecordReturnsToTheRecordThatWasCurrent) {
  Fixture f;
  f.Start();
  // On N=2, so a failed insert has to return to record 2 rather than the first.
  f.ds.Next();
  f.ds.OnNewRecord = [](TDataSet&) { throw EAbort(); };
  bool afterInsert = false;
  f.ds.AfterInsert = [&](TDataSet&) { afterInsert = true; };
  for (int mode = 0; mode < 2; ++mode) {
    // mode 0 tries Insert and mode 1 tries Append; the same failing OnNewRecord aborts both.
    EXPECT_THROW(mode ? f.ds.Append() : f.ds.Insert(), EAbort);
    EXPECT_EQ(f.ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(f.N(), 2);
    EXPECT_EQ(f.ds.RecNo(), 2);
  }
  // AfterInsert never ran and the store still holds its 3 rows.
  EXPECT_FALSE(afterInsert);
  EXPECT_EQ(f.ds.rows.size(), 3u);
}

TEST(DataSetEvents, FailedPostKeepsTheEditAndOnPostErrorCanRetry) {
  Fixture f;
  f.Start();
  f.ds.Edit();
  f.ds.FieldByName("S").SetAsString("new");
  // failPost makes the store's post fail with "post failed".
  f.ds.failPost = true;
  EXPECT_THROW(f.ds.Post(), EDatabaseError);
  EXPECT_EQ(f.ds.State(), TDataSetState::dsEdit);
  EXPECT_EQ(f.ds.FieldByName("S").AsString(), "new");
  // Armed again: the handler runs once and asks for daRetry, and the second attempt goes through,
  // so calls stays at 1 and failPost fails only one post.
  f.ds.failPost = true;
  int calls = 0;
  f.ds.OnPostError = [&](TDataSet&, const Exception& e, TDataAction& a) {
    ++calls;
    EXPECT_STREQ(e.what(), "post failed");
    a = TDataAction::daRetry;
  };
  f.ds.Post();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.ds.State(), TDataSetState::dsBrowse);
  // rows[0][1] is S of the first stored row, which now holds the retried value.
  EXPECT_EQ(f.ds.rows[0][1].Text(), "new");
  // daAbort turns the failure into the silent abort.
  f.ds.Edit();
  f.ds.FieldByName("S").SetAsString("again");
  f.ds.failPost = true;
  f.ds.OnPostError = [](TDataSet&, const Exception&, TDataAction& a) { a = TDataAction::daAbort; };
  // The edit survives the abort, as it did after the plain failure above.
  EXPECT_THROW(f.ds.Post(), EAbort);
  EXPECT_EQ(f.ds.State(), TDataSetState::dsEdit);
}

TEST(DataSetEvents, InsertPlacesBeforeCurrentAppendAtEnd) {
  Fixture f;
  f.Start();
  f.ds.Next();  // on N=2
  // From RecNo 2, the 10 is placed before N=2 and becomes RecNo 2, so the rows read 1, 10, 2, 3.
  f.ds.Insert();
  f.ds.FieldByName("N").SetAsInteger(10);
  f.ds.Post();
  EXPECT_EQ(f.N(), 10);
  EXPECT_EQ(f.ds.RecNo(), 2);
  // Append puts 20 after everything, at RecNo 5 of five rows.
  f.ds.Append();
  f.ds.FieldByName("N").SetAsInteger(20);
  f.ds.Post();
  EXPECT_EQ(f.ds.RecNo(), 5);
  std::vector<long long> ns;
  for (auto& r : f.ds.rows) ns.push_back(r[0].Int());
  EXPECT_EQ(ns, (std::vector<long long>{1, 10, 2, 3, 20}));
  // Cancelling an insert goes back to the record that was current.
  f.ds.SetRecNo(3);
  f.ds.Insert();
  f.ds.Cancel();
  EXPECT_EQ(f.N(), 2);
}

TEST(DataSetEvents, NavigationEdges) {
  Fixture f(4);
  f.Start();
  // Prior on the first record sets Bof and stays on N=1.
  f.ds.Prior();
  EXPECT_TRUE(f.ds.Bof());
  EXPECT_EQ(f.N(), 1);
  // From RecNo 1 only three steps exist among four rows, so MoveBy returns 3, not 10.
  EXPECT_EQ(f.ds.MoveBy(10), 3);
  EXPECT_TRUE(f.ds.Eof());
  EXPECT_EQ(f.N(), 4);
  EXPECT_EQ(f.ds.MoveBy(-2), -2);
  EXPECT_EQ(f.N(), 2);
  EXPECT_FALSE(f.ds.Bof());
  EXPECT_FALSE(f.ds.Eof());
  f.ds.Last();
  EXPECT_TRUE(f.ds.Eof());
  f.log.clear();
  // Record numbers outside 1..4 are ignored without any event, leaving N=4.
  f.ds.SetRecNo(0);
  f.ds.SetRecNo(5);
  EXPECT_TRUE(f.log.empty());
  EXPECT_EQ(f.N(), 4);
  f.ds.SetRecNo(2);
  EXPECT_EQ(f.N(), 2);
  // The bookmark holds record 2, so the jump back from Last lands on N=2.
  auto bm = f.ds.GetBookmark();
  ASSERT_TRUE(bm);
  f.ds.Last();
  f.ds.GotoBookmark(*bm);
  EXPECT_EQ(f.N(), 2);
}

TEST(DataSetEvents, StepsOverRecordsTheStorageSkipsAndResyncsTheCursor) {
  TestStore ds;
  ds.Add<TIntegerField>("N");
  for (int n : {2, 3, 5, 6, 8}) ds.rows.push_back({FieldValue(n)});
  // With skipOdd the store passes over odd N, so of 2, 3, 5, 6 and 8 the cursor sees only 2, 6 and
  // 8.
  ds.skipOdd = true;
  ds.Open();
  auto& N = ds.FieldByName("N");
  EXPECT_EQ(N.AsInteger(), 2);
  ds.Next();
  // Next from 2 steps over 3 and 5.
  EXPECT_EQ(N.AsInteger(), 6);
  ds.Next();
  ds.Next();  // eof; the cursor stays at the last record
  EXPECT_TRUE(ds.Eof());
  ds.Prior();
  EXPECT_EQ(N.AsInteger(), 6);
  ds.Prior();
  EXPECT_EQ(N.AsInteger(), 2);
  ds.Prior();  // stepped over nothing, cursor back at 2
  EXPECT_TRUE(ds.Bof());
  ds.Next();
  EXPECT_EQ(N.AsInteger(), 6);
}

TEST(DataSetEvents, EmptyDataSet) {
  Fixture f(0);
  f.ds.LogEvents(f.log);
  f.ds.Open();
  EXPECT_TRUE(f.ds.IsEmpty());
  EXPECT_TRUE(f.ds.Bof() && f.ds.Eof());
  EXPECT_TRUE(f.ds.FieldByName("N").IsNull());
  // Delete on an empty dataset is refused.
  EXPECT_THROW(f.ds.Delete(), EDatabaseError);
  // Editing an empty dataset starts a new record.
  f.ds.Edit();
  EXPECT_EQ(f.ds.State(), TDataSetState::dsInsert);
  f.ds.Cancel();
  EXPECT_TRUE(f.ds.IsEmpty());
  // Values go to the stored fields in order, N then S, and C is then computed as "seven!".
  f.ds.AppendRecord({FieldValue(7), FieldValue("seven")});
  EXPECT_EQ(f.N(), 7);
  EXPECT_EQ(f.ds.FieldByName("C").AsString(), "seven!");
  EXPECT_EQ(f.ds.RecordCount(), 1);
}

TEST(DataSetFields, CalculatedFieldsFollowFetchesAndEdits) {
  Fixture f;
  f.Start();
  auto& C = f.ds.FieldByName("C");
  EXPECT_EQ(C.AsString(), "r1!");
  f.ds.Next();
  EXPECT_EQ(C.AsString(), "r2!");
  f.ds.Edit();
  f.ds.FieldByName("S").SetAsString("zz");
  // Setting S during an edit recalculates C at once, and Cancel's refetch brings back "r2!".
  EXPECT_EQ(C.AsString(), "zz!");
  f.ds.Cancel();
  EXPECT_EQ(C.AsString(), "r2!");
  // A stored field may not be set while calculating.
  f.ds.OnCalcFields = [](TDataSet& d) { d.FieldByName("S").SetAsString("bad"); };
  // First fetches record 1 and runs the calculation, which tries to set S and throws.
  EXPECT_THROW(f.ds.First(), EDatabaseError);
}

TEST(DataSetFields, StateRulesForAssignments) {
  Fixture f;
  f.Start();
  auto& S = f.ds.FieldByName("S");
  try {
    S.SetAsString("x");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Набор данных (Dataset) не в режиме редактирования или вставки");
  }
  // Post outside edit or insert is refused as well.
  EXPECT_THROW(f.ds.Post(), EDatabaseError);
  // ReadOnly refuses a value even in edit mode.
  S.ReadOnly = true;
  f.ds.Edit();
  try {
    S.SetAsString("x");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Поле 'S' не может быть изменено");
  }
  S.ReadOnly = false;
  S.SetAsString("x");
  // OldValue keeps the stored "r1" while NewValue holds the unposted text.
  EXPECT_EQ(S.OldValue().Text(), "r1");
  EXPECT_EQ(S.NewValue().Text(), "x");
  EXPECT_TRUE(f.ds.Modified());
}

TEST(DataSetFields, ValidateRefusalLeavesTheValue) {
  Fixture f;
  f.Start();
  auto& S = f.ds.FieldByName("S");
  S.OnValidate = [](TField& fld) {
    // The handler reads the candidate value through the field, so the check runs before the value
    // is kept.
    if (fld.AsString() == "bad") throw EDatabaseError("refused");
  };
  int changes = 0;
  S.OnChange = [&](TField&) { ++changes; };
  f.ds.Edit();
  EXPECT_THROW(S.SetAsString("bad"), EDatabaseError);
  // The refused text is rolled back and OnChange doesn't run; only the accepted value fires it.
  EXPECT_EQ(S.AsString(), "r1");
  EXPECT_EQ(changes, 0);
  S.SetAsString("good");
  EXPECT_EQ(changes, 1);
}

TEST(DataSetFields, LookupIsCaseInsensitive) {
  Fixture f;
  // Names match regardless of case, which is also why "s" collides with S below.
  EXPECT_EQ(f.ds.FindField("n"), f.ds.FindField("N"));
  EXPECT_EQ(f.ds.FindField("nope"), nullptr);
  try {
    f.ds.FieldByName("Nope");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Поле 'Nope' не найдено");
  }
  EXPECT_THROW(f.ds.Add<TIntegerField>("s"), EDatabaseError);  // duplicate name
  // Once the dataset is open, its field list is fixed.
  f.ds.Open();
  try {
    f.ds.Add<TIntegerField>("X");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Не могу выполнить эту операцию для открытого набора данных (dataset)");
  }
  f.ds.Close();
  try {
    f.ds.Next();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Не могу выполнить эту операцию для закрытого набора данных (dataset)");
  }
}

TEST(DataSetDisplay, RowsWithoutMovingOrScrollEvents) {
  // With 100000 rows, any scan would show up in the fetch count.
  Fixture f(100000);
  f.Start();
  f.ds.SetRecNo(5);
  f.log.clear();
  const int before = f.ds.fetches;
  for (int row : {0, 99999, 4242}) {
    // TDisplayRow takes a 0-based row, so row 4242 shows N=4243. It loads that row into the fields
    // for its own scope without moving the cursor or firing events.
    TDisplayRow r(f.ds, row);
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(f.N(), row + 1);
    EXPECT_EQ(f.ds.FieldByName("C").AsString(), "r" + std::to_string(row + 1) + "!");
  }
  EXPECT_EQ(f.ds.fetches - before, 3);  // one fetch per row shown, nothing else read
  EXPECT_TRUE(f.log.empty());
  // After each row goes out of scope the fields show the current record again: RecNo 5, N=5.
  EXPECT_EQ(f.ds.RecNo(), 5);
  EXPECT_EQ(f.N(), 5);
  {
    // Row 100000 is one past the last 0-based row, so it is invalid and the fields read as null.
    TDisplayRow r(f.ds, 100000);
    EXPECT_FALSE(r.Valid());
    EXPECT_TRUE(f.ds.FieldByName("N").IsNull());
  }
  // The row being edited shows the edit.
  f.ds.Edit();
  f.ds.FieldByName("S").SetAsString("edited");
  {
    // Row 4 is RecNo 5, the record being edited, so it shows the edit, with C recalculated from
    // it.
    TDisplayRow r(f.ds, 4);
    EXPECT_EQ(f.ds.FieldByName("C").AsString(), "edited!");
  }
  {
    TDisplayRow r(f.ds, 3);
    // Row 3 comes from the store, unedited.
    EXPECT_EQ(f.ds.FieldByName("S").AsString(), "r4");
  }
  // Once the row ends, the edit buffer is back in the fields.
  EXPECT_EQ(f.ds.FieldByName("S").AsString(), "edited");
}

TEST(DataSetLocate, FindsAndMovesOrStays) {
  Fixture f(5);
  // rows[3][1] is S of N=4.
  f.ds.rows[3][1] = FieldValue("Иванов");
  f.Start();
  f.ds.SetRecNo(2);
  // From RecNo 2, a case-insensitive prefix "ИВА" matches "Иванов", so the cursor moves to N=4.
  EXPECT_TRUE(f.ds.Locate("S", FieldValue("ИВА"), loCaseInsensitive | loPartialKey));
  EXPECT_EQ(f.N(), 4);
  // Without options the whole text must match exactly, so nothing is found and the cursor stays
  // where it is.
  EXPECT_FALSE(f.ds.Locate("S", FieldValue("ИВА"), 0));
  EXPECT_EQ(f.N(), 4);
  // The name "n" matches N, and the text "5" matches the integer 5 at RecNo 5.
  EXPECT_TRUE(f.ds.Locate("n", FieldValue("5"), 0));
  EXPECT_EQ(f.ds.RecNo(), 5);
  // A null key finds nothing.
  EXPECT_FALSE(f.ds.Locate("N", FieldValue(), 0));
  EXPECT_THROW(f.ds.Locate("Z", FieldValue(1), 0), EDatabaseError);
}

namespace {

// Records every notification a data-aware control receives; UpdateData stands for a control
// writing its typed text back into S.
struct RecordingLink : TDataLink {
  Log* log;
  explicit RecordingLink(Log* l) : log(l) {}
  void ActiveChanged() override { log->push_back(Active() ? "active" : "inactive"); }
  void EditingChanged() override { log->push_back(Editing() ? "editing" : "browsing"); }
  void DataSetChanged() override { log->push_back("dataset"); }
  void DataSetScrolled(int) override { log->push_back("scrolled"); }
  void RecordChanged(TField* f) override {
    log->push_back("record " + (f ? f->FieldName : std::string("*")));
  }
  void UpdateData() override {
    log->push_back("update");
    if (pending.size()) {
      DataSet()->FieldByName("S").SetAsString(pending);
      pending.clear();
    }
  }
  std::string pending;
};

}  // namespace

TEST(DataSetControls, LinksFollowTheDataSet) {
  Fixture f;
  TDataSource src(&f.ds);
  Log links;
  RecordingLink link(&links);
  link.SetDataSource(&src);
  f.ds.Open();
  // Opening activates the link and sends one full change.
  EXPECT_EQ(links, (Log{"active", "dataset"}));
  links.clear();
  f.ds.Next();
  EXPECT_EQ(links, (Log{"scrolled"}));
  links.clear();
  // Typing starts the edit; the pending text reaches the field at post.
  EXPECT_TRUE(link.Edit());
  link.pending = "typed";
  f.ds.Post();
  EXPECT_EQ(f.ds.rows[1][1].Text(), "typed");
  // At Post, UpdateData pushes "typed" into S, which also recalculates C, before the record is
  // stored and the dataset returns to browse.
  EXPECT_EQ(links, (Log{"editing", "record *", "update", "record S", "record C", "browsing", "dataset"}));
  links.clear();
  // Nothing reaches the controls while they are disabled; one change at the end.
  f.ds.DisableControls();
  // The calls nest: only the second EnableControls lets notifications through, and then as one
  // "dataset" instead of two scrolls.
  f.ds.DisableControls();
  f.ds.First();
  f.ds.Next();
  f.ds.EnableControls();
  EXPECT_TRUE(links.empty());
  f.ds.EnableControls();
  EXPECT_EQ(links, (Log{"dataset"}));
  links.clear();
  // A disabled source reads as inactive and passes nothing on, not even the scroll that follows.
  src.SetEnabled(false);
  EXPECT_EQ(links, (Log{"inactive"}));
  f.ds.Next();
  EXPECT_EQ(links, (Log{"inactive"}));
  src.SetEnabled(true);
  links.clear();
  f.ds.Close();
  EXPECT_EQ(links, (Log{"inactive"}));
}

// A link whose reload fails, to see which failure a held walk reports.
struct FailingLink : TDataLink {
  void DataSetChanged() override { throw EDatabaseError("reload failed"); }
};

TEST(DataSetControls, HeldStillForAScopeTheyFollowAgainOnEveryWayOut) {
  Fixture f;
  TDataSource src(&f.ds);
  Log links;
  RecordingLink link(&links);
  link.SetDataSource(&src);
  f.ds.Open();
  links.clear();
  // Left normally: one change at the end.
  {
    // ControlsHeld disables the controls for its scope and enables them again when the scope ends.
    ControlsHeld held(f.ds);
    f.ds.Next();
    f.ds.Next();
    EXPECT_TRUE(f.ds.ControlsDisabled());
    EXPECT_TRUE(links.empty());
  }
  EXPECT_FALSE(f.ds.ControlsDisabled());
  EXPECT_EQ(links, (Log{"dataset"}));
  // Left by an exception: the controls follow again all the same.
  links.clear();
  EXPECT_THROW(
      {
        ControlsHeld held(f.ds);
        f.ds.First();
        throw EAbort();
      },
      EAbort);
  EXPECT_FALSE(f.ds.ControlsDisabled());
  EXPECT_EQ(links, (Log{"dataset"}));
  // Released early: they follow at once, and the scope's end adds nothing.
  links.clear();
  {
    ControlsHeld held(f.ds);
    f.ds.Next();
    // Release enables the controls at once, so the end of the scope adds nothing.
    held.Release();
    EXPECT_EQ(links, (Log{"dataset"}));
  }
  EXPECT_EQ(links, (Log{"dataset"}));

  // A control that fails to follow: reported when the walk itself went
  // well, dropped behind the walk's own failure.
  FailingLink failing;
  failing.SetDataSource(&src);
  // The scope itself went well, so the reload failure raised as the hold ends comes out of it.
  EXPECT_THROW({ ControlsHeld held(f.ds); }, EDatabaseError);
  EXPECT_FALSE(f.ds.ControlsDisabled());
  // This scope ends by EAbort, so the link's failure is dropped and EAbort is what is thrown;
  // either way the controls end up enabled.
  EXPECT_THROW(
      {
        ControlsHeld held(f.ds);
        throw EAbort();
      },
      EAbort);
  EXPECT_FALSE(f.ds.ControlsDisabled());
  // Detached so no later notification reaches the throwing link.
  failing.SetDataSource(nullptr);
}

TEST(DataSetControls, DestructionOrderIsSafe) {
  auto ds = std::make_unique<Fixture>();
  auto src = std::make_unique<TDataSource>(&ds->ds);
  Log l;
  auto link = std::make_unique<RecordingLink>(&l);
  link->SetDataSource(src.get());
  ds->ds.Open();
  // Destroying the dataset first clears the source's pointer to it and leaves the link inactive.
  ds.reset();
  EXPECT_EQ(src->DataSet(), nullptr);
  EXPECT_FALSE(link->Active());
  // Destroying the source then clears the link's pointer to it.
  src.reset();
  EXPECT_EQ(link->DataSource(), nullptr);
}
