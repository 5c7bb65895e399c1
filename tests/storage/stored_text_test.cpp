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
