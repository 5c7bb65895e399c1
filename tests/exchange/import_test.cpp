// Reading submission documents into registers: recognition, field
// conversions, the header's requisites, round trips of every kind, and
// documents that break off.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "exchange/UImp.h"
#include "exchange_util.h"
#include "registers/export_content.h"

using namespace tilorm;
using namespace tilorm::testing;
using namespace tilorm::test;

namespace {

// The same declaration the export writes.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";
// Builds the kind instruction with the version attributes the export writes.
std::string Instr(const char* target) {
  return std::string("<?") + target + " version=\"0.1\" povers=\"10\"?>";
}

// Constructing TImpXml reads the prologue. The result is either "kind " with the number from
// Kind(), such as 1, 2, 31 or 32, or the exception's message.
std::string RecognitionError(const std::string& doc) {
  std::istringstream in(doc);
  try {
    TImpXml imp(in);
    return "kind " + std::to_string(imp.Kind());
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Leading blanks and CRLFs are accepted, and any "<?...?>" serves as the declaration. An
// instruction without attributes still names the kind, and a prologue alone is enough. With no
// declaration, the kind instruction itself is taken as the declaration, which leaves no kind
// instruction. A comment between the two loses the kind. Targets match only exactly, case
// included, so BSERTIF3 has no suffix to match.
TEST(ImportRecognition, KindsAndMessages) {
  const std::pair<std::string, std::string> cases[] = {
      {kDecl + Instr("BSERTIF1") + "<BIRTH_SERTIF/>", "kind 1"},
      {kDecl + Instr("BSERTIF2"), "kind 2"},
      {"\r\n  " + kDecl + "\r\n" + Instr("BSERTIF3_1"), "kind 31"},
      {"<?x?><?BSERTIF3_2?>", "kind 32"},
      {"", TImpXml::kNoDeclaration},
      {"<BIRTH_SERTIF/>", TImpXml::kNoDeclaration},
      {Instr("BSERTIF1") + "<BIRTH_SERTIF/>", TImpXml::kNoKindInstruction},
      {kDecl + "<!-- c --><?BSERTIF1?>", TImpXml::kNoKindInstruction},
      {kDecl + Instr("BSERTIF4"), TImpXml::kUnknownKind},
      {kDecl + Instr("bsertif1"), TImpXml::kUnknownKind},
      {kDecl + Instr("BSERTIF3"), TImpXml::kUnknownKind},
  };
  for (const auto& [doc, want] : cases) EXPECT_EQ(RecognitionError(doc), want) << doc;
}

// Every stored value of every coupon, in table order, as text.
std::vector<std::string> Dump(TmDbfTable& t) {
  std::vector<std::string> out;
  for (t.First(); !t.Eof(); t.Next()) {
    std::string line;
    for (TField* f : t.Fields())
      if (!f->IsCalculated()) line += f->FieldName + "=" + f->AsString() + ";";
    out.push_back(line);
  }
  return out;
}

struct Loaded {
  std::string error;
  std::vector<std::string> coupons;
  MapSettings settings;
};

// Loads a document into a fresh register of the kind.
void LoadInto(ScratchRegister& r, const std::string& doc, Loaded& res) {
  // Errors are caught and kept, so the state checks below run even after a failed load.
  std::istringstream in(doc);
  try {
    TImpXml imp(in);
    imp.Load(r.table, &res.settings);
  } catch (const std::exception& e) {
    res.error = e.what();
  }
  // Whatever happened, the table must be back in browse state, not converting, and with controls
  // enabled.
  EXPECT_EQ(r.table.State(), TDataSetState::dsBrowse);
  EXPECT_FALSE(r.table.Converting());
  EXPECT_FALSE(r.table.ControlsDisabled());
  // Dumps the coupons that were saved, including those before an error.
  res.coupons = Dump(r.table);
}

const char* kSer = "\xd0\x92";  // В

// Sets every coupon 1 field; n makes each certificate number different.
Values Coupon1Values(int n) {
  return {{"SCERTIF", kSer},
          {"NCERTIF", std::to_string(n)},
          {"DCERTIF", "10.01.2008"},
          {"SNILS", "123-456-789 01"},
          {"LNAME", "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd\xd0\xbe\xd0\xb2\xd0\xb0"},
          {"FNAME", "Anna"},
          {"MNAME", "B"},
          {"BDATE", "01.02.1980"},
          {"ADDRESS", "Lenina 5 & 6"},
          {"TDOC", "14"},
          {"NDOC", "123456"},
          {"SDOC", "4501"},
          {"DDOC", "02.02.2002"},
          {"ODOC", "OVD"},
          {"SPOLICY", "SP"},
          {"NPOLICY", "77"},
          {"SLEAF", "AB"},
          {"NLEAF", "123"},
          {"DLEAF", "03.03.2008"},
          {"DREG", "04.01.2008"},
          {"NCARD", "12"},
          {"DCARD", "05.01.2008"},
          {"CHK", "1"},
          {"QTW2", "12"},
          {"MULP", "1"},
          {"PREM", "0"}};
}

Values Coupon2Values(int n) {
  Values v = Coupon1Values(n);
  // Keeps the first 23 entries, SCERTIF through CHK, which drops QTW2, MULP and PREM.
  v.resize(23);
  // DIAG1 stays unset; the second child is filled completely.
  v.insert(v.end(), {{"DIAG", "O99"},
                     {"BQNT", "3"},
                     {"CQNT", "2"},
                     {"SEX1", "\xd0\x9c"},
                     {"WEIGHT1", "3.25"},
                     {"GROWTH1", "52"},
                     {"SEX2", "\xd0\x96"},
                     {"WEIGHT2", "4"},
                     {"GROWTH2", "49"},
                     {"DIAG2", "P07"}});
  return v;
}

Values Coupon3Values(int n) {
  Values v = Coupon1Values(n);
  v.resize(23);
  // The coupon 3 document carries no sick-leave certificate.
  std::erase_if(v,
                [](const auto& p) { return p.first == "SLEAF" || p.first == "NLEAF" || p.first == "DLEAF"; });
  // The second child is left mostly empty, with only LNAME, NPOLICY and BDATE.
  v.insert(v.end(), {{"CQNT", "2"},
                     {"LNAME1", "Ivanov"},
                     {"FNAME1", "Petr"},
                     {"MNAME1", "I"},
                     {"SPOLICY1", "S1"},
                     {"NPOLICY1", "N1"},
                     {"DATEBOBS1", "01.01.2008"},
                     {"DATEEOBS1", "31.03.2008"},
                     {"BDATE1", "15.12.2007"},
                     {"DATEPOBS1", "20.12.2007"},
                     {"LNAME2", "Ivanova"},
                     {"NPOLICY2", "N2"},
                     {"BDATE2", "15.12.2007"}});
  return v;
}

using Import = FixedClock;

// Three full coupons plus a nearly empty one go through export and import into a fresh register of
// the same kind. Every stored field must come back, and Saved must count all four.
TEST_F(Import, RoundTripOfEveryKind) {
  struct Case {
    RegisterKind kind;
    Values (*values)(int);
  } cases[] = {{RegisterKind::Coupon1, Coupon1Values},
               {RegisterKind::Coupon2, Coupon2Values},
               {RegisterKind::Coupon31, Coupon3Values},
               {RegisterKind::Coupon32, Coupon3Values}};
  for (const Case& c : cases) {
    SCOPED_TRACE(InfoOf(c.kind).extension);
    ScratchRegister from(c.kind);
    for (int i = 1; i <= 3; ++i) from.Add(c.values(i));
    from.Add({{"NCERTIF", "4"}});  // a coupon with nearly everything empty
    const std::string doc = from.dir.File("d.xml");
    WriteSubmission(from.table, DocumentKind(c.kind, RegisterCode(from.Path())), nullptr, doc);
    TImpXml imp(doc);
    // Recognition gives the kind's code from InfoOf.
    EXPECT_EQ(imp.Kind(), InfoOf(c.kind).code);
    ScratchRegister to(c.kind);
    imp.Load(to.table, nullptr);
    EXPECT_EQ(imp.Saved(), 4);
    EXPECT_EQ(Dump(to.table), Dump(from.table));
  }
}

// The only loss across export and import is AttrText's: the quote comes back as an apostrophe and
// the angle brackets as spaces.
TEST_F(Import, AttrTextIsTheOnlyChange) {
  ScratchRegister from(RegisterKind::Coupon1);
  from.Add({{"NCERTIF", "1"}, {"ADDRESS", "a\"b<c>d"}});
  const std::string doc = from.dir.File("d.xml");
  WriteSubmission(from.table, RegisterKind::Coupon1, nullptr, doc);
  ScratchRegister to(RegisterKind::Coupon1);
  TImpXml(doc).Load(to.table, nullptr);
  to.table.First();
  EXPECT_EQ(to.table.FieldByName("ADDRESS").AsString(), "a'b c d");
}

const std::string kCoupon1Doc =
    kDecl + Instr("BSERTIF1") +
    "<BIRTH_SERTIF><HEADER FROM=\"\xC3\xCA\xC1 'A'\" TO=\"F\" DATE=\"2008.03.15\" INN=\"77\" "
    "DDOC=\"01.02.2008\"/>"
    "<BTAL1 DREG=\"2008.01.04\" QTW2=\"12\" CHK=\"1\" ><CERTIF SCERTIF=\"\xC2\" NCERTIF=\"11\" "
    "DCERTIF=\"2008.01.10\" /><PERSON LNAME=\"\xC8\xE2\xE0\xED\xEE\xE2\xE0\" /></BTAL1>"
    "<BTAL1 CHK=\"0\" ><CERTIF NCERTIF=\"12\" /></BTAL1></BIRTH_SERTIF>";

TEST_F(Import, IndentedDocumentReadsLikeTheOneLineForm) {
  std::string indented;
  for (char c : kCoupon1Doc) {
    // Puts a CRLF and four spaces before every '<' except the first, so only the whitespace
    // between tags differs from the original.
    if (c == '<' && !indented.empty()) indented += "\r\n    ";
    indented += c;
  }
  Loaded a, b;
  ScratchRegister ra(RegisterKind::Coupon1), rb(RegisterKind::Coupon1);
  LoadInto(ra, kCoupon1Doc, a);
  LoadInto(rb, indented, b);
  EXPECT_EQ(a.error, "");
  EXPECT_EQ(b.error, "");
  ASSERT_EQ(a.coupons.size(), 2u);
  EXPECT_EQ(a.coupons, b.coupons);
  // The windows-1251 name is stored as UTF-8, and the document's 2008.01.10 is stored as
  // 10.01.2008.
  EXPECT_NE(a.coupons[0].find("LNAME=\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd\xd0\xbe\xd0\xb2\xd0\xb0;"),
            std::string::npos);
  EXPECT_NE(a.coupons[0].find("DCERTIF=10.01.2008;"), std::string::npos);
}

TEST_F(Import, HeaderBecomesTheRequisites) {
  Loaded res;
  ScratchRegister r(RegisterKind::Coupon1);
  LoadInto(r, kCoupon1Doc, res);
  // FROM is stored under NAME, the reverse of the export, where NAME feeds FROM.
  EXPECT_EQ(res.settings.GetSetting("NAME"), "\xd0\x93\xd0\x9a\xd0\x91 'A'");  // ГКБ 'A'
  EXPECT_EQ(res.settings.GetSetting("TO"), "F");
  EXPECT_EQ(res.settings.GetSetting("DATE"), "2008.03.15");
  EXPECT_EQ(res.settings.GetSetting("DDOC"), "01.02.2008");
  EXPECT_EQ(res.settings.GetSetting("FROM"), "");
  // The settings are saved exactly once for the document.
  EXPECT_EQ(res.settings.saves, 1);
}

// One coupon 2 or 3 element with the given inner text.
std::string Coupon(const char* element, const std::string& attrs, const std::string& inner) {
  // Leaves a space before '>' as the export does.
  return std::string("<") + element + " " + attrs + " >" + inner + "</" + element + ">";
}

std::string Doc(const char* target, const std::string& coupons) {
  // The HEADER is empty, so the document sets no requisites.
  return kDecl + Instr(target) + "<BIRTH_SERTIF><HEADER/>" + coupons + "</BIRTH_SERTIF>";
}

// Attribute names match regardless of case, as "sex" fills SEX1, but element names do not. WEIGHT
// " 3,250 " is stored as 3.25, and "3=5" as 3.5. DIAG is cut to six characters. DREG with slashes
// is accepted at ten characters, while the eight-character DCERTIF is left empty. SCERTIF is cut
// to one character. The calculated FIO and the unknown NOSUCH are ignored. CQNT counts only the
// two CHILD elements.
TEST_F(Import, FieldConversions) {
  const std::string kids =
      "<CHILD sex=\"\xCC\" WEIGHT=\" 3,250 \" GROWTH=\"52\"/>"
      "<child SEX=\"\xC6\"/>"  // not a CHILD: its SEX finds no field
      "<CHILD WEIGHT=\"3=5\" DIAG=\"TOOLONGCODE\"/>";
  Loaded res;
  ScratchRegister r(RegisterKind::Coupon2);
  LoadInto(r,
           Doc("BSERTIF2", Coupon("BTAL2", "DREG=\"2008/03/15\" CHK=\"1\"",
                                  "<CERTIF SCERTIF=\"\xC2\xC2\" NCERTIF=\"5\" DCERTIF=\"08.03.15\" "
                                  "FIO=\"calculated\" NOSUCH=\"x\"/>" +
                                      kids)),
           res);
  ASSERT_EQ(res.error, "");
  ASSERT_EQ(res.coupons.size(), 1u);
  const std::string& c = res.coupons[0];
  for (const char* want : {"DREG=15.03.2008;", "DCERTIF=;", "SCERTIF=\xd0\x92;", "SEX1=\xd0\x9c;",
                           "WEIGHT1=3.25;", "GROWTH1=52;", "WEIGHT2=3.5;", "DIAG2=TOOLON;", "CQNT=2;"})
    EXPECT_NE(c.find(want), std::string::npos) << want << " in " << c;
}

// Text goes into the record straight from the document's bytes: it must be
// what the field stores for the same text (cut to the field's size in
// characters and in bytes, characters the file's code page lacks mapped),
// in either code page of the file, whatever order the attributes come in.
// A field someone watches still gets its value through the field.
TEST_F(Import, TextIsStoredAsTheFieldStoresIt) {
  // The values test cutting to the field's size in characters and in bytes, an empty value, and
  // characters the file's code page may lack.
  const std::string values[] = {
      std::string(39, '\xC6') + "\x85",  // 39 letters and the ellipsis, three bytes in the file
      "\xAB\xD0\xEE\xE7\xE0\xBB",        // guillemets
      std::string(45, 'a'),
      "",
      "\xB9 5 \x88\x89",  // number sign, euro, per mille
      "A\x85"
      "B\x96"
      "C\x98",
  };
  for (bool ansi : {false, true}) {
    SCOPED_TRACE(ansi ? "CP1251 file" : "CP866 file");
    // "direct" gets the same texts through SetAsString. Its column bytes are the reference the
    // import must match.
    ScratchRegister imported(RegisterKind::Coupon1), direct(RegisterKind::Coupon1);
    imported.table.SetAnsiTable(ansi);
    direct.table.SetAnsiTable(ansi);
    int changes = 0;
    imported.table.FieldByName("MNAME").OnChange = [&](TField&) { ++changes; };
    std::string coupons;
    int n = 0;
    for (const std::string& v : values) {
      ++n;
      const std::string a = "LNAME=\"" + v + "\"", b = "FNAME=\"" + v + "x\"", c = "MNAME=\"m" + v + "\"";
      // Every other coupon gives the person's attributes in another order.
      const std::string person = n % 2 ? a + " " + b + " " + c : c + " " + b + " " + a;
      coupons += Coupon("BTAL1", "CHK=\"1\"",
                        "<CERTIF NCERTIF=\"" + std::to_string(n) + "\" /><PERSON " + person + " />");
      // The document's windows-1251 bytes are converted to UTF-8 so SetAsString sees the same
      // text.
      direct.Add({{"NCERTIF", std::to_string(n)},
                  {"LNAME", Cp1251ToUtf8(v)},
                  {"FNAME", Cp1251ToUtf8(v + "x")},
                  {"MNAME", Cp1251ToUtf8("m" + v)}});
    }
    Loaded res;
    LoadInto(imported, Doc("BSERTIF1", coupons), res);
    ASSERT_EQ(res.error, "");
    EXPECT_EQ(changes, n);
    ASSERT_EQ(imported.table.RecordCount(), n);
    direct.table.First();
    // Walks both tables in step; both hold n coupons in insertion order.
    for (imported.table.First(); !imported.table.Eof(); imported.table.Next(), direct.table.Next()) {
      SCOPED_TRACE(imported.table.FieldByName("NCERTIF").AsString());
      for (const char* f : {"LNAME", "FNAME", "MNAME"})
        EXPECT_EQ(imported.table.ColumnBytes(imported.table.FieldByName(f)),
                  direct.table.ColumnBytes(direct.table.FieldByName(f)))
            << f;
    }
  }
}

// The records of a register file as they stand on disk, deletion flag
// included.
std::vector<std::string> RecordBytes(const std::string& path) {
  const std::string file = ReadFileBytes(path);
  // These are the dBASE header fields: the record count as 32 bits at offset 4, and the header
  // length and record size as 16 bits at offsets 8 and 10.
  const std::uint32_t count = GetU32(file, 4);
  const unsigned headerLength = GetU16(file, 8), size = GetU16(file, 10);
  std::vector<std::string> out;
  // Each record starts with its deletion flag byte, so it is part of the comparison.
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(file.substr(headerLength + i * size, size));
  return out;
}

// "coupon:column" for every stored column whose bytes differ between two
// registers of one kind, coupon by coupon.
std::vector<std::string> ColumnsThatDiffer(TmDbfTable& a, TmDbfTable& b) {
  std::vector<std::string> out;
  // If the counts differ, nothing is compared column by column.
  if (a.RecordCount() != b.RecordCount()) return {"coupon count"};
  int n = 1;
  for (a.First(), b.First(); !a.Eof(); a.Next(), b.Next(), ++n)
    for (TField* f : a.Fields())
      if (!f->IsCalculated() && a.ColumnBytes(*f) != b.ColumnBytes(b.FieldByName(f->FieldName)))
        out.push_back(std::to_string(n) + ":" + f->FieldName);
  return out;
}

// A date the document leaves empty (no attribute, empty text, any length
// but 10) is not assigned: the new coupon keeps its NUL bytes. The date 0,
// which a document writes as 1899.12.30, is the file's empty-date form.
TEST_F(Import, EmptyDatesKeepTheNewCouponsBytes) {
  // DREG is empty and DCERTIF has eight characters, so neither is assigned. BDATE is absent, and
  // the valid DDOC is stored. On the child, BDATE is the zero date, DATEPOBS is empty, DATEEOBS is
  // absent, and the slash-separated DATEBOBS is accepted.
  const std::string doc = Doc(
      "BSERTIF3_1", Coupon("BTAL3", "DREG=\"\" CHK=\"1\"",
                           "<CERTIF NCERTIF=\"5\" DCERTIF=\"2008.3.1\" /><PASSPORT DDOC=\"2008.02.02\" />"
                           "<CHILD LNAME=\"K\" BDATE=\"1899.12.30\" DATEPOBS=\"\" DATEBOBS=\"2008/01/01\">"
                           "<POLICY NPOLICY=\"P\"/></CHILD>"));
  Loaded res;
  ScratchRegister r(RegisterKind::Coupon31);
  LoadInto(r, doc, res);
  ASSERT_EQ(res.error, "");
  ASSERT_EQ(res.coupons.size(), 1u);
  // nul is what a fresh coupon's date column holds; zero is what the file stores for the date 0.
  // The two must stay distinct.
  const std::string nul(8, '\0'), zero(8, '\x14');
  const std::pair<const char*, std::string> want[] = {
      {"DREG", nul},    {"DCERTIF", nul},   {"BDATE", nul},     {"DDOC", "20080202"},
      {"BDATE1", zero}, {"DATEPOBS1", nul}, {"DATEEOBS1", nul}, {"DATEBOBS1", "20080101"},
  };
  for (const auto& [field, bytes] : want)
    EXPECT_EQ(r.table.ColumnBytes(r.table.FieldByName(field)), bytes) << field;
}

// A register built from a document, exported and imported as new, comes
// back byte for byte. The first document is this system's export with the
// empty dates of the coupon record left out, as another sender may write
// it; the empty dates that stay are written "", the coupon 3 children's
// as 1899.12.30.
TEST_F(Import, RoundTripOfARegisterBuiltFromADocumentKeepsItsBytes) {
  struct Case {
    RegisterKind kind;
    Values (*values)(int);
  } cases[] = {{RegisterKind::Coupon1, Coupon1Values},
               {RegisterKind::Coupon2, Coupon2Values},
               {RegisterKind::Coupon31, Coupon3Values},
               {RegisterKind::Coupon32, Coupon3Values}};
  for (const Case& c : cases) {
    SCOPED_TRACE(InfoOf(c.kind).extension);
    ScratchRegister typed(c.kind);
    for (int i = 1; i <= 3; ++i) typed.Add(c.values(i));
    typed.Add({{"NCERTIF", "4"}});
    const std::string first = typed.dir.File("first.xml");
    const RegisterKind docKind = DocumentKind(c.kind, RegisterCode(typed.Path()));
    WriteSubmission(typed.table, docKind, nullptr, first);
    std::string doc = ReadFileBytes(first);
    int dropped = 0;
    // The search starts at the first "<BTAL", so the header's empty DDOC stays. Only the fourth,
    // nearly empty coupon has all four of these attributes empty, hence exactly 4 removals.
    for (const char* attribute : {" DREG=\"\"", " DCERTIF=\"\"", " BDATE=\"\"", " DDOC=\"\""})
      for (std::size_t at; (at = doc.find(attribute, doc.find("<BTAL"))) != std::string::npos; ++dropped)
        doc.erase(at, std::string_view(attribute).size());
    EXPECT_EQ(dropped, 4);
    WriteFileBytes(first, doc);

    ScratchRegister built(c.kind);
    // The edited document must load into the same field values the typed register had.
    TImpXml(first).Load(built.table, nullptr);
    EXPECT_EQ(Dump(built.table), Dump(typed.table));
    const std::string second = built.dir.File("second.xml");
    WriteSubmission(built.table, docKind, nullptr, second);
    ScratchRegister again(c.kind);
    TImpXml(second).Load(again.table, nullptr);
    // The second trip must reproduce every column's bytes, and then whole records with their
    // deletion flags.
    EXPECT_EQ(ColumnsThatDiffer(built.table, again.table), std::vector<std::string>());
    EXPECT_TRUE(RecordBytes(built.Path()) == RecordBytes(again.Path()));
  }
}

// CQNT counts all seven CHILD elements, but only six children's columns exist; the seventh is read
// and dropped.
TEST_F(Import, MoreThanSixChildrenAreCountedAndTheRestDropped) {
  std::string kids;
  for (int i = 1; i <= 7; ++i)
    kids += "<CHILD LNAME=\"K" + std::to_string(i) + "\"><POLICY NPOLICY=\"P\"/></CHILD>";
  Loaded res;
  ScratchRegister r(RegisterKind::Coupon31);
  LoadInto(r, Doc("BSERTIF3_1", Coupon("BTAL3", "CHK=\"1\"", "<CERTIF NCERTIF=\"5\" />" + kids)), res);
  ASSERT_EQ(res.error, "");
  ASSERT_EQ(res.coupons.size(), 1u);
  EXPECT_NE(res.coupons[0].find("CQNT=7;"), std::string::npos);
  EXPECT_NE(res.coupons[0].find("LNAME6=K6;"), std::string::npos);
  EXPECT_NE(res.coupons[0].find("NPOLICY6=P;"), std::string::npos);
}

TEST_F(Import, BrokenDocumentsKeepTheCouponsBeforeTheBreak) {
  // Two complete coupons come before each broken tail and must stay saved, whatever the error.
  const std::string good = Coupon("BTAL2", "CHK=\"1\"", "<CERTIF SCERTIF=\"\xC2\" NCERTIF=\"1\" />") +
                           Coupon("BTAL2", "CHK=\"1\"", "<CERTIF SCERTIF=\"\xC2\" NCERTIF=\"2\" />");
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "<CHILD SEX=\"\xCC\"/>";
  struct Case {
    const char* what;
    std::string tail;
    std::string error;
  } cases[] = {
      {"cut off", "<BTAL2 CHK=\"1\" ><CERTIF SCERTIF=\"\xC2\" NCERTIF=\"1234\" /><PERSON LNAME=\"X\" />",
       "Документ оборван на талоне сертификата В 0001234: этот талон не загружен"},
      {"cut off before the number", "<BTAL2 CHK=\"1\" ><PERSON LNAME=\"X\" /><CHILD SEX=\"\xCC\"/>",
       "Документ оборван на талоне №3 документа: этот талон не загружен"},
      {"ten children", Coupon("BTAL2", "", "<CERTIF SCERTIF=\"\xC2\" NCERTIF=\"77\" />" + ten),
       "Талон сертификата В 0000077 содержит больше 9 детей (элементов CHILD) и не может быть записан: "
       "загрузка "
       "остановлена на нём"},
      {"bad date", Coupon("BTAL2", "", "<CERTIF NCERTIF=\"8\" DCERTIF=\"2008.13.45\" />"),
       "'45.13.2008' не дата. Талон сертификата 0000008 не загружен"},
      {"cut inside a tag", "<BTAL2 CHK=\"1\" ><CERTIF NCERTIF=\"5\" /><PERSON LNAME=\"X",
       "Ошибка в XML-документе: ожидается атрибут элемента. Талон сертификата 0000005 не загружен"},
      {"bad structure", "<BTAL2 ><CERTIF NCERTIF=\"9\" /></BTAL1>",
       "Ошибка в XML-документе: несоответствие имён открывающего и закрывающего тэгов. Талон сертификата "
       "0000009 не загружен"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded res;
    ScratchRegister r(RegisterKind::Coupon2);
    LoadInto(r, kDecl + Instr("BSERTIF2") + "<BIRTH_SERTIF>" + good + c.tail, res);
    EXPECT_EQ(res.error, c.error);
    // Only the two good coupons are saved; the broken one is not.
    ASSERT_EQ(res.coupons.size(), 2u);
    EXPECT_NE(res.coupons[1].find("NCERTIF=2;"), std::string::npos);
  }
}

TEST_F(Import, CouponInsideAnUnfinishedOneSavesItFirst) {
  // A coupon element opened inside an unfinished one saves the first before starting the second.
  // Here BTAL1 is loaded into a coupon 3-1 table.
  std::istringstream in(Doc("BSERTIF3_1",
                            "<BTAL3 ><CERTIF NCERTIF=\"1\" /><CHILD/><BTAL1 ><CERTIF NCERTIF=\"2\" />"
                            "</BTAL1></BTAL3>"));
  TImpXml imp(in);
  ScratchRegister r(RegisterKind::Coupon31);
  imp.Load(r.table, nullptr);
  EXPECT_EQ(imp.Saved(), 2);
  std::vector<std::string> c = Dump(r.table);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_NE(c[0].find("NCERTIF=1;"), std::string::npos);
  // The one CHILD read before the break still counts.
  EXPECT_NE(c[0].find("CQNT=1;"), std::string::npos);
  EXPECT_NE(c[1].find("NCERTIF=2;"), std::string::npos);
}

// A sender's HEADER sets the institution's requisites and nothing else:
// unknown attributes, however many, stay out of the settings file, and no
// value is longer there than a requisite may be.
TEST_F(Import, HeaderKeepsOnlyTheRequisitesCutToTheirWidth) {
  // cyr300 holds 300 one-byte letters, and cyrCut the 250 two-byte UTF-8 letters they become.
  // Requisites are cut to 250 characters, not bytes; OGRN 251 → 250, as BNAME's 1 MiB is.
  const std::string cyr300(300, '\xC0');  // "А" in the document's code page
  std::string cyrCut;
  for (int i = 0; i < 250; ++i) cyrCut += "\xd0\x90";
  struct Case {
    std::string attribute, value;
    const char* key;  // nullptr: not stored
    std::string stored;
  };
  // A lower-case attribute name, "inn", still reaches its requisite.
  const Case cases[] = {
      {"FROM", "\xC3\xCA\xC1", "NAME", "\xd0\x93\xd0\x9a\xd0\x91"},
      {"TO", "F", "TO", "F"},
      {"DATE", "2008.03.15", "DATE", "2008.03.15"},
      {"inn", "7701", "INN", "7701"},
      {"REG_NUM", "R", "REG_NUM", "R"},
      {"KPP", "K", "KPP", "K"},
      {"OGRN", std::string(251, '1'), "OGRN", std::string(250, '1')},
      {"ADRES", cyr300, "ADRES", cyrCut},
      {"TYPE", "1", "TYPE", "1"},
      {"GDOCTER", "G", "GDOCTER", "G"},
      {"GBUH", std::string(250, 'b'), "GBUH", std::string(250, 'b')},
      {"ACC", "A", "ACC", "A"},
      {"BNAME", std::string(1 << 20, 'x'), "BNAME", std::string(250, 'x')},
      {"BIC", "B", "BIC", "B"},
      {"KACC", "KA", "KACC", "KA"},
      {"NDOC", "N", "NDOC", "N"},
      {"DDOC", "01.02.2008", "DDOC", "01.02.2008"},
      // The fund's name and the institution's name are not the sender's to set
      // directly; neither is anything else.
      {"FNAME", "fund", nullptr, ""},
      {"NAME", "direct", nullptr, ""},
      {"NOTE", "x", nullptr, ""},
      {"FROM2", "x", nullptr, ""},
      {"T", "x", nullptr, ""},
  };
  std::string header = "<HEADER";
  for (const Case& c : cases) header += " " + c.attribute + "=\"" + c.value + "\"";
  // 2000 unknown attributes must not reach the settings.
  for (int i = 0; i < 2000; ++i) header += " X" + std::to_string(i) + "=\"v\"";
  header += "/>";
  Loaded res;
  ScratchRegister r(RegisterKind::Coupon1);
  // A preset fund name, which the header must not replace.
  res.settings.SetSetting("FNAME", "Фонд");
  LoadInto(r, kDecl + Instr("BSERTIF1") + "<BIRTH_SERTIF>" + header + "</BIRTH_SERTIF>", res);
  ASSERT_EQ(res.error, "");
  std::vector<std::string> keys;
  for (const Case& c : cases) {
    if (!c.key) continue;
    keys.push_back(c.key);
    const std::string got = res.settings.GetSetting(c.key);
    // Not EXPECT_EQ: a value left whole would flood the log.
    EXPECT_TRUE(got == c.stored) << c.attribute << ": " << CharCount(got) << " characters, "
                                 << CutChars(got, 20);
  }
  // The expected key order is FNAME, set before the load, followed by the requisites in the
  // header's order. This shows no other key was added.
  keys.insert(keys.begin(), "FNAME");
  EXPECT_EQ(res.settings.order, keys);
  EXPECT_EQ(res.settings.GetSetting("FNAME"), "Фонд");
  // However many attributes there are, the settings are saved once.
  EXPECT_EQ(res.settings.saves, 1);
}

// An attribute takes the child's number while any element named with CHILD
// is open around it, however deep, and loses it when that element closes.
TEST_F(Import, ChildNumbersFollowTheOpenChildElements) {
  struct Case {
    const char* what;
    std::string inner;
    std::vector<const char*> want;
  };
  // While any element whose name contains CHILD is open, however deep, attributes go to the
  // current child's numbered columns. Only an element named exactly CHILD adds a child, and lower
  // case does not count.
  const Case cases[] = {
      {"on the child", "<CHILD LNAME=\"A\"/>", {"LNAME1=A;", "LNAME=;"}},
      {"nested in the child", "<CHILD><X><POLICY NPOLICY=\"P\"/></X></CHILD>", {"NPOLICY1=P;", "NPOLICY=;"}},
      {"after the child closed", "<CHILD/><X><PERSON LNAME=\"M\"/></X>", {"LNAME=M;", "LNAME1=;"}},
      {"after an empty child in a wrapper", "<W><CHILD/></W><PERSON LNAME=\"M\"/>", {"LNAME=M;", "CQNT=1;"}},
      {"second child", "<CHILD/><CHILD><POLICY NPOLICY=\"Q\"/></CHILD>", {"NPOLICY2=Q;", "CQNT=2;"}},
      // A name holding CHILD is read as a child's place without counting one.
      {"inside CHILDREN",
       "<CHILD/><CHILDREN><PERSON LNAME=\"K\"/></CHILDREN><PERSON MNAME=\"J\"/>",
       {"LNAME1=K;", "LNAME=;", "MNAME=J;", "CQNT=1;"}},
      {"lower-case child", "<child LNAME=\"L\"/>", {"LNAME=L;", "CQNT=0;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded res;
    ScratchRegister r(RegisterKind::Coupon31);
    LoadInto(r, Doc("BSERTIF3_1", Coupon("BTAL3", "CHK=\"1\"", "<CERTIF NCERTIF=\"5\" />" + c.inner)), res);
    ASSERT_EQ(res.error, "");
    ASSERT_EQ(res.coupons.size(), 1u);
    for (const char* w : c.want)
      EXPECT_NE(res.coupons[0].find(w), std::string::npos) << w << " in " << res.coupons[0];
  }
}

// Every tag costs the same however deep it stands: 200,000 levels of
// elements are read in well under the time the old path search took.
TEST_F(Import, DeepNestingIsReadInLinearTime) {
  // Two hundred thousand CHIL elements, which are not CHILD, wrap one child. The whole load must
  // finish within five seconds.
  const int kLevels = 200000;
  std::string inner = "<CERTIF NCERTIF=\"5\" />";
  inner.reserve(16 * kLevels);
  for (int i = 0; i < kLevels; ++i) inner += "<CHIL>";
  // The nested CERT's WEIGHT still belongs to child 1, and "3,5" becomes 3.5.
  inner += "<CHILD SEX=\"\xCC\"><CERT WEIGHT=\"3,5\"/></CHILD>";
  for (int i = 0; i < kLevels; ++i) inner += "</CHIL>";
  // Once the wrappers close, LNAME goes to the coupon's own column.
  inner += "<PERSON LNAME=\"X\"/>";
  Loaded res;
  ScratchRegister r(RegisterKind::Coupon2);
  const auto start = std::chrono::steady_clock::now();
  LoadInto(r, Doc("BSERTIF2", Coupon("BTAL2", "CHK=\"1\"", inner)), res);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 5.0);
  ASSERT_EQ(res.error, "");
  ASSERT_EQ(res.coupons.size(), 1u);
  for (const char* w : {"SEX1=\xd0\x9c;", "WEIGHT1=3.5;", "LNAME=X;", "CQNT=1;"})
    EXPECT_NE(res.coupons[0].find(w), std::string::npos) << w;
}

TEST_F(Import, ProgressIsReportedWhileLoading) {
  std::string coupons;
  for (int i = 1; i <= 25; ++i)
    coupons += Coupon("BTAL1", "", "<CERTIF NCERTIF=\"" + std::to_string(i) + "\" />");
  std::istringstream in(Doc("BSERTIF1", coupons));
  TImpXml imp(in);
  std::vector<int> seen;
  // With a step of 10 and 25 coupons, progress is reported at 10 and 20 only; the final 25 is not
  // reported.
  imp.ProgressStep = 10;
  imp.OnProgress = [&](int n) { seen.push_back(n); };
  ScratchRegister r(RegisterKind::Coupon1);
  imp.Load(r.table, nullptr);
  EXPECT_EQ(seen, (std::vector<int>{10, 20}));
  EXPECT_EQ(r.table.RecordCount(), 25);
}

}  // namespace
