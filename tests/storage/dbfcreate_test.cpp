/*
 * Tests creating a DBF register and packing it in place through CreateTable, PackTable and
 * FinishInterruptedPack, working on real files in a temporary directory. The fixture pins the
 * clock, so the header's date bytes are predictable. Register builds a file by creating an empty
 * table, appending raw records and patching the header's record count. The pack tests check that
 * deleted records go, that header bytes are kept or replaced, and that refusals or injected
 * FaultyFs failures leave the register whole, or else leave the marker and both copies for
 * FinishInterruptedPack. The last test shows that a journal whose copies do not bear it out is
 * refused.
 */
#include "storage/dbfcreate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/clock.h"
#include "core/dates.h"
#include "core/text.h"
#include "support/bytes.h"
#include "support/errors.h"
#include "support/faulty_fs.h"
#include "support/field_decls.h"
#include "support/holder.h"
#include "support/scratch.h"

using namespace tilorm;
using namespace tilorm::dbf;
using tilorm::test::ErrorOf;
using tilorm::test::FaultyFs;
using tilorm::test::Holder;
using tilorm::test::kNoError;
using tilorm::test::ReadFileBytes;
using tilorm::test::TempDir;
using tilorm::test::WriteFileBytes;

using tilorm::test::Fld;

namespace {

// C 1, N 7.0, D, C 14: header 161 bytes, records of 31.
const FieldDecls kFields = {Fld("SCERTIF", TFieldType::ftString, 1),
                            Fld("NCERTIF", TFieldType::ftInteger, 0, "7.0"),
                            Fld("DCERTIF", TFieldType::ftDate), Fld("SNILS", TFieldType::ftString, 14)};

// Builds one 31-byte record for kFields: the flag, the 1-byte series, the number right-aligned in
// 7, the date, then the 14-character SNILS.
std::string Record(char flag, const std::string& series, int number) {
  std::string r(1, flag);
  // Converting to CP866 makes one Cyrillic letter a single byte, which fits the C 1 column.
  r += Utf8ToCp866(series);
  std::string n = std::to_string(number);
  // The padding is 7 minus the digit count, so number must have at most 7 characters.
  r += std::string(7 - n.size(), ' ') + n;
  r += "20070301";
  r += "112-233-445 95";
  return r;
}

class ClockFixed : public ::testing::Test {
 protected:
  // Noon on 15.03.2007 fixes the header date bytes; TearDown restores the clock for later tests.
  void SetUp() override { clock::SetFixed(EncodeDate(2007, 3, 15) + 0.5); }
  void TearDown() override { clock::Reset(); }

  // An empty register with the records appended and the header count set.
  std::string Register(const std::string& path, const std::vector<std::string>& records, std::uint32_t count,
                       const std::string& tail = "") {
    // The count written at offset 4 need not match the records appended, which the pack tests rely
    // on.
    CreateTable(path, kFields, 4, 0, "", "dbMain");
    std::string bytes = ReadFileBytes(path);
    for (const auto& r : records) bytes += r;
    bytes += tail;
    PutU32(reinterpret_cast<std::uint8_t*>(bytes.data()) + 4, count);
    WriteFileBytes(path, bytes);
    return bytes;
  }
  TempDir dir;
};

}  // namespace

using DbfCreate = ClockFixed;
using DbfPack = ClockFixed;

