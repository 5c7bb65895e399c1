// The check of a written submission document against its schema: the real
// writer's documents of every kind pass, and each kind of fault is named by
// its coupon (row, certificate), element and attribute.
#include <gtest/gtest.h>

#include <fstream>

#include "exchange/XSchema.h"
#include "exchange_util.h"
#include "registers/export_content.h"
#include "storage/fileio.h"
#include "support/counting_fs.h"

using namespace tilorm;
using namespace tilorm::testing;

namespace {

// Fixture that writes a register's submission document and checks saved bytes against the schema.
// It keeps its own scratch directory for the checked copy.
class DocumentCheck : public FixedClock {
 protected:
  // The document of the register as the writer makes it.
  std::string Written(ScratchRegister& r, const TSettingsStore* settings = nullptr) {
    // The document is written as doc.xml in the register's own directory and read back as raw
    // bytes, so cases can edit it as text.
    const std::string out = r.dir.File("doc.xml");
    // The document kind comes from the register kind and the code taken from the register's path,
    // so the file name given to a ScratchRegister matters.
    WriteSubmission(r.table, DocumentKind(r.Kind(), RegisterCode(r.Path())), settings, out);
    return test::ReadFileBytes(out);
  }
  std::optional<TDocumentFault> Check(const std::string& bytes) {
    const std::string path = dir_.File("check.xml");
    // The bytes go to a file unchanged because CheckSubmission works on a path. The temporary
    // stream is flushed and closed at the end of this statement, before the check opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // An empty optional means the document passes; otherwise the fault says where it failed.
    return CheckSubmission(path);
  }
  test::TempDir dir_;
};

// Three coupons 1 with every field filled, certificates В 0000101 … 0000103.
void FillCoupon1(ScratchRegister& r, const std::string& secondName = "Смирнова") {
  // Certificate numbers 101 to 103 equal 100 plus the coupon's row, which the fault tests rely on.
  // Only the second coupon's last name can be changed.
  for (int i = 1; i <= 3; ++i)
    r.Add({{"SCERTIF", "В"},
           {"NCERTIF", std::to_string(100 + i)},
           {"DCERTIF", "01.03.2007"},
           {"SNILS", "112-233-445 95"},
           {"LNAME", i == 2 ? secondName : "Иванова"},
           {"FNAME", "Анна"},
           {"MNAME", "Петровна"},
           {"BDATE", "15.06.1980"},
           {"ADDRESS", "г. Тверь, ул. Советская, 1"},
           {"TDOC", "14"},
           {"SDOC", "2801"},
           {"NDOC", "123456"},
           {"DDOC", "20.06.2000"},
           {"ODOC", "ОВД"},
           {"DREG", "10.01.2008"},
           {"QTW2", "12"},
           {"CHK", "1"}});
}

std::string Replaced(std::string doc, const std::string& from, const std::string& to, int nth = 1) {
  std::size_t at = std::string::npos;
  // Each search starts one byte past the previous hit, so nth = 3 replaces the third occurrence.
  // If there is no such occurrence, the failure is recorded and the document is returned
  // unchanged.
  for (int i = 0; i < nth; ++i) at = doc.find(from, at == std::string::npos ? 0 : at + 1);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) doc.replace(at, from.size(), to);
  return doc;
}

