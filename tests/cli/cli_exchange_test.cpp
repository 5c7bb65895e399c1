// tilorm-cli export and import, run as separate processes against real
// registers, documents and settings files.
#include <gtest/gtest.h>

#include <filesystem>

#include "../exchange/exchange_util.h"
#include "cli_run.h"
#include "storage/dbfcreate.h"
#include "support/holder.h"
#include "support/registers.h"

namespace {

using cli_test::RunCli;
using namespace tilorm;
using namespace tilorm::testing;
using namespace tilorm::test;

bool Exists(const std::string& p) { return std::filesystem::exists(p); }

const std::string kDoc1 =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?><?BSERTIF1 version=\"0.1\" "
    "povers=\"10\"?><BIRTH_SERTIF>"
    "<HEADER FROM=\"\xC3\xCA\xC1\" TO=\"Fund\" DATE=\"2008.03.15\" INN=\"77\"/>"
    "<BTAL1 CHK=\"1\" ><CERTIF SCERTIF=\"\xC2\" NCERTIF=\"11\" DCERTIF=\"2008.01.10\" /></BTAL1>"
    "<BTAL1 CHK=\"0\" ><CERTIF SCERTIF=\"\xC2\" NCERTIF=\"12\" /></BTAL1></BIRTH_SERTIF>";

std::string Doc(const char* target, const std::string& coupons = "") {
  return std::string("<?xml version=\"1.0\"?><?") + target + "?><BIRTH_SERTIF>" + coupons + "</BIRTH_SERTIF>";
}

// Importing with no register path makes the register beside the document, named feb.001 here after
// feb.xml. A second import of the same name replaces that register and keeps the one it replaced
// as feb.$1.
TEST(CliImport, NewRegisterBesideTheDocumentWithItsSafetyCopy) {
  TempDir dir;
  const std::string ini = dir.File("s.ini"), doc = dir.File("feb.xml"), reg = dir.File("feb.001");
  WriteFileBytes(ini, "[LPU]\r\nNAME=Own\r\nFNAME=Our fund\r\n");
  WriteFileBytes(doc, kDoc1);
  auto r = RunCli({"--settings", ini, "import", doc});
  EXPECT_EQ(r.code, 0) << r.err;
  // The count is the two BTAL1 coupons of kDoc1.
  EXPECT_EQ(r.out, "Добавлено записей 2\n");
  // No register existed before this first import, so no safety copy is made.
  EXPECT_FALSE(Exists(dir.File("feb.$1")));
  auto dump = RunCli({"dump", reg});
  EXPECT_NE(dump.out.find("\"NCERTIF\":11"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("\"NCERTIF\":12"), std::string::npos);
  // The sender's requisites replace the institution's; the fund's name stays.
  const std::string settings = ReadFileBytes(ini);
  // The header's FROM value is written into the settings as NAME, and its TO as TO. FNAME, which
  // the header does not carry, keeps its earlier value.
  EXPECT_NE(settings.find("NAME=\xC3\xCA\xC1"), std::string::npos) << settings;
  EXPECT_NE(settings.find("FNAME=Our fund"), std::string::npos);
  EXPECT_NE(settings.find("TO=Fund"), std::string::npos);

  // Again: the register is replaced, the earlier one kept as feb.$1.
  const std::string before = ReadFileBytes(reg);
  // An empty document of the same kind, so the replacing register holds no coupons.
  WriteFileBytes(doc, Doc("BSERTIF1"));
  r = RunCli({"--settings", ini, "import", doc});
  EXPECT_EQ(r.out, "Добавлено записей 0\n");
  // The safety copy is byte for byte the register as it stood before the second import.
  EXPECT_EQ(ReadFileBytes(dir.File("feb.$1")), before);
  EXPECT_EQ(RunCli({"dump", reg}).out, "");
}

// Adding into an existing .032 register takes BSERTIF3_1 and BSERTIF3_2 documents. It refuses
// BSERTIF2 and the unknown BSERTIF9 with exit code 2, an empty stdout and a reason on stderr.
TEST(CliImport, AddingChecksTheKind) {
  TempDir dir;
  const std::string ini = dir.File("s.ini"), reg = dir.File("m.032");
  // The register is created first, so each import adds to it rather than making a new one.
  ASSERT_EQ(RunCli({"create", reg}).code, 0);
  struct Case {
    const char* target;
    int code;
    const char* out;
  } cases[] = {
      {"BSERTIF3_1", 0, "Добавлено записей 1\n"},
      {"BSERTIF3_2", 0, "Добавлено записей 1\n"},
      {"BSERTIF2", 2, ""},
      {"BSERTIF9", 2, ""},
  };
  // Every case rewrites d.xml with one BTAL3 coupon, and the accepted cases add to the same m.032.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string doc = dir.File("d.xml");
    WriteFileBytes(doc, Doc(c.target, "<BTAL3 ><CERTIF NCERTIF=\"5\" /></BTAL3>"));
    auto r = RunCli({"--settings", ini, "import", doc, reg});
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    if (c.code) {
      EXPECT_FALSE(r.err.empty());
    }
  }
  // A BSERTIF3_2 document given a .002 register is refused with this exact message.
  WriteFileBytes(dir.File("d.xml"), Doc("BSERTIF3_2"));
  auto r = RunCli({"--settings", ini, "import", dir.File("d.xml"), dir.File("x.002")});
  EXPECT_EQ(r.err, "Файл не содержит данные для текущего реестра.\n");
}

// The export's header comes from the export's own settings, not from the imported document's
// sender. Double quotes in NAME come out as single quotes, and keys missing from s.ini come out
// empty. The --today value 01.04.2009 becomes DATE 2009.04.01.
TEST(CliExport, DocumentWithTheGivenDayAndRequisites) {
  TempDir dir;
  const std::string ini = dir.File("s.ini"), doc = dir.File("in.xml"), out = dir.File("out.xml");
  WriteFileBytes(ini, "[LPU]\r\nNAME=Own \"clinic\"\r\nKPP=123\r\n");
  WriteFileBytes(doc, kDoc1);
  // The import uses a different settings file, so it cannot change s.ini, which the export reads.
  ASSERT_EQ(RunCli({"--settings", dir.File("other.ini"), "import", doc}).code, 0);
  auto r = RunCli({"--settings", ini, "--today", "01.04.2009", "export", dir.File("in.001"), out});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string bytes = ReadFileBytes(out);
  // The first 130 bytes cover the prolog and the header up to its empty TO.
  EXPECT_EQ(bytes.substr(0, 130),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?><?BSERTIF1 version=\"0.1\" "
            "povers=\"10\"?><BIRTH_SERTIF>"
            "<HEADER FROM=\"Own 'clinic'\" TO=\"\"");
  EXPECT_NE(bytes.find("DATE=\"2009.04.01\" INN=\"\" REG_NUM=\"\" KPP=\"123\""), std::string::npos);
  // The second coupon had no DCERTIF in kDoc1, and it is written back with an empty one.
  EXPECT_NE(bytes.find("<CERTIF SCERTIF=\"\xC2\" NCERTIF=\"12\" DCERTIF=\"\" />"), std::string::npos);

  // An output name ending in .txt is refused with exit code 2, and the message names .xml.
  r = RunCli({"export", dir.File("in.001"), dir.File("out.txt")});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find(".xml"), std::string::npos);
}

