// What a stored text field tells of itself and of its bytes: the text of
// the register as its code page holds it (the export's way to the document)
// and whether a bulk load may put a column's bytes in itself.
#include <gtest/gtest.h>

#include <functional>

#include "storage/mtdbf_fixture.h"

using namespace tilorm;
using namespace tilorm::test;

namespace {

// The column's raw bytes of every case, written into LNAME; the field
// reads them as the text it shows, and the stored bytes must say the same.
const std::string kColumns[] = {
    "\x88\xA2\xA0\xAD\xAE\xA2\xA0",  // "Иванова" in CP866
    "Ann   ",                        // blanks after the text
    std::string("ab\0cd", 5),        // text ends at a NUL
    std::string(40, '\0'),           // never assigned
    " \"<x>\" \xCE\xB0",             // quotes, brackets, box drawing
    std::string(40, 'W'),            // the whole width
    "",
};

}  // namespace

TEST(StoredText, SaysWhatTheValueSays) {
  for (bool ansi : {false, true})
    for (int size : {40, 5}) {
      Register reg;
      reg.Create()->Close();  // LNAME C 40
      {
        // A field declared narrower than its column reads only its size.
        auto t = MakeTable(reg.path, true);
        t->FieldByName("LNAME").SetSize(size);
        t->SetAnsiTable(ansi);
        t->Open();
        for (const std::string& c : kColumns) {
          t->Append();
          t->SetColumnBytes(t->FieldByName("LNAME"), c);
          t->Post();
        }
        TField& f = t->FieldByName("LNAME");
        int row = 0;
        for (t->First(); !t->Eof(); t->Next(), ++row) {
          const auto stored = t->StoredText(f);
          ASSERT_TRUE(stored) << row;
          EXPECT_EQ(stored->codePage, ansi ? CodePage::Cp1251 : CodePage::Cp866);
          EXPECT_EQ(ToUtf8(stored->bytes, stored->codePage), f.AsString()) << row << " ansi " << ansi;
          EXPECT_LE(stored->bytes.size(), static_cast<std::size_t>(size));
        }
        // A display row reads its own record, as the value does.
        t->First();
        TDisplayRow other(*t, 4);
        EXPECT_EQ(ToUtf8(t->StoredText(f)->bytes, t->StoredText(f)->codePage), f.AsString());
        EXPECT_EQ(f.AsString().substr(0, 2), " \"");
      }
    }
}

TEST(StoredText, NothingForWhatIsNotStoredText) {
  Register reg;
  auto t = reg.Create(true);
  EXPECT_FALSE(t->StoredText(t->FieldByName("LNAME")));  // no record yet
  Register::Add(*t, "В", 7, "Петрова");
  EXPECT_TRUE(t->StoredText(t->FieldByName("LNAME")));
  EXPECT_FALSE(t->StoredText(t->FieldByName("cCERTIF")));
  EXPECT_FALSE(t->StoredText(t->FieldByName("NCERTIF")));
  EXPECT_FALSE(t->StoredText(t->FieldByName("DCERTIF")));
}

TEST(StoredText, VerbatimOnlyWhereNothingWatchesOrReshapes) {
  Register reg;
  reg.Create()->Close();
  struct Case {
    const char* what;
    std::function<void(TmDbfTable&)> change;
    bool verbatim;
  } cases[] = {
      {"a stored text field", [](TmDbfTable&) {}, true},
      {"read-only", [](TmDbfTable& t) { t.FieldByName("LNAME").ReadOnly = true; }, false},
      {"validated", [](TmDbfTable& t) { t.FieldByName("LNAME").OnValidate = [](TField&) {}; }, false},
      {"watched", [](TmDbfTable& t) { t.FieldByName("LNAME").OnChange = [](TField&) {}; }, false},
  };
  for (const Case& c : cases) {
    auto t = MakeTable(reg.path);
    c.change(*t);
    EXPECT_FALSE(t->FieldByName("LNAME").StoresTextVerbatim()) << c.what << ": not bound before the open";
    t->Open();
    EXPECT_EQ(t->FieldByName("LNAME").StoresTextVerbatim(), c.verbatim) << c.what;
    EXPECT_FALSE(t->FieldByName("cCERTIF").StoresTextVerbatim()) << c.what;
    EXPECT_FALSE(t->FieldByName("NCERTIF").StoresTextVerbatim()) << c.what;
  }
}