// Every case name is also the register's file name, whose code goes into the document kind.
TEST_F(DocumentCheck, TheWritersDocumentsOfEveryKindPass) {
  // Empty registers, coupons with only some fields, children with empty
  // dates (written as the zero date) and weights in their shortest form.
  struct Case {
    RegisterKind kind;
    const char* name;
    Values coupon;
  } cases[] = {
      {RegisterKind::Coupon1, "a.001", {}},
      {RegisterKind::Coupon1,
       "b.001",
       {{"NCERTIF", "1234567"}, {"QTW2", "-1"}, {"LNAME", "О'Нил \"Ж\" <x>"}}},
      {RegisterKind::Coupon2,
       "c.002",
       {{"CQNT", "2"}, {"WEIGHT1", "3.250"}, {"WEIGHT2", "4"}, {"GROWTH1", "52"}}},
      {RegisterKind::Coupon2, "d.002", {{"CQNT", "9"}, {"SEX6", "Ж"}, {"DIAG", "O99.4"}, {"BQNT", "10"}}},
      {RegisterKind::Coupon31,
       "e.031",
       {{"CQNT", "1"}, {"LNAME1", "Петров"}, {"SPOLICY1", "12345678901234"}}},
      {RegisterKind::Coupon32, "f.032", {{"CQNT", "6"}, {"BDATE6", "01.01.2008"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchRegister r(c.kind, c.name);
    // A Coupon1 case with no values is left without coupons, so that an empty register is checked;
    // every other case adds one coupon.
    if (!c.coupon.empty() || c.kind != RegisterKind::Coupon1) r.Add(c.coupon);
    const auto fault = Check(Written(r));
    // The streamed message is evaluated only when the expectation fails, that is, only when a
    // fault exists.
    EXPECT_FALSE(fault) << DocumentFaultMessage(*fault);
  }
}

TEST_F(DocumentCheck, AFaultNamesItsCouponElementAndAttribute) {
  ScratchRegister r(RegisterKind::Coupon1);
  FillCoupon1(r);
  // The unedited document must pass, so each case's fault comes from its one edit alone.
  const std::string good = Written(r);
  ASSERT_FALSE(Check(good));
  const std::string name34(34, 'x');  // with Иванова one over the 40 of LNAME
  // Cyrillic patterns pass through Utf8ToCp1251 because the written document holds its text in
  // CP1251, while Latin text matches as it is. The occurrence number picks the coupon: the second
  // Иванова is coupon 3, because coupon 2 holds Смирнова.
  struct Case {
    const char* what;
    std::string document;
    TDocumentFaultKind kind;
    int row;
    const char* element;
    const char* attribute;
    std::string message;  // what the clerk reads
  } cases[] = {
      {"a date in the wrong form", Replaced(good, "BDATE=\"1980.06.15\"", "BDATE=\"1980-06-15\"", 3),
       TDocumentFaultKind::WrongForm, 3, "PERSON", "BDATE",
       "Документ не пройдёт проверку в фонде: талон № 3 (сертификат В 0000103), дата рождения (PERSON "
       "BDATE): "
       "«1980-06-15»: дата должна быть записана как ГГГГ.ММ.ДД."},
      {"a value longer than its field",
       Replaced(good, Utf8ToCp1251("LNAME=\"Иванова\""), Utf8ToCp1251("LNAME=\"Иванова" + name34 + "\"")),
       TDocumentFaultKind::TooLong, 1, "PERSON", "LNAME",
       "Документ не пройдёт проверку в фонде: талон № 1 (сертификат В 0000101), фамилия (PERSON LNAME): "
       "длиннее 40 знаков."},
      {"a missing attribute", Replaced(good, Utf8ToCp1251(" MNAME=\"Петровна\""), "", 2),
       TDocumentFaultKind::MissingAttribute, 2, "PERSON", "MNAME",
       "Документ не пройдёт проверку в фонде: талон № 2 (сертификат В 0000102), отчество (PERSON MNAME): "
       "атрибута нет в документе."},
      {"a number not in its form", Replaced(good, "NCERTIF=\"102\"", "NCERTIF=\"0102\""),
       TDocumentFaultKind::WrongForm, 2, "CERTIF", "NCERTIF",
       "Документ не пройдёт проверку в фонде: талон № 2 (сертификат В 0000102), номер сертификата (CERTIF "
       "NCERTIF): «0102»: должно быть целое число."},
      {"an attribute the element has not", Replaced(good, "CHK=\"1\" >", "CHK=\"1\" SUM=\"2000\" >", 3),
       TDocumentFaultKind::UnexpectedAttribute, 3, "BTAL1", "SUM", ""},
      {"an element out of place", Replaced(good, "<SICKLIST SLEAF=\"\" NLEAF=\"\" DLEAF=\"\" />", "", 2),
       TDocumentFaultKind::MisplacedElement, 2, "BTAL1", "", ""},
      {"a control character", Replaced(good, Utf8ToCp1251("ОВД"), "\x01", 1), TDocumentFaultKind::Unreadable,
       1, "PASSPORT", "ODOC", ""},
      {"a bare & in a coupon", Replaced(good, Utf8ToCp1251("Иванова"), Utf8ToCp1251("Мать & Дитя"), 2),
       TDocumentFaultKind::Ampersand, 3, "PERSON", "LNAME",
       "Документ не пройдёт проверку в фонде: талон № 3 (сертификат В 0000103), фамилия (PERSON LNAME): "
       "«Мать & Дитя» содержит знак «&», с которым документ не прочитает ни одна программа; замените его, "
       "например, словом «и»."},
      {"a header date in the wrong form", Replaced(good, "DATE=\"2008.03.15\"", "DATE=\"15.03.2008\""),
       TDocumentFaultKind::WrongForm, 0, "HEADER", "DATE",
       "Документ не пройдёт проверку в фонде: реквизиты, дата документа (HEADER DATE): «15.03.2008»: дата "
       "должна быть записана как ГГГГ.ММ.ДД."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto fault = Check(c.document);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->kind, c.kind) << fault->detail;
    EXPECT_EQ(fault->row, c.row);
    EXPECT_EQ(fault->element, c.element);
    EXPECT_EQ(fault->attribute, c.attribute);
    // Header faults have row 0 and no certificate to compare.
    if (c.row > 0) {
      EXPECT_EQ(fault->series, "В");
      EXPECT_EQ(std::stoi(fault->number), 100 + c.row);  // as written: "0102" in one case
    }
    // Cases with an empty message check only the fault's kind and place.
    if (!c.message.empty()) {
      EXPECT_EQ(DocumentFaultMessage(*fault), c.message);
    }
  }
}

TEST_F(DocumentCheck, AnAmpersandTheWriterKeepsIsCaughtInRequisitesAndCoupons) {
  // The writer leaves & as it stands; the check tells which requisite or
  // coupon holds it before the fund's parser refuses the whole document.
  {
    ScratchRegister r(RegisterKind::Coupon1);
    FillCoupon1(r, "Мать & Дитя");
    // Here the ampersand comes through the writer itself rather than from an edit of the bytes.
    const auto fault = Check(Written(r));
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->kind, TDocumentFaultKind::Ampersand);
    // Only the second coupon carries the name, so the row is 2.
    EXPECT_EQ(fault->row, 2);
    EXPECT_EQ(fault->value, "Мать & Дитя");
  }
  {
    ScratchRegister r(RegisterKind::Coupon1);
    FillCoupon1(r);
    MapSettings s;
    // The NAME setting reaches the header's FROM attribute, which the message calls the
    // institution name.
    s.SetSetting("NAME", "ООО «Мать&Дитя»");
    const auto fault = Check(Written(r, &s));
    ASSERT_TRUE(fault);
    EXPECT_EQ(DocumentFaultMessage(*fault),
              "Документ не пройдёт проверку в фонде: реквизиты, название учреждения (HEADER FROM): «ООО "
              "«Мать&Дитя»» содержит знак «&», с которым документ не прочитает ни одна программа; замените "
              "его, например, словом «и».");
  }
}

TEST_F(DocumentCheck, ChildrenAreCountedWithinTheirCoupon) {
  ScratchRegister r(RegisterKind::Coupon31, "k.031");
  // The fault lies in the second coupon. The child number comes from the field's suffix, so
  // NPOLICY2 is the second child's policy.
  r.Add({{"NCERTIF", "7"}, {"SCERTIF", "А"}, {"CQNT", "1"}});
  r.Add({{"NCERTIF", "8"}, {"SCERTIF", "Б"}, {"CQNT", "3"}, {"NPOLICY2", "Мать & Дитя"}});
  const auto fault = Check(Written(r));
  ASSERT_TRUE(fault);
  EXPECT_EQ(DocumentFaultMessage(*fault),
            "Документ не пройдёт проверку в фонде: талон № 2 (сертификат Б 0000008), ребёнок 2, номер полиса "
            "(POLICY NPOLICY): «Мать & Дитя» содержит знак «&», с которым документ не прочитает ни одна "
            "программа; замените его, например, словом «и».");

  ScratchRegister n(RegisterKind::Coupon2, "n.002");
  n.Add({{"NCERTIF", "9"}, {"SCERTIF", "В"}, {"CQNT", "2"}, {"WEIGHT2", "3.5"}});
  // A comma decimal in the second child's weight must be reported as child 2, both in the fault
  // and in its message.
  const std::string doc = Replaced(Written(n), "WEIGHT=\"3.5\"", "WEIGHT=\"3,5\"");
  const auto weight = Check(doc);
  ASSERT_TRUE(weight);
  EXPECT_EQ(weight->child, 2);
  EXPECT_EQ(DocumentFaultMessage(*weight),
            "Документ не пройдёт проверку в фонде: талон № 1 (сертификат В 0000009), ребёнок 2, вес (CHILD "
            "WEIGHT): «3,5»: вес должен быть числом килограммов, не больше трёх знаков после точки.");
}

// A document of megabytes is read in bulk blocks, however little the parser
// asks for at a time (every read is a round trip on a share), and a fault
// far into it is still placed in its coupon.
TEST_F(DocumentCheck, ALongDocumentIsReadInBlocksAndItsFaultPlaced) {
  ScratchRegister r(RegisterKind::Coupon1);
  // 4000 coupons make a document of over a megabyte, and the ampersand sits in coupon 3900, near
  // its end.
  for (int i = 1; i <= 4000; ++i)
    r.Add(
        {{"SCERTIF", "В"}, {"NCERTIF", std::to_string(i)}, {"LNAME", i == 3900 ? "Мать & Дитя" : "Иванова"}});
  const std::string doc = Written(r);
  ASSERT_GT(doc.size(), 1000000u);
  // The counting file system is installed only after Written, so only the check's reads are
  // counted, not the writer's.
  auto fs = std::make_shared<test::CountingFs>();
  fileio::ScopedFileSystem scoped{fs};
  const auto fault = Check(doc);
  ASSERT_TRUE(fault);
  EXPECT_NE(DocumentFaultMessage(*fault).find("талон № 3900 (сертификат В 0003900)"), std::string::npos)
      << DocumentFaultMessage(*fault);
  const test::FsCounts& n = fs->counts;
  // The reads may number at most one per bulk block of the document, plus three.
  EXPECT_LE(n.Of(test::FsCall::Read), static_cast<long long>(doc.size() / test::CountingFs::kBulkBlock) + 3);
  // Small: the end of the file in each pass, and the lines around the fault.
  EXPECT_LE(n.smallReads, 4) << n.Of(test::FsCall::Read) << " reads";
}

TEST_F(DocumentCheck, ACutDocumentIsUnreadable) {
  ScratchRegister r(RegisterKind::Coupon1);
  FillCoupon1(r);
  const std::string good = Written(r);
  // Dropping the last 20 bytes cuts off the end of the document. The fault is placed in the last
  // coupon read, row 3.
  const auto fault = Check(good.substr(0, good.size() - 20));
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->kind, TDocumentFaultKind::Unreadable);
  EXPECT_EQ(fault->row, 3);
}

TEST_F(DocumentCheck, TheShippedSchemaIsTheOneBuiltIn) {
  // The schema file shipped in the application directory must match the built-in text byte for
  // byte.
  EXPECT_EQ(test::ReadFileBytes(TILORM_APP_DIR "/submission.xsd"), std::string(SubmissionSchemaText()));
}

}  // namespace
