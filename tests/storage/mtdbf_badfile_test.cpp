// Damaged registers: each gives its clear error, never a crash, a hang or a
// huge allocation.
#include <gtest/gtest.h>

#include "mtdbf_fixture.h"

using namespace tilorm;
using namespace tilorm::test;

namespace {

// A header with `columns` C descriptors of `width` and no records.
std::string Header(int columns, int width, unsigned headerLength = 0) {
  std::string b(32, '\0');
  b[0] = 3;
  if (!headerLength) headerLength = 32 + 32 * columns + 1;
  PutU16(b, 8, headerLength);
  for (int i = 0; i < columns; ++i) {
    std::string d(32, '\0');
    std::string name = "F" + std::to_string(i);
    d.replace(0, name.size(), name);
    d[11] = 'C';
    d[16] = static_cast<char>(width);
    b += d;
  }
  b += '\x0D';
  PutU16(b, 10, 1 + columns * width);
  return b;
}

std::string OpenError(const std::string& path) {
  TmDbfTable t;
  t.TableName = path;
  try {
    t.Open();
    // Whatever opens must also read without failing.
    for (t.First(); !t.Eof(); t.Next())
      for (TField* f : t.Fields()) (void)f->DisplayText();
  } catch (const Exception& e) {
    EXPECT_FALSE(t.Active());
    return e.what();
  }
  return "(opened)";
}

}  // namespace

TEST(DbfBadFiles, EachGivesItsError) {
  Register reg;
  {
    auto t = reg.Create();
    for (int i = 1; i <= 3; ++i) Register::Add(*t, "В", i, "Имя");
  }
  const std::string good = reg.Bytes();
  const std::string readError = "Ошибка чтения потока";
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;  // the whole message, or its start when it ends with "…"
  };
  std::string truncated = good.substr(0, kHeaderLen + 2 * kRecSize + 10);
  std::string countTooBig = good;
  PutU32(countTooBig, 4, 4);
  std::string absurdCount = good;
  PutU32(absurdCount, 4, 0xFFFFFFFFu);
  std::string longHeader = good;
  PutU16(longHeader, 8, 65535);
  std::string noColumns = good.substr(0, 32) + "\x0D";
  PutU16(noColumns, 8, 33);
  std::string wide = Header(260, 255);  // 66300 bytes a record
  std::string zeroWidth = good;
  zeroWidth[32 + 32 * 2 + 16] = 0;  // DCERTIF
  PutU16(zeroWidth, 10, kRecSize - 8);
  std::string cutDescriptors = good;  // the records would start inside LNAME's descriptor
  PutU16(cutDescriptors, 8, 32 + 32 * 3 + 1);
  std::string noRoomForTerminator = good;
  PutU16(noRoomForTerminator, 8, kHeaderLen - 1);
  std::string recordLength = good;
  PutU16(recordLength, 10, kRecSize + 1);
  const std::string damaged = "Повреждён заголовок таблицы";
  std::vector<Case> cases = {
      {"empty file", "", readError},
      {"short header", good.substr(0, 20), readError},
      {"truncated record area", truncated, readError},
      {"count beyond the file", countTooBig, readError},
      {"absurd count", absurdCount, readError},
      {"header length beyond the file", longHeader, damaged + "…"},
      {"no columns", noColumns, damaged + "…"},
      {"widths past 65535", wide, damaged + "…"},
      {"header only, no terminator", good.substr(0, 32), damaged + "…"},
      {"zero-width column", zeroWidth, damaged + ": ширина поля \"DCERTIF\" равна нулю"},
      {"header length cuts the descriptors", cutDescriptors,
       damaged + ": длина заголовка (129) меньше, чем занимают описания полей"},
      {"header length leaves out the terminator", noRoomForTerminator, damaged + ": длина заголовка (160)…"},
      {"record length disagrees with the columns", recordLength,
       damaged + ": длина записи в заголовке (58) не совпадает с описаниями полей (57)"},
  };
  for (const Case& c : cases) {
    const std::string path = reg.dir.File("bad.031");
    WriteFileBytes(path, c.bytes);
    std::string got = OpenError(path);
    if (c.message.size() > 3 && c.message.compare(c.message.size() - 3, 3, "…") == 0) {
      EXPECT_EQ(got.rfind(c.message.substr(0, c.message.size() - 3), 0), 0u) << c.name << ": " << got;
    } else {
      EXPECT_EQ(got, c.message) << c.name;
    }
  }
  EXPECT_EQ(OpenError(reg.dir.File("missing.031")), "Open: Table file not found");
}

TEST(DbfBadFiles, ColumnsOfUnknownTypesAreLeftOut) {
  Register reg;
  std::string b = Header(2, 4);
  b[32 + 11] = 'M';  // a memo column cannot be a field
  b += " abcdefgh";
  PutU32(b, 4, 1);
  WriteFileBytes(reg.path, b);
  TmDbfTable t;
  t.TableName = reg.path;
  t.Open();
  ASSERT_EQ(t.FieldCount(), 1);
  EXPECT_EQ(t.Field(0).FieldName, "F1");
  EXPECT_EQ(t.Field(0).AsString(), "efgh");
}

TEST(DbfBadFiles, RecordCountChangedUnderAnOpenTable) {
  // Someone rewrites the header with a count the file cannot hold; the
  // refresh fails with the read error instead of sizing views by it.
  Register reg;
  auto t = reg.Create();
  Register::Add(*t, "В", 1, "x");
  std::string b = reg.Bytes();
  PutU32(b, 4, 0x7FFFFFFF);
  {
    auto f = fileio::Files().Open(reg.path, fileio::Access::ReadWrite, fileio::Share::Shared);
    f->WriteAt(0, b.data(), 32);
  }
  try {
    t->Refresh();
    FAIL();
  } catch (const EReadError&) {
  }
  EXPECT_EQ(t->RecordCount(), 0);
}