TEST_F(DbfCreate, WritesTheEmptyRegister) {
  std::string p = dir.File("jan.001");
  WriteFileBytes(p, std::string(5000, 'z'));  // replaced, not appended to
  chmod(p.c_str(), 0640);                     // a register's mode survives its re-creation
  CreateTable(p, kFields, 4, 0, "", "dbMain");
  struct stat after {};
  stat(p.c_str(), &after);
  EXPECT_EQ(after.st_mode & 0777, 0640u);
  std::string b = ReadFileBytes(p);
  // At 161 bytes the file holds only the new header, so none of the 5000 old bytes remain.
  ASSERT_EQ(b.size(), 161u);
  EXPECT_EQ(b.substr(0, 4), std::string("\x03\x6B\x03\x0F", 4));  // 15.03.2007 from the clock
  EXPECT_EQ(b.back(), '\x0D');
  auto f = fileio::Files().Open(p, fileio::Access::ReadOnly, fileio::Share::Shared);
  DbfLayout L = ReadFileLayout(*f);
  EXPECT_EQ(L.columns.size(), 4u);
  EXPECT_EQ(L.header.version, 4);
}

TEST_F(DbfCreate, RefusalsLeaveTheOldFile) {
  std::string p = dir.File("jan.001");
  WriteFileBytes(p, "keep me");
  EXPECT_EQ(ErrorOf([&] { CreateTable(p, {}, 4, 0, "", "dbMain"); }), "dbMain.CreateTable: no fields");
  EXPECT_EQ(ErrorOf([&] { CreateTable(p, {Fld("A", TFieldType::ftBCD)}, 4, 0, "", "dbMain"); }),
            "dbMain.CreateTable: bad field type: ftBCD");
  EXPECT_EQ(ErrorOf([&] { CreateTable(p, {Fld("A", TFieldType::ftString, 300)}, 4, 0, "", "dbMain"); }),
            ERangeError::kText);
  EXPECT_EQ(ReadFileBytes(p), "keep me");
  // A refused call on a path that did not exist creates nothing there.
  EXPECT_EQ(ErrorOf([&] { CreateTable(dir.File("new.001"), {}, 4, 0, "", "t"); }),
            "t.CreateTable: no fields");
  EXPECT_FALSE(fileio::Files().Exists(dir.File("new.001")));
  {
    // While another handle holds the file open, creation throws EFileInUse and the old content
    // stays.
    Holder other(p, fileio::Share::Shared);
    EXPECT_THROW(CreateTable(p, kFields, 4, 0, "", "dbMain"), fileio::EFileInUse);
  }
  EXPECT_EQ(ReadFileBytes(p), "keep me");
}

TEST_F(DbfPack, DropsDeletedRecordsAndKeepsTheRest) {
  std::string p = dir.File("jan.001");
  std::string orig =
      Register(p,
               {Record(' ', "А", 1), Record('*', "Б", 2), Record('\0', "В", 3), Record(' ', "В", 4),
                Record(' ', "А", 5)},  // the fifth lies past the header's count
               4);
  // Day byte 3 is set to 9, unlike the clock's 15; the expected result keeps it, so packing does
  // not restamp the date.
  orig[3] = 9;  // a creation day that packing must not touch
  // Byte 29 is set to 101; the packed header holds PackTable's second argument, 0, there instead.
  orig[29] = 101;
  WriteFileBytes(p, orig);
  ASSERT_EQ(PackTable(p, 0, "", false), PackResult::Packed);
  std::string want = orig.substr(0, 161);
  want[29] = 0;
  // Four records survive: only the '*' record goes, while the '\0'-flagged record and the one past
  // the old count are kept.
  want[4] = 4;
  want += Record(' ', "А", 1) + Record('\0', "В", 3) + Record(' ', "В", 4) + Record(' ', "А", 5) + "\x1A";
  EXPECT_EQ(ReadFileBytes(p), want);
  EXPECT_FALSE(fileio::Files().Exists(p + ",old"));
  EXPECT_FALSE(fileio::Files().Exists(p + ",new"));
}