// The digits of a date column stand for the date only where the day the
// field gives is that date: anything the field reads another way (empty,
// not a date, before the first day numbers count) has no stored date. The
// stored day is that date's day number, or 0 for a column of blanks (the
// empty date the field gives as null).
TEST(StoredDate, OnlyWhereTheDigitsAreTheDayAndTheDayAsTheFieldGivesIt) {
  const struct {
    std::string column;
    bool stored;
  } cases[] = {
      {"20080315", true},
      {"19000101", true},
      {"99991231", true},
      {"20080229", true},
      {"18991231", false},  // day number 1, yet before 1900
      {"18991230", false},  // the empty date
      {"20070229", false},  // no such day
      {"20081301", false},
      {"20080100", false},
      {"00000000", false},
      {"        ", false},
      {" 2008031", false},
      {"2008031 ", false},
      {"2008-3-1", false},
      {std::string(8, '\0'), false},
      {std::string("    \0\0\0\0", 8), false},
  };
  Register reg;
  auto t = reg.Create(true);
  TField& f = t->FieldByName("DCERTIF");
  for (const auto& c : cases) {
    t->Append();
    t->SetColumnBytes(f, c.column);
    const auto stored = t->StoredDate(f);
    ASSERT_EQ(stored.has_value(), c.stored) << c.column;
    const FieldValue v = f.Value();
    const auto day = t->StoredDay(f);
    const bool blank = c.column.find_first_not_of(std::string(" \0", 2)) == std::string::npos;
    EXPECT_EQ(day.has_value(), c.stored || blank) << c.column;
    if (day) {
      EXPECT_EQ(*day, v.IsNull() ? 0 : DayOf(v.ToDouble())) << c.column;
    }
    if (stored) {
      EXPECT_EQ(*stored, c.column);
      ASSERT_FALSE(v.IsNull()) << c.column;
      EXPECT_EQ(FormatYMDDots(DayOf(v.ToDouble())),
                c.column.substr(0, 4) + "." + c.column.substr(4, 2) + "." + c.column.substr(6, 2));
    }
    t->Cancel();
  }
  // Not a date field, or a calculated one: nothing.
  t->Append();
  t->SetColumnBytes(t->FieldByName("LNAME"), "20080315");
  EXPECT_FALSE(t->StoredDate(t->FieldByName("LNAME")));
  EXPECT_FALSE(t->StoredDate(t->FieldByName("cCERTIF")));
  EXPECT_FALSE(t->StoredDay(t->FieldByName("LNAME")));
  EXPECT_FALSE(t->StoredDay(t->FieldByName("cCERTIF")));
  t->Cancel();
}

// A whole-number column read as the field reads it: blanks, text that is no
// number and numbers out of the field's range all give what Value() gives.
TEST(StoredInt, SaysWhatTheValueSays) {
  const std::string columns[] = {"    1234567", "          0", "           ",         "       -42", "  12.5",
                                 "abc",         "99999999999", std::string(11, '\0'), " 7 "};
  Register reg;
  auto t = reg.Create(true);
  TField& f = t->FieldByName("NCERTIF");
  for (const std::string& c : columns) {
    t->Append();
    t->SetColumnBytes(f, c);
    const auto stored = t->StoredInt(f);
    ASSERT_TRUE(stored) << c;
    EXPECT_EQ(*stored, f.Value().TryInt64().value_or(0)) << c;
    t->Cancel();
  }
  EXPECT_EQ(t->StoredInt(f), std::nullopt) << "no record";
  t->Append();
  EXPECT_FALSE(t->StoredInt(t->FieldByName("LNAME")));
  EXPECT_FALSE(t->StoredInt(t->FieldByName("DCERTIF")));
  EXPECT_FALSE(t->StoredInt(t->FieldByName("cCERTIF")));
  t->Cancel();
}
