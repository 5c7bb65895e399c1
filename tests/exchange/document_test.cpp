// The submission document byte for byte, for every register kind, and the
// writer's buffering and failure behaviour.
#include <gtest/gtest.h>

#include <filesystem>

#include "exchange/XXml.h"
#include "exchange_util.h"
#include "registers/export_content.h"

using namespace tilorm;
using namespace tilorm::testing;
using namespace tilorm::test;

namespace {

// The declaration opening every exported document; it names windows-1251, and the expected bytes
// below hold one byte per Cyrillic letter where the inputs held two-byte UTF-8.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";

// A header with no requisites set, dated 15.03.2008.
const std::string kBareHeader =
    "<HEADER FROM=\"\" TO=\"\" DATE=\"2008.03.15\" INN=\"\" REG_NUM=\"\" KPP=\"\" OGRN=\"\" ADRES=\"\" "
    "TYPE=\"\" "
    "GDOCTER=\"\" GBUH=\"\" ACC=\"\" BNAME=\"\" BIC=\"\" KACC=\"\" NDOC=\"\" DDOC=\"\"/>";

// Writes the register's document to out.xml in its scratch directory and returns the raw bytes.
// The document kind comes from the register kind together with the code taken from the file path,
// so a register's file name can change the processing instruction. A null settings store leaves
// every header requisite empty.
std::string Export(ScratchRegister& r, const TSettingsStore* settings = nullptr) {
  std::string out = r.dir.File("out.xml");
  WriteSubmission(r.table, DocumentKind(r.Kind(), RegisterCode(r.Path())), settings, out);
  return ReadFileBytes(out);
}

// Builds the whole expected document: the declaration, the kind instruction, then the root holding
// the bare header dated by the fixed clock, followed by the coupons exactly as given.
std::string Wrap(const std::string& instruction, const std::string& coupons) {
  return kDecl + instruction + "<BIRTH_SERTIF>" + kBareHeader + coupons + "</BIRTH_SERTIF>";
}

using Document = FixedClock;

// An empty register of each kind yields only its instruction and the bare header. The last case
// shows the kind being chosen from the file name: a coupon 3-1 layout saved as t.dbf is written as
// BSERTIF3_2.
TEST_F(Document, EmptyRegisterOfEveryKind) {
  struct Case {
    RegisterKind kind;
    const char* name;
    const char* instruction;
  } cases[] = {
      {RegisterKind::Coupon1, "t.001", "<?BSERTIF1 version=\"0.1\" povers=\"10\"?>"},
      {RegisterKind::Coupon2, "t.002", "<?BSERTIF2 version=\"0.1\" povers=\"10\"?>"},
      {RegisterKind::Coupon31, "t.031", "<?BSERTIF3_1 version=\"0.1\" povers=\"10\"?>"},
      {RegisterKind::Coupon32, "t.032", "<?BSERTIF3_2 version=\"0.1\" povers=\"10\"?>"},
      // The coupon 3 layout under any other name is a 3-2 register.
      {RegisterKind::Coupon31, "t.dbf", "<?BSERTIF3_2 version=\"0.1\" povers=\"10\"?>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name is used as the file name, so RegisterCode sees the extension given in the case.
    ScratchRegister r(c.kind, c.name);
    EXPECT_EQ(Export(r), Wrap(c.instruction, ""));
  }
}

// Shows which settings feed which header attributes. MapSettings upper-cases its keys, so "Name"
// and "fname" are found the same way as "NAME" and "FNAME".
TEST_F(Document, HeaderTakesTheRequisitesThroughAttrText) {
  ScratchRegister r(RegisterKind::Coupon1);
  MapSettings s;
  // AttrText is expected to turn this into A'B C D&E: the quote becomes an apostrophe, each angle
  // bracket becomes a space, and the ampersand is kept as it is.
  s.SetSetting("Name", "A\"B<C>D&E");
  s.SetSetting("fname", "\xd0\xa4\xd0\xbe\xd0\xbd\xd0\xb4");  // Фонд
  s.SetSetting("INN", "7701234567");
  s.SetSetting("TYPE", "\xd0\x93\xd0\xbe\xd1\x81");  // Гос
  // A blank date mask is copied into DDOC verbatim, blanks and dots included, with no date
  // parsing.
  s.SetSetting("DDOC", "  .  .    ");
  // FADRES is set here, yet the expected ADRES stays empty; a similar key name does not feed the
  // header.
  s.SetSetting("FADRES", "not in the header");
  std::string doc = Export(r, &s);
  EXPECT_EQ(doc,
            kDecl +
                "<?BSERTIF1 version=\"0.1\" povers=\"10\"?><BIRTH_SERTIF>"
                "<HEADER FROM=\"A'B C D&E\" TO=\"\xD4\xEE\xED\xE4\" DATE=\"2008.03.15\" INN=\"7701234567\" "
                "REG_NUM=\"\" KPP=\"\" OGRN=\"\" ADRES=\"\" TYPE=\"\xC3\xEE\xF1\" GDOCTER=\"\" GBUH=\"\" "
                "ACC=\"\" BNAME=\"\" BIC=\"\" KACC=\"\" NDOC=\"\" DDOC=\"  .  .    \"/>"
                "</BIRTH_SERTIF>");
}

// Fixes the coupon 1 layout. BTAL1 carries DREG QTW2 MULP PREM CHK in that order. PASSPORT writes
// NDOC before SDOC, and EXCCARD comes before SICKLIST. Entry dates such as 10.01.2008 are written
// as 2008.01.10, and unset fields still appear, as "".
TEST_F(Document, Coupon1AttributeOrderAndValues) {
  ScratchRegister r(RegisterKind::Coupon1);
  r.Add({{"SCERTIF", "\xd0\x92"},  // В
         {"NCERTIF", "1234"},
         {"DCERTIF", "10.01.2008"},
         {"SNILS", "123-456-789 01"},
         {"LNAME", "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd\xd0\xbe\xd0\xb2\xd0\xb0"},  // Иванова
         {"FNAME", "Anna"},
         {"BDATE", "01.02.1980"},
         {"ADDRESS", "a\"b<c>d & e"},
         {"TDOC", "14"},
         {"NDOC", "123456"},
         {"SDOC", "4501"},
         {"ODOC", "OVD"},
         {"NPOLICY", "77"},
         {"NCARD", "12"},
         {"DCARD", "05.01.2008"},
         {"CHK", "1"},
         {"QTW2", "12"},
         {"MULP", "0"},
         {"PREM", "0"}});
  EXPECT_EQ(
      Export(r),
      Wrap(
          "<?BSERTIF1 version=\"0.1\" povers=\"10\"?>",
          "<BTAL1 DREG=\"\" QTW2=\"12\" MULP=\"0\" PREM=\"0\" CHK=\"1\" >"
          "<CERTIF SCERTIF=\"\xC2\" NCERTIF=\"1234\" DCERTIF=\"2008.01.10\" />"
          "<PERSON SNILS=\"123-456-789 01\" LNAME=\"\xC8\xE2\xE0\xED\xEE\xE2\xE0\" FNAME=\"Anna\" MNAME=\"\" "
          "BDATE=\"1980.02.01\" ADDRESS=\"a'b c d & e\" />"
          "<PASSPORT TDOC=\"14\" NDOC=\"123456\" SDOC=\"4501\" DDOC=\"\" ODOC=\"OVD\" />"
          "<POLICY SPOLICY=\"\" NPOLICY=\"77\" />"
          "<EXCCARD NCARD=\"12\" DCARD=\"2008.01.05\" />"
          "<SICKLIST SLEAF=\"\" NLEAF=\"\" DLEAF=\"\" />"
          "</BTAL1>"));
}

// The fixed part of a coupon 2 or 3 whose only set fields are NCERTIF and CHK.
std::string BareCoupon(const std::string& open, bool sicklist) {
  // Unlike coupon 1, PASSPORT here puts SDOC before NDOC. TDOC is "0" because an unset numeric
  // column reads as 0.
  std::string s = open +
                  "<CERTIF SCERTIF=\"\" NCERTIF=\"7\" DCERTIF=\"\" />"
                  "<PERSON SNILS=\"\" LNAME=\"\" FNAME=\"\" MNAME=\"\" BDATE=\"\" ADDRESS=\"\" />"
                  "<PASSPORT TDOC=\"0\" SDOC=\"\" NDOC=\"\" DDOC=\"\" ODOC=\"\" />"
                  "<POLICY SPOLICY=\"\" NPOLICY=\"\" />";
  // Only coupon 2 carries a sick-leave certificate, and it sits before EXCCARD.
  if (sicklist) s += "<SICKLIST SLEAF=\"\" NLEAF=\"\" DLEAF=\"\" />";
  return s + "<EXCCARD NCARD=\"\" DCARD=\"\" />";
}

// CQNT=2 gives two CHILD elements, filled from the numbered columns SEX1…, WEIGHT1… in turn. DIAG1
// is unset and becomes DIAG="". WEIGHT keeps the decimals it has: 3.25 stays 3.25 and 4 stays 4.
// DIAG2's quote becomes an apostrophe.
TEST_F(Document, Coupon2NewbornsAndWeights) {
  ScratchRegister r(RegisterKind::Coupon2);
  r.Add({{"NCERTIF", "7"},
         {"CHK", "1"},
         {"DREG", "02.03.2008"},
         {"DIAG", "O99"},
         {"BQNT", "2"},
         {"SDOC", "S"},
         {"NDOC", "N"},
         {"CQNT", "2"},
         {"SEX1", "\xd0\x9c"},
         {"WEIGHT1", "3.25"},
         {"GROWTH1", "52"},
         {"SEX2", "\xd0\x96"},
         {"WEIGHT2", "4"},
         {"GROWTH2", "49"},
         {"DIAG2", "P\"07"}});
  std::string coupon =
      "<BTAL2 DREG=\"2008.03.02\" DIAG=\"O99\" BQNT=\"2\" CHK=\"1\" >"
      "<CERTIF SCERTIF=\"\" NCERTIF=\"7\" DCERTIF=\"\" />"
      "<PERSON SNILS=\"\" LNAME=\"\" FNAME=\"\" MNAME=\"\" BDATE=\"\" ADDRESS=\"\" />"
      "<PASSPORT TDOC=\"0\" SDOC=\"S\" NDOC=\"N\" DDOC=\"\" ODOC=\"\" />"
      "<POLICY SPOLICY=\"\" NPOLICY=\"\" />"
      "<SICKLIST SLEAF=\"\" NLEAF=\"\" DLEAF=\"\" />"
      "<EXCCARD NCARD=\"\" DCARD=\"\" />"
      "<CHILD SEX=\"\xCC\" WEIGHT=\"3.25\" GROWTH=\"52\" DIAG=\"\"/>"
      "<CHILD SEX=\"\xC6\" WEIGHT=\"4\" GROWTH=\"49\" DIAG=\"P'07\"/>"
      "</BTAL2>";
  EXPECT_EQ(Export(r), Wrap("<?BSERTIF2 version=\"0.1\" povers=\"10\"?>", coupon));
}

// CQNT decides how many CHILD elements are written, capped at six. A blank or 0 gives none, 1
// gives one, and 9 gives six. Each of those children shows WEIGHT and GROWTH as "0" because their
// numeric columns are blank.
TEST_F(Document, ChildCountIsCappedAtSix) {
  // Numbers are never empty in a register: blank columns read as 0.
  const std::string open2 = "<BTAL2 DREG=\"\" DIAG=\"\" BQNT=\"0\" CHK=\"0\" >";
  const std::string none = "<CHILD SEX=\"\" WEIGHT=\"0\" GROWTH=\"0\" DIAG=\"\"/>";
  struct Case {
    const char* cqnt;
    int children;
  } cases[] = {{"", 0}, {"0", 0}, {"1", 1}, {"6", 6}, {"9", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cqnt);
    ScratchRegister r(RegisterKind::Coupon2);
    r.Add({{"NCERTIF", "7"}, {"CQNT", c.cqnt}});
    std::string kids;
    // Builds the expected children, one bare CHILD element per count.
    for (int i = 0; i < c.children; ++i) kids += none;
    EXPECT_EQ(Export(r), Wrap("<?BSERTIF2 version=\"0.1\" povers=\"10\"?>",
                              BareCoupon(open2, true) + kids + "</BTAL2>"));
  }
}

// In coupon 3, each child holds a nested POLICY built from SPOLICYn and NPOLICYn. A child's unset
// date is written as 1899.12.30, while the coupon's own unset dates stay "". LNAME1 "O\"Hara<"
// becomes "O'Hara " under the same attribute rules as everywhere else. BTAL3 carries only DREG and
// CHK.
TEST_F(Document, Coupon3ChildrenWithZeroDatesAndNestedPolicy) {
  ScratchRegister r(RegisterKind::Coupon31);
  r.Add({{"NCERTIF", "7"},
         {"CHK", "1"},
         {"CQNT", "2"},
         {"LNAME1", "O\"Hara<"},
         {"FNAME1", "Ann"},
         {"BDATE1", "02.01.2008"},
         {"DATEBOBS1", "03.01.2008"},
         {"SPOLICY1", "AB"},
         {"NPOLICY1", "5"},
         {"LNAME2", "B"},
         {"DATEPOBS2", "04.01.2008"},
         {"DATEEOBS2", "05.01.2008"}});
  std::string kids =
      "<CHILD LNAME=\"O'Hara \" FNAME=\"Ann\" MNAME=\"\" BDATE=\"2008.01.02\" DATEPOBS=\"1899.12.30\" "
      "DATEBOBS=\"2008.01.03\" DATEEOBS=\"1899.12.30\"><POLICY SPOLICY=\"AB\" NPOLICY=\"5\"/></CHILD>"
      "<CHILD LNAME=\"B\" FNAME=\"\" MNAME=\"\" BDATE=\"1899.12.30\" DATEPOBS=\"2008.01.04\" "
      "DATEBOBS=\"1899.12.30\" DATEEOBS=\"2008.01.05\"><POLICY SPOLICY=\"\" NPOLICY=\"\"/></CHILD>";
  // Coupon 3 has no SICKLIST. The default file name r plus the 3-1 extension keeps the kind
  // BSERTIF3_1.
  EXPECT_EQ(Export(r), Wrap("<?BSERTIF3_1 version=\"0.1\" povers=\"10\"?>",
                            BareCoupon("<BTAL3 DREG=\"\" CHK=\"1\" >", false) + kids + "</BTAL3>"));
}

// Text goes from the register's bytes to the document's without the trip
// through UTF-8: the bytes must be those of that trip all the same, in the
// coupon's own elements and in a child's, from an OEM and from an ANSI
// register, for every byte a column can hold.
TEST_F(Document, RegisterTextReachesTheDocumentAsThroughUtf8) {
  // Holds byte values 1 to 255 without the space, 254 bytes in all, so no column carries a NUL or
  // a space.
  std::string every;
  for (int b = 1; b < 256; ++b)
    if (b != ' ') every += static_cast<char>(b);
  // The first column mixes letters, a quote, angle brackets and the characters named in its
  // comment. The others split the 254 bytes into 40-byte slices; the last slice, from 200 on,
  // holds 54 bytes.
  const std::string columns[] = {
      "\x88\xA2\xA0\xAD\xAE\xA2\xA0 \"<\xCE>\" \xFC",  // Иванова "<╬>" №
      every.substr(0, 40),
      every.substr(40, 40),
      every.substr(80, 40),
      every.substr(120, 40),
      every.substr(160, 40),
      every.substr(200),
  };
  // Each column is tried twice: once with the OEM code page (ansi false) and once with the ANSI
  // one.
  for (bool ansi : {false, true})
    for (const std::string& column : columns) {
      ScratchRegister r(RegisterKind::Coupon31);
      // Set before Append so the raw bytes written next are read in that code page.
      r.table.SetAnsiTable(ansi);
      r.table.Append();
      // SetColumnBytes stores the raw bytes without going through the field's text conversion. The
      // same bytes go into the coupon's LNAME and into the first child's LNAME1.
      r.table.SetColumnBytes(r.table.FieldByName("LNAME"), column);
      r.table.SetColumnBytes(r.table.FieldByName("LNAME1"), column);
      // CQNT 1 makes the export write one CHILD element, so LNAME1 appears in the document.
      r.table.FieldByName("CQNT").SetAsInteger(1);
      r.table.Post();
      const std::string text = r.table.FieldByName("LNAME").AsString();
      // The expected bytes are built the long way: the field's decoded text, AttrText applied to
      // it, then conversion back to windows-1251. The export must produce the same bytes without
      // taking that route.
      const std::string expected = Utf8ToCp1251(AttrText(text));
      const std::string doc = Export(r);
      EXPECT_NE(doc.find(" LNAME=\"" + expected + "\" FNAME="), std::string::npos) << ansi << " " << text;
      // The "<CHILD" prefix pins this match to the child's element.
      EXPECT_NE(doc.find("<CHILD LNAME=\"" + expected + "\" FNAME="), std::string::npos)
          << ansi << " " << text;
    }
}

// Dates go from the register's digits to the document without the day
// number where the digits are a date; whatever the column holds, the
// document says what the day number would: nothing (a coupon's) or the
// zero date (a child's) for no date, the date itself for a date.
TEST_F(Document, DatesReachTheDocumentAsThroughTheDayNumber) {
  // The inputs cover a normal date, the first day of 1900, the day before it, 29 February of a
  // non-leap year, digits cut short by a blank, all blanks and all zeros.
  for (const char* column :
       {"20080315", "19000101", "18991231", "20070229", "2008031 ", "        ", "00000000"}) {
    ScratchRegister r(RegisterKind::Coupon31);
    r.table.Append();
    r.table.SetColumnBytes(r.table.FieldByName("BDATE"), column);
    r.table.SetColumnBytes(r.table.FieldByName("BDATE1"), column);
    r.table.FieldByName("CQNT").SetAsInteger(1);
    r.table.Post();
    const FieldValue v = r.table.FieldByName("BDATE").Value();
    // A null value counts as day 0; any other value goes through DayOf.
    const int day = v.IsNull() ? 0 : DayOf(v.ToDouble());
    // The coupon's BDATE is whatever FormatYMDDots gives for the day. The child's BDATE is the
    // fixed zero date for any day below 1.
    const std::string mother = FormatYMDDots(day), child = day < 1 ? "1899.12.30" : FormatYMDDots(day);
    const std::string doc = Export(r);
    EXPECT_NE(doc.find(" MNAME=\"\" BDATE=\"" + mother + "\" ADDRESS="), std::string::npos) << column;
    const std::size_t kid = doc.find("<CHILD");
    ASSERT_NE(kid, std::string::npos);
    // The first BDATE after the CHILD tag must be the expected one; comparing the two positions
    // ensures it is the child's own attribute, not a later one.
    EXPECT_EQ(doc.find(" BDATE=\"" + child + "\"", kid), doc.find(" BDATE=", kid)) << column;
  }
}

// The export follows the table's current order and writes every coupon whatever its CHK. With the
// sort flag true, the order comes out 3, 2, 1.
TEST_F(Document, CouponsFollowTheTablesOrderWhateverTheirFlag) {
  ScratchRegister r(RegisterKind::Coupon32);
  r.Add({{"NCERTIF", "1"}, {"CHK", "0"}});
  r.Add({{"NCERTIF", "3"}, {"CHK", "1"}});
  r.Add({{"NCERTIF", "2"}});
  r.table.SortByField(&r.table.FieldByName("NCERTIF"), true);
  std::string doc = Export(r);
  std::size_t p3 = doc.find("NCERTIF=\"3\""), p2 = doc.find("NCERTIF=\"2\""), p1 = doc.find("NCERTIF=\"1\"");
  ASSERT_NE(p1, std::string::npos);
  EXPECT_LT(p3, p2);
  EXPECT_LT(p2, p1);
  EXPECT_NE(doc.find("<BTAL3 DREG=\"\" CHK=\"0\" >"), std::string::npos);
  // The export must not leave the table's controls disabled once it finishes.
  EXPECT_FALSE(r.table.ControlsDisabled());
}

// Forty coupons with 100-byte addresses supply plenty of ordinary pieces. The header alone carries
// a piece larger than the writer's buffer.
TEST_F(Document, PiecesLongerThanTheBufferAreWrittenWhole) {
  ScratchRegister r(RegisterKind::Coupon1);
  for (int i = 0; i < 40; ++i)
    r.Add({{"NCERTIF", std::to_string(i + 1)}, {"ADDRESS", std::string(100, 'a')}});
  MapSettings s;
  // The name is 500 bytes longer than kDocumentBuffer, so FROM can never fit in the buffer.
  const std::string name(TxmlOut::kDocumentBuffer + 500, 'N');
  s.SetSetting("NAME", name);
  auto fs = std::make_shared<FaultyFs>();
  fs->suffix = "out.xml";  // the document's temporary fails as the document would
  std::string doc;
  {
    // While the scope lasts, file I/O goes through fs, which records the size of each write.
    fileio::ScopedFileSystem scope(fs);
    doc = Export(r, &s);
  }
  EXPECT_NE(doc.find("<HEADER FROM=\"" + name + "\" TO=\"\""), std::string::npos);
  // 23 is the length of "</BTAL1></BIRTH_SERTIF>": 8 for the coupon's closing tag plus 15 for the
  // root's.
  EXPECT_EQ(doc.substr(doc.size() - 23), "</BTAL1></BIRTH_SERTIF>");
  std::size_t total = 0, large = 0;
  for (std::size_t n : fs->writes) {
    total += n;
    if (n > TxmlOut::kDocumentBuffer) ++large;
  }
  // The recorded writes add up exactly to the document, so no byte is lost or written twice.
  EXPECT_EQ(total, doc.size());
  EXPECT_EQ(large, 1u);  // the header, straight through
  // Everything else goes out in full buffers: what came before the header,
  // and the rest at the end.
  EXPECT_LE(fs->writes.size(), 3u);
}

TEST_F(Document, FailedExportKeepsTheEarlierDocument) {
  ScratchRegister r(RegisterKind::Coupon1);
  for (int i = 0; i < 50; ++i) r.Add({{"NCERTIF", std::to_string(i + 1)}});
  const std::string target = r.dir.File("out.xml");
  WriteFileBytes(target, "earlier good document");
  auto fs = std::make_shared<FaultyFs>();
  fs->suffix = "out.xml";  // the document's temporary fails as the document would
  // Limits the bytes the faulty file system accepts, so writing 50 coupons fails partway through.
  fs->writeBudget = 3000;
  {
    fileio::ScopedFileSystem scope(fs);
    // The failure reaches the caller as EWriteError.
    EXPECT_THROW(WriteSubmission(r.table, RegisterKind::Coupon1, nullptr, target), EWriteError);
  }
  // The target is expected to still hold its earlier bytes after the failed export.
  EXPECT_EQ(ReadFileBytes(target), "earlier good document");
  // No file under the target's name plus ".tmp~" is left behind after the failure.
  EXPECT_FALSE(std::filesystem::exists(target + ".tmp~"));
  EXPECT_FALSE(r.table.ControlsDisabled());
  // An unknown field stops the export the same way.
  TxmlOut out(r.dir.File("x.xml"));
  // A field list naming an absent field throws when the element is written, before anything is
  // committed.
  EXPECT_THROW(out.WriteRecordElement(r.table, "X", true, "NCERTIF,NOSUCH"), Exception);
}

// Record elements are built in the writer's buffer: whatever its size
// (smaller than one element, about one, several), the document holds every
// byte once and in order, between the bytes written around them.
TEST_F(Document, RecordElementsWhateverTheBufferSize) {
  // Five coupons, each LNAME longer by nine x's and carrying a quote and angle brackets, so
  // elements grow past the small buffers tried below.
  ScratchRegister r(RegisterKind::Coupon1);
  for (int i = 0; i < 5; ++i)
    r.Add({{"SCERTIF", "В"},
           {"NCERTIF", std::to_string(1000 + i)},
           {"LNAME", std::string(i * 9, 'x') + "\"<Ивановa>\""}});
  // Writes one document with a TxmlOut of the given buffer capacity. The elements are prepared
  // once, and each write takes the values of the current record.
  const auto write = [&](std::size_t capacity) {
    const std::string f = r.dir.File("w" + std::to_string(capacity) + ".xml");
    {
      TxmlOut out(f, capacity);
      // The flag decides how an element closes: with true it ends in " />", as PERSON does; with
      // false it ends in " >", as CERTIF does, so the loop writes "</CERTIF>" itself. Spaces after
      // commas in the field list are tolerated.
      const TRecordElement person = TxmlOut::PrepareElement(r.table, "PERSON", true, "LNAME,FNAME,BDATE");
      const TRecordElement certif = TxmlOut::PrepareElement(r.table, "CERTIF", false, "SCERTIF, NCERTIF");
      out.WriteBytes("<R>");
      for (r.table.First(); !r.table.Eof(); r.table.Next()) {
        out.WriteRecordElement(certif);
        out.WriteRecordElement(person);
        out.WriteBytes("</CERTIF>");
      }
      out.WriteBytes("</R>");
      out.Commit();
    }
    return ReadFileBytes(f);
  };
  const std::string whole = write(TxmlOut::kDocumentBuffer);
  // Coupon i=3 has NCERTIF 1003 and 3×9=27 x's. The quote in its name becomes an apostrophe and
  // each angle bracket a space.
  EXPECT_NE(whole.find("<CERTIF SCERTIF=\"\xC2\" NCERTIF=\"1003\" ><PERSON LNAME=\"" + std::string(27, 'x') +
                       "' \xC8\xE2\xE0\xED\xEE\xE2"
                       "a '\" FNAME=\"\" BDATE=\"\" /></CERTIF>"),
            std::string::npos)
      << whole;
  // Buffers from 1 byte, smaller than one element, up to several elements must all give the same
  // bytes.
  for (std::size_t capacity : {1, 7, 30, 64, 100, 333}) EXPECT_EQ(write(capacity), whole) << capacity;
}

TEST(Writer, FormattedTextAndRecordElements) {
  TempDir dir;
  const std::string f = dir.File("w.xml");
  {
    // The 8-byte buffer is smaller than the formatted element.
    TxmlOut out(f, 8);
    // Each %s takes the next argument, converted from UTF-8 to one byte per character.
    out.WriteFormatted("<A x=\"%s\" y=\"%s\"/>", {"1", "\xd0\xaf"});  // Я
    out.WriteText("tail");
    EXPECT_FALSE(std::filesystem::exists(f));  // nothing under the name before the commit
    out.Commit();
  }
  EXPECT_EQ(ReadFileBytes(f), "<A x=\"1\" y=\"\xDF\"/>tail");
}

}  // namespace