TEST_F(DbfPack, EdgeShapes) {
  std::string p = dir.File("jan.002");
  // Only record deleted: an empty register with 0x1A after the header.
  std::string orig = Register(p, {Record('*', "А", 1)}, 1);
  // Packing the single deleted record leaves a count of 0 and just the end byte after the header.
  ASSERT_EQ(PackTable(p, 0, "", false), PackResult::Packed);
  std::string want = orig.substr(0, 161) + "\x1A";
  want[4] = 0;
  EXPECT_EQ(ReadFileBytes(p), want);

  // All live and counted with the end byte: the same bytes; a torn last
  // record is not a record.
  orig = Register(p, {Record(' ', "А", 1), Record(' ', "Б", 2)}, 2, "\x1A");
  ASSERT_EQ(PackTable(p, 0, "", false), PackResult::Packed);
  EXPECT_EQ(ReadFileBytes(p), orig);
  // The second record is cut to 20 bytes and the count is 1; want reuses orig from the case above
  // because its header and first record are the same bytes.
  Register(p, {Record(' ', "А", 1), Record(' ', "Б", 2).substr(0, 20)}, 1);
  ASSERT_EQ(PackTable(p, 0, "", false), PackResult::Packed);
  // 161 + 31 = 192 bytes of header and one record, then the end byte.
  want = orig.substr(0, 161 + 31) + "\x1A";
  want[4] = 1;
  EXPECT_EQ(ReadFileBytes(p), want);
}

TEST_F(DbfPack, ExtraHeaderBytesKeptReplacedOrDropped) {
  std::string p = dir.File("jan.001");
  // Each pass starts from a header carrying the 3 extra bytes "XYZ", so it is 164 long, followed
  // by one record with a count of 1.
  auto make = [&] {
    CreateTable(p, kFields, 4, 0, "XYZ", "dbMain");
    std::string b = ReadFileBytes(p) + Record(' ', "А", 7);
    b[4] = 1;
    WriteFileBytes(p, b);
    return b;
  };
  // An empty extra keeps the existing bytes, a non-empty extra replaces them, and drop removes
  // them whatever extra says.
  struct Case {
    std::string extra;
    bool drop;
    std::string area;
  } cases[] = {{"", false, "XYZ"}, {"AB", false, "AB"}, {"", true, ""}, {"AB", true, ""}};
  for (const auto& c : cases) {
    std::string orig = make();
    ASSERT_EQ(PackTable(p, 0, c.extra, c.drop), PackResult::Packed);
    std::string b = ReadFileBytes(p);
    std::size_t hl = 161 + c.area.size();
    // The header length is 161 plus the area, giving 164, 163, 161 and 161 for the four cases.
    EXPECT_EQ(GetU16(reinterpret_cast<const std::uint8_t*>(b.data()) + 8), hl) << c.extra << c.drop;
    // The 128 descriptor bytes and the terminator are unchanged in every case.
    EXPECT_EQ(b.substr(32, 129), orig.substr(32, 129));
    EXPECT_EQ(b.substr(161), c.area + Record(' ', "А", 7) + "\x1A");
  }
}

TEST_F(DbfPack, Refusals) {
  EXPECT_EQ(ErrorOf([] { PackTable("", 0, "", false); }), "Table name not specified.");
  std::string missing = dir.File("none.001");
  EXPECT_EQ(ErrorOf([&] { PackTable(missing, 0, "", false); }), "Table " + missing + " does not exist.");
  // Header record length that disagrees with the columns.
  std::string p = dir.File("bad.001");
  std::string orig = Register(p, {Record(' ', "А", 1)}, 1);
  // Byte 10 is the record length; 30 no longer matches the 31 bytes the columns add up to.
  orig[10] = 30;
  WriteFileBytes(p, orig);
  EXPECT_EQ(
      ErrorOf([&] { PackTable(p, 0, "", false); }),
      "Повреждён заголовок таблицы: длина записи в заголовке (30) не совпадает с описаниями полей (31)");
  EXPECT_EQ(ReadFileBytes(p), orig);
  EXPECT_FALSE(fileio::Files().Exists(p + ",old"));
  EXPECT_FALSE(fileio::Files().Exists(p + ",new"));
}