// The register gets five coupons, and its second record is deleted and closed. The file therefore
// holds a deleted record that packing would drop.
TEST(CliExport, PackedCopyOfARegisterHeldByAnotherProcess) {
  ScratchRegister reg(RegisterKind::Coupon1, "h.001");
  for (int i = 1; i <= 5; ++i) reg.Add({{"NCERTIF", std::to_string(i)}});
  reg.table.First();
  reg.table.Next();
  reg.table.Delete();
  reg.table.Close();
  const std::string path = reg.Path(), out = reg.dir.File("copy.dbf");
  const std::string unpacked = ReadFileBytes(path);
  {
    // While another process holds the register shared, export cannot pack it in place. It writes a
    // packed copy and warns on stderr.
    Holder other(path, fileio::Share::Shared);
    ASSERT_TRUE(other.Ok());
    auto r = RunCli({"export", path, out});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("не упакован"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(path), unpacked);  // the register itself is left alone
  }
  // The copy is what packing the register in place gives.
  const std::string twin = reg.dir.File("twin.001");
  WriteFileBytes(twin, unpacked);
  // A twin of the unpacked bytes, packed in place, gives the bytes the copy must match.
  ASSERT_EQ(dbf::PackTable(twin, 0, "", false), dbf::PackResult::Packed);
  const std::string packed = ReadFileBytes(twin);
  EXPECT_EQ(ReadFileBytes(out), packed);
  // Packing drops the deleted record, so the packed file is shorter.
  EXPECT_LT(packed.size(), unpacked.size());

  // Nobody holds it now: the register is packed and copied.
  std::filesystem::remove(out);
  auto r = RunCli({"export", path, out});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFileBytes(path), packed);
  EXPECT_EQ(ReadFileBytes(out), packed);
}

}  // namespace

namespace {

// A register whose second coupon's surname holds a bare & (as an import can
// bring it in); the writer keeps it, the check refuses it.
std::string AmpersandRegister(TempDir& dir) {
  const std::string reg = dir.File("amp.001");
  // Recipient 102 shows up in the fault text as certificate В 0000102, zero-padded to seven
  // digits.
  WriteRegister(reg, RegisterKind::Coupon1, {Recipient(101, "Иванова"), Recipient(102, "Мать & Дитя")});
  return reg;
}

// The exact stderr text: the coupon's position (2), its certificate, the field PERSON LNAME, and
// the offending value.
const std::string kAmpersandFault =
    "Документ не пройдёт проверку в фонде: талон № 2 (сертификат В 0000102), фамилия (PERSON LNAME): «Мать & "
    "Дитя» содержит знак «&», с которым документ не прочитает ни одна программа; замените его, например, "
    "словом «и».\n";

}  // namespace

// Without --force the export exits 2 and leaves the earlier out.xml untouched. With --force the
// same text is printed as a warning and the document is written.
TEST(CliExport, AFailingDocumentIsRefusedUnlessForced) {
  TempDir dir;
  const std::string reg = AmpersandRegister(dir), out = dir.File("out.xml");
  WriteFileBytes(out, "the earlier document");
  auto r = RunCli({"--settings", dir.File("s.ini"), "export", reg, out});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, kAmpersandFault);
  EXPECT_EQ(ReadFileBytes(out), "the earlier document");
  // Nothing is left behind beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);

  r = RunCli({"--settings", dir.File("s.ini"), "export", "--force", reg, out});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, kAmpersandFault);
  // The value is searched for in windows-1251, the document's encoding.
  EXPECT_NE(ReadFileBytes(out).find(Utf8ToCp1251("LNAME=\"Мать & Дитя\"")), std::string::npos);

  // --force belongs to the document only.
  r = RunCli({"export", "--force", reg, dir.File("copy.dbf")});
  EXPECT_EQ(r.code, 2);
  EXPECT_FALSE(Exists(dir.File("copy.dbf")));
  // The misspelled option is refused outright rather than ignored.
  EXPECT_EQ(RunCli({"export", "--forse", reg, out}).code, 2);
}
