/*
 * Tests the byte-level DBF format. The suite builds empty table headers from declared fields,
 * reads layouts back from header bytes while refusing damaged ones, and maps declared field types
 * to column letters and column letters back to field types. It also encodes and decodes values for
 * each column kind, singly and through DecodeField and EncodeField over a whole record. Written
 * pre-fills a column with 0xEE, so any byte a writer leaves alone shows in its result. Hex and
 * FromHex turn byte vectors into text and back.
 */
#include "storage/dbfformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/errors.h"
#include "core/text.h"
#include "support/field_decls.h"

using namespace tilorm;
using namespace tilorm::dbf;

using tilorm::test::Fld;

namespace {

std::vector<std::uint8_t> Col(std::string_view s) { return {s.begin(), s.end()}; }
std::string Str(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// Bytes of a column of `width` after a write.
template <class F>
std::string Written(std::size_t width, F write) {
  std::vector<std::uint8_t> b(width, 0xEE);
  write(Bytes(b));
  return Str(b);
}

std::string Hex(const std::vector<std::uint8_t>& b) {
  std::string s;
  for (auto c : b) s += Format("%02X", c);
  return s;
}

std::vector<std::uint8_t> FromHex(std::string_view h) {
  std::vector<std::uint8_t> out;
  // Spaces are skipped and each pair of hex digits becomes one byte; the loop needs two characters
  // left, so a trailing lone digit is ignored.
  for (std::size_t i = 0; i + 1 < h.size();) {
    if (h[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

const FieldDecls kSample = {Fld("SCERTIF", TFieldType::ftString, 1),
                            Fld("NCERTIF", TFieldType::ftInteger, 0, "7.0"),
                            Fld("DCERTIF", TFieldType::ftDate), Fld("SNILS", TFieldType::ftString, 14)};

}  // namespace

TEST(DbfCreateBytes, SampleTableIsByteExact) {
  int today = EncodeDate(2007, 3, 15);
  auto cols = ColumnsForFields(kSample, "dbMain");
  auto file = BuildEmptyTable(cols, 4, 0, "", today);
  // 161 = 32 header bytes + 4 × 32 descriptor bytes + 1 terminator.
  ASSERT_EQ(file.size(), 161u);
  EXPECT_EQ(file[0], 0x03);
  // The year is stored as years since 1900, so 2007 becomes 107.
  EXPECT_EQ(file[1], 107);
  EXPECT_EQ(file[2], 3);
  EXPECT_EQ(file[3], 15);
  EXPECT_EQ(GetU32(&file[4]), 0u);
  EXPECT_EQ(GetU16(&file[8]), 161);
  // 31 = 1 flag byte + 1 + 7 + 8 + 14 column bytes.
  EXPECT_EQ(GetU16(&file[10]), 31);
  EXPECT_EQ(file[14], 4);
  EXPECT_EQ(file[29], 0);
  EXPECT_EQ(file.back(), 0x0D);
  // Descriptor of NCERTIF: name NUL padded, N, displacement 2, width 7, 0 decimals.
  std::vector<std::uint8_t> d2(file.begin() + 64, file.begin() + 96);
  EXPECT_EQ(Hex(d2), "4E434552544946000000004E0200000007000000000000000000000000000000");
  // Offsets start at 1 because byte 0 holds the deletion flag: 1, 1 + 1 = 2, 2 + 7 = 9, 9 + 8 =
  // 17.
  const unsigned disp[] = {1, 2, 9, 17};
  // Each 32-byte descriptor starts at 32 + 32 × i and holds its displacement at byte 12.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GetU32(&file[32 + 32 * i + 12]), disp[i]) << i;

  DbfLayout L = ReadLayout(file, file.size());
  ASSERT_EQ(L.columns.size(), 4u);
  EXPECT_EQ(L.recordSize, 31u);
  EXPECT_EQ(L.firstRecordOffset, 161u);
  // No bytes lie between the terminator and the header length, so there is no extra area.
  EXPECT_FALSE(L.extraOffset);
  EXPECT_EQ(L.columns[1].name, "NCERTIF");
  EXPECT_EQ(L.columns[1].type, 'N');
  EXPECT_EQ(L.columns[1].width, 7u);
  EXPECT_EQ(L.columns[3].offset, 17u);
  // FindColumn ignores case and returns -1 when no column has the name.
  EXPECT_EQ(L.FindColumn("snils"), 3);
  EXPECT_EQ(L.FindColumn("NOPE"), -1);
}

TEST(DbfCreateBytes, ExtraHeaderBytesAreWrittenAndFound) {
  // The code page argument 101 lands in byte 29, and the 3 extra bytes follow the terminator, so
  // the header length is 164 and the extra area starts at 161.
  auto file = BuildEmptyTable(ColumnsForFields(kSample, "t"), 4, 101, "XYZ", EncodeDate(2007, 1, 1));
  ASSERT_EQ(file.size(), 164u);
  EXPECT_EQ(GetU16(&file[8]), 164);
  EXPECT_EQ(file[29], 101);
  DbfLayout L = ReadLayout(file, file.size());
  ASSERT_TRUE(L.extraOffset);
  EXPECT_EQ(*L.extraOffset, 161u);
}

// A string without a size gets width 20. An origin of the form "w.d" overrides the width, and the
// decimals where they parse, only on N columns. A width over 255 keeps the default, and decimals
// over 255 keep the default decimals.
TEST(DbfCreateBytes, DeclaredFieldToColumn) {
  struct Case {
    FieldDecl f;
    char letter;
    int width, decimals;
  } cases[] = {
      {Fld("A", TFieldType::ftString, 40), 'C', 40, 0},
      {Fld("A", TFieldType::ftString), 'C', 20, 0},
      {Fld("A", TFieldType::ftFixedChar, 3), 'C', 3, 0},
      {Fld("A", TFieldType::ftBoolean), 'L', 1, 0},
      {Fld("A", TFieldType::ftDate), 'D', 8, 0},
      {Fld("A", TFieldType::ftDateTime), 'D', 8, 0},
      {Fld("A", TFieldType::ftWord), 'N', 5, 0},
      {Fld("A", TFieldType::ftSmallint), 'N', 6, 0},
      {Fld("A", TFieldType::ftInteger), 'N', 10, 0},
      {Fld("A", TFieldType::ftAutoInc), 'N', 10, 0},
      {Fld("A", TFieldType::ftLargeint), 'N', 20, 0},
      {Fld("A", TFieldType::ftFloat), 'N', 20, 5},
      {Fld("A", TFieldType::ftCurrency), 'N', 20, 2},
      // Origin "w.d" on N columns.
      {Fld("A", TFieldType::ftInteger, 0, "7.0"), 'N', 7, 0},
      {Fld("A", TFieldType::ftSmallint, 0, "1.0"), 'N', 1, 0},
      {Fld("A", TFieldType::ftFloat, 0, "5.3"), 'N', 5, 3},
      {Fld("A", TFieldType::ftInteger, 0, "7"), 'N', 10, 0},    // no point: unchanged
      {Fld("A", TFieldType::ftInteger, 0, "x.3"), 'N', 10, 0},  // bad width: unchanged
      {Fld("A", TFieldType::ftFloat, 0, "8.x"), 'N', 8, 5},     // bad decimals: width only
      {Fld("A", TFieldType::ftFloat, 0, "300.1"), 'N', 20, 5},  // width over 255
      {Fld("A", TFieldType::ftFloat, 0, "9.256"), 'N', 9, 5},   // decimals over 255
      {Fld("A", TFieldType::ftString, 4, "7.2"), 'C', 4, 0},    // ignored for C
      {Fld("A", TFieldType::ftDate, 0, "7.2"), 'D', 8, 0},      // ignored for D
  };
  for (const auto& c : cases) {
    // Each field is converted alone, so every case yields exactly one column.
    auto cols = ColumnsForFields({c.f}, "t");
    ASSERT_EQ(cols.size(), 1u);
    SCOPED_TRACE(std::string(FieldTypeName(c.f.type)) + " origin " + c.f.origin);
    EXPECT_EQ(cols[0].type, c.letter);
    EXPECT_EQ(cols[0].width, c.width);
    EXPECT_EQ(cols[0].decimals, c.decimals);
  }
}

TEST(DbfCreateBytes, NamesAndCalculatedFields) {
  FieldDecl calc = Fld("FIO", TFieldType::ftString, 120);
  calc.kind = TFieldKind::fkCalculated;
  // Names are cut to 10 bytes ("DATEBOBS1LONG" becomes "DATEBOBS1L") and converted to CP866. The
  // calculated field is skipped, so the string column follows the 8-byte date at displacement 1 +
  // 8 = 9.
  auto cols = ColumnsForFields(
      {Fld("DATEBOBS1LONG", TFieldType::ftDate), calc, Fld("ИМЯ", TFieldType::ftString, 2)}, "t");
  ASSERT_EQ(cols.size(), 2u);  // the calculated field has no column
  EXPECT_EQ(cols[0].name, "DATEBOBS1L");
  EXPECT_EQ(cols[1].name, Utf8ToCp866("ИМЯ"));
  EXPECT_EQ(cols[1].displacement, 9u);
}

TEST(DbfCreateBytes, Refusals) {
  auto message = [](auto fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  FieldDecl calc = Fld("FIO", TFieldType::ftString, 120);
  calc.kind = TFieldKind::fkCalculated;
  // The message starts with the table name passed in. A list holding only calculated fields counts
  // as having no fields.
  EXPECT_EQ(message([] { ColumnsForFields({}, "dbMain"); }), "dbMain.CreateTable: no fields");
  EXPECT_EQ(message([&] { ColumnsForFields({calc}, "dbMain"); }), "dbMain.CreateTable: no fields");
  EXPECT_EQ(message([] { ColumnsForFields({Fld("A", TFieldType::ftBCD)}, "dbMain"); }),
            "dbMain.CreateTable: bad field type: ftBCD");
  EXPECT_EQ(message([] { ColumnsForFields({Fld("A", TFieldType::ftMemo)}, "x"); }),
            "x.CreateTable: bad field type: ftMemo");
  // A width of 256 is refused and 255 accepted, the most that one width byte holds.
  EXPECT_EQ(message([] { ColumnsForFields({Fld("A", TFieldType::ftString, 256)}, "x"); }),
            ERangeError::kText);
  EXPECT_EQ(message([] { ColumnsForFields({Fld("A", TFieldType::ftString, 255)}, "x"); }), "no error");

  // 2046 columns and 30 extra bytes fill 65535 header bytes; one byte more does not fit.
  FieldDecls many(2046, Fld("A", TFieldType::ftString, 1));
  EXPECT_EQ(message([&] { BuildEmptyTable(ColumnsForFields(many, "x"), 4, 0, std::string(30, 'x'), 1); }),
            "no error");
  EXPECT_EQ(message([&] { BuildEmptyTable(ColumnsForFields(many, "x"), 4, 0, std::string(31, 'x'), 1); }),
            ERangeError::kText);
  // A record past 65535 bytes cannot be described by the header.
  FieldDecls wide(258, Fld("A", TFieldType::ftString, 255));
  // 258 × 255 + 1 = 65791 record bytes, more than the 16-bit record length holds.
  EXPECT_EQ(message([&] { BuildEmptyTable(ColumnsForFields(wide, "x"), 4, 0, "", 1); }), ERangeError::kText);
}

TEST(DbfHeaderBytes, RoundTripKeepsEveryByte) {
  std::vector<std::uint8_t> raw(32);
  for (int i = 0; i < 32; ++i) raw[i] = static_cast<std::uint8_t>(0xA0 + i);
  // Each raw byte is 0xA0 plus its offset. The count comes from bytes 4..7 low byte first, the
  // lengths from 8..9 and 10..11, the version from byte 14 and the code page from byte 29.
  DbfHeader h = DecodeHeader(raw);
  EXPECT_EQ(h.recordCount, 0xA7A6A5A4u);
  EXPECT_EQ(h.headerLength, 0xA9A8);
  EXPECT_EQ(h.recordLength, 0xABAA);
  EXPECT_EQ(h.version, 0xAE);
  EXPECT_EQ(h.codePage, 0xBD);
  auto back = EncodeHeader(h);
  // Encoding gives back all 32 bytes, including those DbfHeader names no field for.
  EXPECT_EQ(std::vector<std::uint8_t>(back.begin(), back.end()), raw);
  // A header needs 32 bytes; 31 gives EReadError.
  EXPECT_THROW(DecodeHeader(std::vector<std::uint8_t>(31)), EReadError);
}

// Damaged headers, each with the error it must give.
TEST(DbfLayoutRead, DamagedFilesAreRefused) {
  // One C 3 column named A, header 65 bytes, record 4 bytes.
  const std::string good =
      "03 6B 03 0F 01000000 4100 0400 0000 04 0000000000000000000000000000 00 0000"
      "41 00000000000000000000 43 01000000 03 00 0000000000000000000000000000"
      "0D 20414243";
  // 69 = the 65-byte header + one 4-byte record.
  auto file = FromHex(good);
  ASSERT_EQ(file.size(), 69u);
  DbfLayout L = ReadLayout(file, file.size());
  EXPECT_EQ(L.columns.size(), 1u);
  EXPECT_EQ(L.recordSize, 4u);

  // Labels the result with the exception type, so read errors and format errors are told apart.
  auto error = [](std::vector<std::uint8_t> f, std::uint64_t size) {
    try {
      ReadLayout(f, size);
    } catch (const EReadError& e) {
      return "read: " + std::string(e.what());
    } catch (const EDBFError& e) {
      return "dbf: " + std::string(e.what());
    }
    return std::string("ok");
  };
  // Record count that the file cannot hold (also an absurd one).
  auto f = file;
  // Two records need 65 + 2 × 4 = 73 bytes, more than the 69 present, so reading fails.
  PutU32(&f[4], 2);
  EXPECT_EQ(error(f, f.size()), "read: Ошибка чтения потока");
  PutU32(&f[4], 0xFFFFFFFF);
  EXPECT_EQ(error(f, f.size()), "read: Ошибка чтения потока");
  // With the third argument false, the same impossible count is accepted.
  EXPECT_NO_THROW(ReadLayout(f, f.size(), false));
  // Header length past the end of the file.
  f = file;
  // The error message carries both numbers: a header length of 65535 against a file size of 69.
  PutU16(&f[8], 0xFFFF);
  EXPECT_EQ(error(f, f.size()),
            "dbf: Повреждён заголовок таблицы: длина заголовка (65535) больше размера файла (69)");
  // No descriptors: the first block is the terminator, or the header is too short for one.
  f = file;
  // 0x0D at the first descriptor's start means the list ends before any column.
  f[32] = 0x0D;
  EXPECT_EQ(error(f, f.size()), "dbf: Повреждён заголовок таблицы: в файле нет описаний полей");
  f = file;
  // A header length of 40 leaves no room for a 32-byte descriptor after the 32-byte header.
  PutU16(&f[8], 40);
  EXPECT_EQ(error(f, f.size()), "dbf: Повреждён заголовок таблицы: в файле нет описаний полей");
  // Fewer than 32 bytes.
  EXPECT_EQ(error(std::vector<std::uint8_t>(file.begin(), file.begin() + 20), 20),
            "read: Ошибка чтения потока");
}

TEST(DbfLayoutRead, DescriptorStopRulesAndWidthLimit) {
  // 300 columns of 255 declared in a 9633-byte header: past 65535 record bytes.
  std::vector<std::uint8_t> f(32 + 300 * 32 + 1, 0);
  PutU16(&f[8], static_cast<std::uint16_t>(f.size()));
  for (int i = 0; i < 300; ++i) {
    f[32 + 32 * i] = 'A';
    f[32 + 32 * i + 11] = 'C';
    // In each descriptor, byte 0 starts the name, byte 11 is the type letter and byte 16 the
    // width.
    f[32 + 32 * i + 16] = 255;
  }
  f.back() = 0x0D;
  try {
    ReadLayout(f, f.size());
    FAIL();
  } catch (const EDBFError& e) {
    // 300 × 255 + 1 flag byte = 76501.
    EXPECT_STREQ(e.what(), "Повреждён заголовок таблицы: длина записи (76501) больше 65535 байт");
  }
  // A block starting with NUL ends the list.
  f[32 + 32 * 3] = 0;
  PutU16(&f[10], 1 + 3 * 255);
  DbfLayout L = ReadLayout(f, f.size());
  EXPECT_EQ(L.columns.size(), 3u);
  EXPECT_EQ(L.recordSize, 1u + 3 * 255);
  EXPECT_EQ(*L.extraOffset, 32u + 3 * 32 + 1);
  // A header length or a head buffer that cuts the list short contradicts
  // the descriptors: the first record would lie among them.
  f[32 + 32 * 3] = 'A';
  // 106 = 32 + 2 × 32 + 10 ends inside the third descriptor, while the list still goes on past it.
  PutU16(&f[8], 32 + 2 * 32 + 10);
  PutU16(&f[10], 1 + 2 * 255);
  const std::string cut =
      "Повреждён заголовок таблицы: длина заголовка (106) меньше, чем занимают описания полей";
  try {
    ReadLayout(f, f.size());
    ADD_FAILURE();
  } catch (const EDBFError& e) {
    EXPECT_EQ(e.what(), cut);
  }
  PutU16(&f[8], static_cast<std::uint16_t>(32 + 5 * 32 + 1));
  // This 103-byte buffer ends inside the third descriptor, while the header length claims 193
  // bytes, so the layout is refused.
  std::vector<std::uint8_t> head(f.begin(), f.begin() + 32 + 32 * 2 + 7);
  EXPECT_THROW(ReadLayout(head, f.size()), EDBFError);
}

TEST(DbfFieldTypes, ColumnToFieldType) {
  auto col = [](char t, unsigned w, unsigned d, std::string name = "X") {
    DbfColumn c;
    c.name = std::move(name);
    c.type = t;
    c.width = w;
    c.decimals = d;
    return c;
  };
  FieldTypeOptions none;
  struct Case {
    DbfColumn c;
    TFieldType t;
    int size;
  } cases[] = {
      {col('C', 40, 0), TFieldType::ftString, 40},  {col('N', 5, 3), TFieldType::ftFloat, 0},
      {col('F', 20, 2), TFieldType::ftFloat, 0},    {col('N', 0, 0), TFieldType::ftSmallint, 0},
      {col('N', 4, 0), TFieldType::ftSmallint, 0},  {col('N', 5, 0), TFieldType::ftInteger, 0},
      {col('N', 9, 0), TFieldType::ftInteger, 0},   {col('N', 10, 0), TFieldType::ftLargeint, 0},
      {col('N', 20, 0), TFieldType::ftLargeint, 0}, {col('N', 21, 0), TFieldType::ftString, 21},
      {col('D', 8, 0), TFieldType::ftDate, 0},      {col('L', 1, 0), TFieldType::ftBoolean, 0},
      {col('I', 4, 0), TFieldType::ftInteger, 0},   {col('B', 8, 0), TFieldType::ftFloat, 0},
      {col('Y', 8, 0), TFieldType::ftCurrency, 0},  {col('T', 8, 0), TFieldType::ftDateTime, 0},
      {col('M', 10, 0), TFieldType::ftUnknown, 0},  {col('n', 5, 0), TFieldType::ftUnknown, 0},
  };
  // N without decimals picks by width: up to 4 gives ftSmallint, 5 to 9 ftInteger, 10 to 20
  // ftLargeint, and over 20 ftString with size equal to the width. N with decimals and F give
  // ftFloat. Lowercase letters and M give ftUnknown.
  for (const auto& c : cases) {
    auto r = FieldTypeForColumn(c.c, none);
    EXPECT_EQ(r.type, c.t) << c.c.type << c.c.width << "." << c.c.decimals;
    EXPECT_EQ(r.size, c.size) << c.c.type << c.c.width;
  }
  FieldTypeOptions asDate;
  asDate.dateTimeAsDate = true;
  // dateTimeAsDate turns a T column into ftDate.
  EXPECT_EQ(FieldTypeForColumn(col('T', 8, 0), asDate).type, TFieldType::ftDate);

  // Forced text: by list (any case) or by the callback, whatever the letter.
  FieldTypeOptions forced;
  forced.forceStringFields = {"qtw2"};
  std::vector<std::string> asked;
  forced.onFieldAsString = [&](const std::string& n) {
    asked.push_back(n);
    return n == "BDATE";
  };
  // "qtw2" matches QTW2 without regard to case, the string size is the column width of 2, and the
  // callback is not consulted.
  auto r = FieldTypeForColumn(col('N', 2, 0, "QTW2"), forced);
  EXPECT_EQ(r.type, TFieldType::ftString);
  EXPECT_EQ(r.size, 2);
  EXPECT_TRUE(r.asString);
  EXPECT_TRUE(asked.empty());  // a listed column is not asked about
  EXPECT_EQ(FieldTypeForColumn(col('D', 8, 0, "BDATE"), forced).type, TFieldType::ftString);
  EXPECT_EQ(FieldTypeForColumn(col('D', 8, 0, "DREG"), forced).type, TFieldType::ftDate);
  // The callback was asked once about BDATE and once about DREG.
  EXPECT_EQ(asked.size(), 2u);

  // Declared integer types win over the width rule; other declared types do not.
  FieldDecls decl = {Fld("NUM", TFieldType::ftInteger), Fld("CNT", TFieldType::ftSmallint),
                     Fld("AMT", TFieldType::ftFloat, 0, "5.0"), Fld("BIG", TFieldType::ftLargeint)};
  FieldTypeOptions withDecl;
  // Names match the declarations regardless of case. A declared integer type beats the width rule,
  // so width 10 stays ftInteger and width 4 stays ftLargeint. AMT is declared as float, so the
  // width rule decides and gives ftInteger. Width 21 still gives ftString, and 2 decimals still
  // give ftFloat.
  withDecl.declared = &decl;
  EXPECT_EQ(FieldTypeForColumn(col('N', 10, 0, "num"), withDecl).type, TFieldType::ftInteger);
  EXPECT_EQ(FieldTypeForColumn(col('N', 6, 0, "CNT"), withDecl).type, TFieldType::ftSmallint);
  EXPECT_EQ(FieldTypeForColumn(col('N', 5, 0, "AMT"), withDecl).type, TFieldType::ftInteger);
  EXPECT_EQ(FieldTypeForColumn(col('N', 4, 0, "BIG"), withDecl).type, TFieldType::ftLargeint);
  EXPECT_EQ(FieldTypeForColumn(col('N', 21, 0, "NUM"), withDecl).type, TFieldType::ftString);
  EXPECT_EQ(FieldTypeForColumn(col('N', 8, 2, "NUM"), withDecl).type, TFieldType::ftFloat);
}

TEST(DbfValues, TextColumns) {
  // false selects CP866 and true selects CP1251, as the ANSI lines below show.
  std::string oem = TextToFile("Иванов", false);
  std::string written = Written(40, [&](Bytes b) { WriteText(b, oem); });
  // The 6 CP866 bytes are padded with 34 spaces to the width of 40.
  EXPECT_EQ(written, Utf8ToCp866("Иванов") + std::string(34, ' '));
  EXPECT_EQ(TextFromFile(ReadText(Col(written)), false), "Иванов");
  // An ANSI table holds CP1251 bytes.
  EXPECT_EQ(TextToFile("Иванов", true), Utf8ToCp1251("Иванов"));
  EXPECT_EQ(TextFromFile(Utf8ToCp1251("Ёж"), true), "Ёж");

  // Text longer than the column is cut to its width.
  EXPECT_EQ(Written(3, [](Bytes b) { WriteText(b, "ABCDE"); }), "ABC");
  // Trailing spaces and tabs are dropped, leading ones kept, and reading stops at the first NUL.
  EXPECT_EQ(ReadText(Col("  AB  \t ")), "  AB");
  EXPECT_EQ(ReadText(Col(std::string(5, '\0'))), "");
  EXPECT_EQ(ReadText(Col(std::string("AB\0CD", 5))), "AB");
}

TEST(DbfValues, WholeNumbers) {
  struct W {
    long long v;
    std::size_t width;
    const char* out;
  } writes[] = {{-1, 2, "-1"}, {123, 2, "12"},     {10, 1, "1"},        {5, 3, "  5"},
                {0, 1, "0"},   {-42, 6, "   -42"}, {1234, 7, "   1234"}};
  // Numbers are right-aligned; too wide a value keeps its leading characters, so 123 in width 2 is
  // "12" and 10 in width 1 is "1".
  for (const auto& w : writes)
    EXPECT_EQ(Written(w.width, [&](Bytes b) { WriteNumber(b, w.v); }), w.out) << w.v;

  struct R {
    std::string in;
    TFieldType t;
    long long out;
  } reads[] = {
      {"  42", TFieldType::ftInteger, 42},
      {" -7 ", TFieldType::ftInteger, -7},
      {"     ", TFieldType::ftInteger, 0},
      {std::string(4, '\0'), TFieldType::ftInteger, 0},
      {"12a", TFieldType::ftInteger, 0},
      {"1.5", TFieldType::ftInteger, 0},
      {"2147483647", TFieldType::ftInteger, 2147483647},
      {"2147483648", TFieldType::ftInteger, 0},
      {"99999999999", TFieldType::ftInteger, 0},
      {"99999999999", TFieldType::ftLargeint, 99999999999},
      {"99999999999999999999", TFieldType::ftLargeint, 0},
      {"-32768", TFieldType::ftSmallint, -32768},
      {"99999999999", TFieldType::ftSmallint, 0},
  };
  // Blank, NUL, non-digit or fractional text reads 0, as does a value past its type's reach, such
  // as 2147483648 for ftInteger or 20 nines for ftLargeint.
  for (const auto& r : reads) EXPECT_EQ(ReadNumber(Col(r.in), r.t), r.out) << r.in;
  // For ftSmallint, 32768 and -40000 throw ERangeError rather than reading 0.
  EXPECT_THROW(ReadNumber(Col("32768"), TFieldType::ftSmallint), ERangeError);
  EXPECT_THROW(ReadNumber(Col("-40000"), TFieldType::ftSmallint), ERangeError);
}

TEST(DbfValues, RealNumbers) {
  struct W {
    double v;
    std::size_t width;
    unsigned dec;
    const char* out;
  } writes[] = {{3.5, 5, 3, "3.500"}, {12.345, 5, 3, "12.34"},  {-0.5, 6, 2, " -0.50"}, {2.9, 5, 3, "2.900"},
                {7, 4, 0, "   7"},    {-0.0001, 5, 2, " 0.00"}, {1e6, 5, 1, "10000"}};
  // Writes use the given decimals when they fit and fewer otherwise: 12.345 in width 5 gives
  // "12.34", and 1e6 in width 5 gives "10000". -0.0001 with 2 decimals writes no minus sign.
  for (const auto& w : writes)
    EXPECT_EQ(Written(w.width, [&](Bytes b) { WriteReal(b, w.v, w.dec); }), w.out) << w.v;
  // NaN cannot be written.
  EXPECT_THROW(Written(5, [](Bytes b) { WriteReal(b, std::nan(""), 2); }), ERangeError);

  struct R {
    std::string in;
    double out;
  } reads[] = {{"3.450", 3.45}, {" 1.5e2", 150}, {"-2.25", -2.25}, {"", 0},     {std::string(5, '\0'), 0},
               {"1,5", 0},      {"nan", 0},      {"inf", 0},       {"1e999", 0}};
  // Leading spaces and exponents parse. Empty, NUL-filled, comma-separated, nan, inf and
  // overflowing text read 0.
  for (const auto& r : reads) EXPECT_DOUBLE_EQ(ReadReal(Col(r.in)), r.out) << r.in;
}

TEST(DbfValues, Dates) {
  EXPECT_EQ(ReadDate(Col("20061231")), EncodeDate(2006, 12, 31));
  // Blank, NUL, 0x14-filled and zero dates, month 13, 29 February 2007, a trailing space and
  // letters all read as no date.
  for (std::string bad :
       {std::string(8, ' '), std::string(8, '\0'), std::string(8, '\x14'), std::string("00000000"),
        std::string("20061331"), std::string("20070229"), std::string("2006123 "), std::string("abcdefgh")})
    EXPECT_FALSE(ReadDate(Col(bad))) << bad;
  EXPECT_EQ(Written(8, [](Bytes b) { WriteDate(b, EncodeDate(2007, 1, 1)); }), "20070101");
  // Day 0 is the empty date and fills the column with 0x14 bytes, which read as no date above.
  EXPECT_EQ(Written(8, [](Bytes b) { WriteDate(b, 0); }), std::string(8, '\x14'));
  // A date before the scale's day 0 is kept, not blanked.
  EXPECT_EQ(Written(8, [](Bytes b) { WriteDate(b, EncodeDate(1850, 6, 1)); }), "18500601");
  EXPECT_EQ(ReadDate(Col("18500601")), EncodeDate(1850, 6, 1));
}

TEST(DbfValues, Logical) {
  struct R {
    char in;
    std::optional<bool> out;
  } reads[] = {{'T', true},          {'Y', true},         {'S', true},         {'F', false},
               {'N', false},         {'t', std::nullopt}, {'y', std::nullopt}, {' ', std::nullopt},
               {'\0', std::nullopt}, {'?', std::nullopt}};
  // Only the uppercase T, Y, S (true) and F, N (false) are known; anything else reads as no value.
  for (const auto& r : reads) EXPECT_EQ(ReadLogical(Col(std::string(1, r.in))), r.out) << int(r.in);
  EXPECT_EQ(Written(1, [](Bytes b) { WriteLogical(b, true); }), "T");
  EXPECT_EQ(Written(1, [](Bytes b) { WriteLogical(b, false); }), "F");
}

TEST(DbfValues, BinaryColumns) {
  std::vector<std::uint8_t> b(4);
  WriteInt32(Bytes(b), -2);
  // Written low byte first in two's complement.
  EXPECT_EQ(Hex(b), "FEFFFFFF");
  EXPECT_EQ(ReadInt32(b), -2);
  // 2^31 is one past the int32 maximum, so the write is refused.
  EXPECT_THROW(WriteInt32(Bytes(b), 2147483648LL), ERangeError);

  std::vector<std::uint8_t> d(8);
  WriteDouble(Bytes(d), 1.0);
  EXPECT_EQ(Hex(d), "000000000000F03F");
  EXPECT_EQ(ReadDouble(d), 1.0);

  WriteCurrency(Bytes(d), 1.2345);
  // Currency is stored as a 64-bit integer of ten-thousandths: 1.2345 becomes 12345.
  EXPECT_EQ(Hex(d), "3930000000000000");  // 12345
  EXPECT_DOUBLE_EQ(ReadCurrency(d), 1.2345);
  // -0.00019 is -1.9 ten-thousandths and becomes -1, while 12.345 below becomes exactly 123450.
  WriteCurrency(Bytes(d), -0.00019);  // truncated toward zero
  EXPECT_EQ(GetI64(d.data()), -1);
  WriteCurrency(Bytes(d), 12.345);
  EXPECT_EQ(GetI64(d.data()), 123450);

  // Too narrow for the value: reads 0, refuses writes.
  std::vector<std::uint8_t> narrow(2, 0xFF);
  // Too narrow a column reads 0 and refuses writes.
  EXPECT_EQ(ReadInt32(narrow), 0);
  EXPECT_THROW(WriteDouble(Bytes(narrow), 1), ERangeError);
}

TEST(DbfValues, TimeStamps) {
  const int day = EncodeDate(2007, 1, 1);
  std::vector<std::uint8_t> t(8);
  WriteTimeStamp(Bytes(t), day + 0.5);
  EXPECT_EQ(GetU32(&t[0]), 2454102u);       // the Julian day number
  EXPECT_EQ(GetU32(&t[4]), 43200000u - 1);  // milliseconds minus 1
  ASSERT_TRUE(ReadTimeStamp(t));
  EXPECT_NEAR(*ReadTimeStamp(t), day + 0.5, 1e-9);
  // A quarter day plus 0.4 ms rounds to 21600000 ms and is stored as 21599999.
  WriteTimeStamp(Bytes(t), day + 0.25 + 0.4 / 86400000.0);  // rounds to the millisecond
  EXPECT_EQ(GetU32(&t[4]), 21600000u - 1);

  // Midnight: 0 stays 0.
  WriteTimeStamp(Bytes(t), day);
  // Midnight keeps 0 rather than 0 minus 1.
  EXPECT_EQ(GetU32(&t[4]), 0u);
  EXPECT_EQ(ReadTimeStamp(t), static_cast<double>(day));

  // Day counts not above 2415020 are taken as days from 1 January of year 1.
  PutU32(&t[0], 693595);
  PutU32(&t[4], 0);
  EXPECT_EQ(ReadTimeStamp(t), 1.0);
  // Invalid stamps read as nothing.
  PutU32(&t[0], 0);
  EXPECT_FALSE(ReadTimeStamp(t));
  PutU32(&t[0], 2454102);
  // A millisecond field of all ones is invalid.
  PutU32(&t[4], 0xFFFFFFFF);
  EXPECT_FALSE(ReadTimeStamp(t));

  // The date form.
  WriteTimeStampDate(Bytes(t), day);
  // The date form keeps the day part and writes zero for the time.
  EXPECT_EQ(Hex(t),
            "56722500"
            "00000000");
  EXPECT_EQ(ReadTimeStampDate(t), day);
  std::vector<std::uint8_t> zero(8, 0);
  EXPECT_FALSE(ReadTimeStampDate(zero));
  EXPECT_FALSE(ReadTimeStamp(zero));
  // An empty date is stored as the empty stamp, so that it reads back empty.
  WriteTimeStampDate(Bytes(t), 0);
  EXPECT_EQ(t, zero);
  // A value with day part 0 writes the empty stamp, even when it has a time.
  WriteTimeStamp(Bytes(t), 0.25);
  EXPECT_EQ(t, zero);
}

TEST(DbfValues, FieldDispatchOverARecord) {
  // The layout comes from the sample's own 161-byte empty header, so columns and offsets match
  // kSample.
  auto L = ReadLayout(BuildEmptyTable(ColumnsForFields(kSample, "t"), 4, 0, "", 1), 161);
  const auto& c = L.columns;
  // A new record is all NUL: every column reads as its empty value.
  std::vector<std::uint8_t> rec(L.recordSize, 0);
  EXPECT_EQ(DecodeField(c[0], TFieldType::ftString, rec).kind, DbfValue::Kind::Text);
  EXPECT_EQ(DecodeField(c[0], TFieldType::ftString, rec).text, "");
  EXPECT_EQ(DecodeField(c[1], TFieldType::ftInteger, rec).integer, 0);
  EXPECT_EQ(DecodeField(c[1], TFieldType::ftInteger, rec).kind, DbfValue::Kind::Integer);
  EXPECT_TRUE(DecodeField(c[2], TFieldType::ftDate, rec).IsNull());

  EncodeField(c[0], TFieldType::ftString, DbfValue::Str(TextToFile("В", false)), rec);
  EncodeField(c[1], TFieldType::ftInteger, DbfValue::Int(1234), rec);
  EncodeField(c[2], TFieldType::ftDate, DbfValue::Day(EncodeDate(2007, 3, 1)), rec);
  EncodeField(c[3], TFieldType::ftString, DbfValue::Str("112-233-445 95"), rec);
  // A null value leaves the column as it was, so SNILS keeps the bytes written just above.
  EncodeField(c[3], TFieldType::ftString, DbfValue::Null(), rec);  // clearing writes nothing
  EXPECT_EQ(Str(std::vector<std::uint8_t>(rec.begin() + 1, rec.end())),
            Utf8ToCp866("В") + "   123420070301112-233-445 95");
  EXPECT_EQ(rec[0], 0);  // the flag is the engine's business
  // The number read as text when the column is forced to text.
  EXPECT_EQ(DecodeField(c[1], TFieldType::ftString, rec).text, "   1234");
  // ftDateTime over a D column returns the day number.
  EXPECT_EQ(DecodeField(c[2], TFieldType::ftDateTime, rec).integer, EncodeDate(2007, 3, 1));

  // A field type that does not fit the column, or a value kind that does not fit the type, throws
  // EDBFError; a 20-byte record shorter than the layout's 31 throws ERangeError.
  EXPECT_THROW(DecodeField(c[2], TFieldType::ftInteger, rec), EDBFError);
  EXPECT_THROW(EncodeField(c[1], TFieldType::ftInteger, DbfValue::Str("1"), rec), EDBFError);
  EXPECT_THROW(DecodeField(c[3], TFieldType::ftString, std::vector<std::uint8_t>(20)), ERangeError);
}

TEST(DbfFieldTypes, EachTypeIsOfOneFamilyAtMost) {
  // A type in two families would be encoded one way and read another.
  int counted = 0;
  for (int i = 0; i <= static_cast<int>(TFieldType::ftFixedWideChar); ++i) {
    const auto t = static_cast<TFieldType>(i);
    // Each predicate adds 0 or 1, so the sum is the number of families the type is in.
    const int families = IsTextOrBytesType(t) + IsIntegerType(t) + IsFloatType(t) + IsDateType(t);
    EXPECT_LE(families, 1) << FieldTypeName(t);
    // Every text type must also count as text-or-bytes.
    EXPECT_TRUE(!IsTextType(t) || IsTextOrBytesType(t)) << FieldTypeName(t);
    counted += families;
  }
  // Everything but ftUnknown, ftBoolean and ftBCD belongs somewhere.
  EXPECT_EQ(counted, static_cast<int>(TFieldType::ftFixedWideChar) + 1 - 3);
}