TEST_F(DbfPack, RegisterHeldOpenElsewhereIsLeftAsItWas) {
  std::string p = dir.File("jan.031");
  std::string orig = Register(p, {Record('*', "А", 1), Record(' ', "А", 2)}, 2);
  // Either share mode by another holder makes the pack return InUse without touching anything.
  for (auto share : {fileio::Share::Shared, fileio::Share::Exclusive}) {
    Holder other(p, share);
    ASSERT_TRUE(other.Ok());
    EXPECT_EQ(PackTable(p, 0, "", false), PackResult::InUse);
    EXPECT_EQ(ReadFileBytes(p), orig);
    EXPECT_FALSE(fileio::Files().Exists(p + ",old"));
    EXPECT_FALSE(fileio::Files().Exists(p + ",new"));
  }
  // Once the holder is gone, the same register packs normally.
  EXPECT_EQ(PackTable(p, 0, "", false), PackResult::Packed);
}

TEST_F(DbfPack, FailedFinalWriteNeverLosesTheIntactCopy) {
  std::string p = dir.File("jan.001");
  std::string orig = Register(p, {Record('*', "А", 1), Record(' ', "Б", 2), Record(' ', "В", 3)}, 3);
  auto fs = std::make_shared<FaultyFs>();
  fs->suffix = "jan.001";
  {
    // The write over the register breaks once, part-way: restored from ",old".
    fileio::ScopedFileSystem scope(fs);
    fs->writeBudget = 100;
    fs->failOnce = true;
    EXPECT_EQ(ErrorOf([&] { PackTable(p, 0, "", false); }), EWriteError::kText);
  }
  // After the single failure the register is copied back from ",old" and both side files are
  // removed.
  EXPECT_EQ(ReadFileBytes(p), orig);
  EXPECT_FALSE(fileio::Files().Exists(p + ",old"));
  EXPECT_FALSE(fileio::Files().Exists(p + ",new"));
  {
    // The restore breaks too: the marker and both copies stay for the next open.
    fileio::ScopedFileSystem scope(fs);
    fs->writeBudget = 100;
    fs->failOnce = false;
    EXPECT_EQ(ErrorOf([&] { PackTable(p, 0, "", false); }),
              "Ошибка записи потока. Упаковка реестра \"" + p +
                  "\" прервана; она будет завершена при следующем "
                  "открытии реестра");
  }
  // PackFilesOf gives the paths of the ",old" copy, the packed copy and the marker.
  const auto n = PackFilesOf(p);
  const std::string damaged = ReadFileBytes(p), old = ReadFileBytes(n.old), packed = ReadFileBytes(n.packed),
                    marker = ReadFileBytes(n.marker);
  ASSERT_NE(damaged, orig);
  ASSERT_EQ(old, orig);
  ASSERT_TRUE(PackInterrupted(p));
  // The packed image keeps the date bytes 0..3, sets the count at byte 4 to 2, keeps bytes 5..160,
  // and carries records 2 and 3 with the end byte.
  const std::string packedWant =
      orig.substr(0, 4) + '\2' + orig.substr(5, 156) + Record(' ', "Б", 2) + Record(' ', "В", 3) + "\x1A";
  ASSERT_EQ(packed, packedWant);

  // A whole packed copy completes the copy-back; a torn or missing packed copy falls back to
  // ",old"; a torn marker leaves the register as it is; two torn copies make the open fail.
  struct Case {
    const char* name;
    std::string reg, old, packed, marker;  // "-": no such file
    std::string want;                      // the register after the open; "" when the open fails
  } cases[] = {
      {"copy-back cut off", damaged, old, packed, marker, packed},
      {"packed image torn", damaged, old, packed.substr(0, 170), marker, orig},
      {"packed image gone", damaged, old, "-", marker, orig},
      {"marker torn: the copy-back never began", orig, old, packed, marker.substr(0, marker.size() - 2),
       orig},
      {"both copies torn", damaged, old.substr(0, 100), packed.substr(0, 100), marker, ""},
  };
  for (const Case& c : cases) {
    // "-" removes the file rather than writing it.
    auto put = [](const std::string& path, const std::string& bytes) {
      if (bytes == "-")
        fileio::Files().Remove(path);
      else
        WriteFileBytes(path, bytes);
    };
    put(p, c.reg);
    put(n.old, c.old);
    put(n.packed, c.packed);
    put(n.marker, c.marker);
    const std::string err = ErrorOf([&] { FinishInterruptedPack(p); });
    if (c.want.empty()) {
      EXPECT_EQ(err, "Реестр \"" + p + "\" не открыт: рядом с ним лежит отметка прерванной упаковки \"" +
                         n.marker + "\", которую не подтверждают копии \"" + n.old + "\" и \"" + n.packed +
                         "\". Реестр не изменён. Если упаковку этого реестра никто не прерывал, удалите "
                         "эти три файла и откройте реестр снова; иначе сохраните их и обратитесь к "
                         "администратору")
          << c.name;
      // Nothing is thrown away: what is left is for a person to look at.
      EXPECT_EQ(ReadFileBytes(p), c.reg) << c.name;
      EXPECT_TRUE(PackInterrupted(p)) << c.name;
      EXPECT_TRUE(fileio::Files().Exists(n.old)) << c.name;
      continue;
    }
    // On success the register holds the expected bytes, and the marker and both copies are gone.
    EXPECT_EQ(err, kNoError) << c.name;
    EXPECT_EQ(ReadFileBytes(p), c.want) << c.name;
    EXPECT_FALSE(PackInterrupted(p)) << c.name;
    EXPECT_FALSE(fileio::Files().Exists(n.old)) << c.name;
    EXPECT_FALSE(fileio::Files().Exists(n.packed)) << c.name;
  }
  // While someone holds the register, the pack cannot be finished under them.
  WriteFileBytes(p, damaged);
  WriteFileBytes(n.old, old);
  WriteFileBytes(n.packed, packed);
  WriteFileBytes(n.marker, marker);
  {
    // Finishing throws EFileInUse while another handle is open, and the register stays damaged.
    Holder other(p, fileio::Share::Shared);
    ASSERT_TRUE(other.Ok());
    EXPECT_THROW(FinishInterruptedPack(p), fileio::EFileInUse);
    EXPECT_EQ(ReadFileBytes(p), damaged);
  }
  // With the holder released, PackTable returns the register to the packed image and clears the
  // marker.
  EXPECT_EQ(PackTable(p, 0, "", false), PackResult::Packed);
  EXPECT_EQ(ReadFileBytes(p), packedWant);
  EXPECT_FALSE(PackInterrupted(p));
}

TEST_F(DbfPack, ReadErrorWhileBuildingLeavesTheRegister) {
  std::string p = dir.File("jan.001");
  std::string orig = Register(p, {Record('*', "А", 1), Record(' ', "Б", 2)}, 2);
  auto fs = std::make_shared<FaultyFs>();
  // Reads of the ",old" copy fail, so the pack stops with EReadError, the register returns to its
  // old bytes and no side files remain.
  fs->suffix = ",old";
  fs->failReads = true;
  {
    fileio::ScopedFileSystem scope(fs);
    EXPECT_EQ(ErrorOf([&] { PackTable(p, 0, "", false); }), EReadError::kText);
  }
  EXPECT_EQ(ReadFileBytes(p), orig);
  EXPECT_FALSE(fileio::Files().Exists(p + ",old"));
  EXPECT_FALSE(fileio::Files().Exists(p + ",new"));
  // A damaged header is refused before anything changes.
  std::string bad = orig;
  // A header length of 60000 lies past the end of the file, so the pack refuses before changing
  // anything.
  PutU16(reinterpret_cast<std::uint8_t*>(bad.data()) + 8, 60000);
  WriteFileBytes(p, bad);
  EXPECT_NE(ErrorOf([&] { PackTable(p, 0, "", false); }).find("Повреждён заголовок таблицы"),
            std::string::npos);
  EXPECT_EQ(ReadFileBytes(p), bad);
}

namespace {

// Hashes the bytes one at a time (xor, then multiply) in the FNV-1a manner, and returns the size
// in decimal and the hash in hex, in the form used in the journal's old and new lines.
std::string Fnv(const std::string& bytes) {
  unsigned long long h = 1469598103934665603ULL;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
  return Format("%llu %llx", static_cast<unsigned long long>(bytes.size()), h);
}

}  // namespace

// Any clerk can place files beside a register she cannot read; a journal
// that only its author could make true must never replace the register.
TEST_F(DbfPack, ForgedJournalLeavesTheRegisterAlone) {
  const std::string p = dir.File("priv.001");
  std::string orig;
  {
    std::vector<std::string> recs;
    for (int i = 1; i <= 50; ++i) recs.push_back(Record(' ', "Г", i));
    orig = Register(p, recs, 50);
  }
  const auto n = PackFilesOf(p);
  struct stat st {};
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  const std::string header = orig.substr(0, 161);
  // The forger knows the layout and the register's size and inode (stat
  // needs no read right), but not its records.
  std::string mine = header;
  // Six records of the forger's own, fewer than the register's 50.
  for (int i = 1; i <= 6; ++i) mine += Record(' ', "Ф", i);
  mine += "\x1A";
  std::string guessedOld = header;
  for (int i = 1; i <= 50; ++i) guessedOld += Record(' ', "Ф", i);
  // Padding with spaces gives the guess the register's exact size, so only its content differs.
  guessedOld.resize(orig.size(), ' ');
  // The journal names the register by device and inode, and each copy by size and hash.
  auto journal = [&](unsigned long long dev, unsigned long long ino, const std::string& old,
                     const std::string& packed) {
    return Format("pack 2\nfile %llu %llu\nold %s\nnew %s\nend\n", dev, ino, Fnv(old).c_str(),
                  Fnv(packed).c_str());
  };
  const auto dev = static_cast<unsigned long long>(st.st_dev),
             ino = static_cast<unsigned long long>(st.st_ino);
  struct Case {
    const char* name;
    std::string old, packed, marker;
    bool oldIsLinkToRegister = false;
  } cases[] = {
      {"her own copies, the register's inode", guessedOld, mine, journal(dev, ino, guessedOld, mine)},
      {"her packed copy alone", guessedOld, "-", journal(dev, ino, guessedOld, mine)},
      {"another file's inode", orig, mine, journal(dev, ino + 1, orig, mine)},
      {"the original linked in as ,old", "", mine, journal(dev, ino, orig, mine), true},
  };
  for (const Case& c : cases) {
    fileio::Files().Remove(n.old);
    // The symlink makes ",old" resolve to the register itself, so its content matches the
    // journal's old hash.
    if (c.oldIsLinkToRegister)
      ASSERT_EQ(symlink(p.c_str(), n.old.c_str()), 0);
    else
      WriteFileBytes(n.old, c.old);
    if (c.packed == "-")
      fileio::Files().Remove(n.packed);
    else
      WriteFileBytes(n.packed, c.packed);
    WriteFileBytes(n.marker, c.marker);
    const std::string err = ErrorOf([&] { FinishInterruptedPack(p); });
    // Every case is refused with the copies-not-confirming message, and both the register and the
    // marker stay as they were.
    EXPECT_NE(err.find("не подтверждают копии"), std::string::npos) << c.name << ": " << err;
    EXPECT_EQ(ReadFileBytes(p), orig) << c.name;
    EXPECT_EQ(ReadFileBytes(n.marker), c.marker) << c.name;  // the evidence stays
  }
}
