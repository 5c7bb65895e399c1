/*
 * Tests the coupon rules against fixed dates: name capitals, the SNILS check digits, the
 * certificate key, typed week counts, new-coupon defaults, the common checks with their order and
 * boundaries, the coupon 1 checks with their question, the fields left blank and the fixed digit
 * counts. The Rules fixture fixes the clock at 15.03.2007 and puts a scripted message backend in
 * place for each test, restoring the previous one afterwards. Its Fails helper runs ValidateCommon
 * on a copy and reads the reason from the recorded findings, also checking that nothing was asked
 * or shown. Each common-check case starts from ValidCoupon and changes one or two fields, so only
 * the check under test fails.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "core/dates.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/text.h"
#include "registers/coupon1.h"
#include "registers/coupon_common.h"
#include "support/registers.h"

using namespace tilorm;

namespace {

// Arguments come in day, month, year order and go to EncodeDate as year, month, day; results are
// day numbers, so subtracting two of them gives days.
int D(int d, int m, int y) { return EncodeDate(y, m, d); }

// A coupon that passes every common check on 15.03.2007.
MapRecord ValidCoupon() {
  // DCERTIF 01.03.2007 lies inside the range the messages give, which ends on the fixed today;
  // DREG, BDATE and DDOC all come before it.
  MapRecord r;
  r.SetText("SCERTIF", "В");
  r.SetInt("NCERTIF", 1234);
  r.SetDate("DCERTIF", D(1, 3, 2007));
  r.SetDate("DREG", D(1, 12, 2006));
  // The nine digits 1,1,2,2,3,3,4,4,5 weighted 9 down to 1 sum to 9+8+14+12+15+12+12+8+5 = 95,
  // which matches the check number.
  r.SetText("SNILS", "112-233-445 95");
  r.SetText("LNAME", "Иванова");
  r.SetText("FNAME", "Анна");
  r.SetDate("BDATE", D(1, 1, 1980));
  r.SetInt("TDOC", 14);
  r.SetText("SDOC", "4501");
  r.SetText("NDOC", "123456");
  r.SetDate("DDOC", D(1, 1, 2000));
  r.SetText("ODOC", "ОВД");
  return r;
}

class Rules : public ::testing::Test {
 protected:
  void SetUp() override {
    // The date ranges in the expected messages end on this fixed day.
    clock::SetFixed(D(15, 3, 2007) + 0.5);
    msgs = std::make_shared<ScriptedMessages>(false);
    // The previous backend is kept so TearDown can put it back; without that, later tests would
    // keep the scripted one.
    old = SetMessageBackend(msgs);
  }
  void TearDown() override {
    SetMessageBackend(old);
    clock::Reset();
  }
  // The reason of the first failing common check, or "" when all pass;
  // `found` holds what was reported. Nothing goes past the report.
  std::string Fails(MapRecord r, int frameId = 1, KeyHeldByOther held = nullptr) {
    // Both are cleared so each call sees only its own findings and messages.
    msgs->Clear();
    found.Clear();
    std::string reason;
    try {
      // A failing check ends the run by throwing EAbort after recording exactly one finding.
      ValidateCommon(r, frameId, held, found);
    } catch (const EAbort&) {
      EXPECT_EQ(found.failed.size(), 1u);
      // "<silent>" makes an abort that recorded nothing show up as a wrong reason instead of
      // passing as "".
      reason = found.failed.empty() ? "<silent>" : found.failed.back().reason;
    }
    if (reason.empty()) {
      EXPECT_TRUE(found.failed.empty());
    }
    // The common checks only record; a question or a message shown here would break the
    // expectations below.
    EXPECT_TRUE(found.asked.empty());
    EXPECT_TRUE(msgs->Log().empty());
    return reason;
  }
  test::RecordedFindings found;
  std::shared_ptr<ScriptedMessages> msgs;
  std::shared_ptr<MessageBackend> old;
};

}  // namespace

TEST(CapitalizeName, Cases) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"иВАНОВА--пЕТРОВА", "Иванова-Петрова"},
      {"анна - мария", "Анна Мария"},
      {"  петров-водкин  ", "Петров-Водкин"},
      {"ёлкина", "Ёлкина"},
      {"o'BRIEN", "O'brien"},
      {"   ", ""},
      {"--а", "А"},
  };
  // Runs of hyphens or spaces collapse to one, the ends are trimmed, and only the first letter of
  // each part is raised; the apostrophe in "o'BRIEN" does not start a new part.
  for (auto& c : cases) EXPECT_EQ(CapitalizeName(c.in), c.out) << c.in;
}

TEST(Snils, CheckDigits) {
  struct {
    const char* in;
    bool ok;
  } cases[] = {
      {"", true},
      {"   -   -", true},
      {"112-233-445 95", true},
      {"112-233-445 96", false},
      {"112-233-445 9", false},
      {"11223344595", true},
      {"112-233-445 951", false},
      // Sum 4 and sum 18: small numbers are checked too.
      {"000-000-101 00", false},
      {"001-000-019 18", true},
      // Sum 9*9 + 8*2 + 3*1 = 100 checks as 00, not as 100.
      {"920-000-100 00", true},
      {"920-000-100 99", false},
      // Sum 101 (9*9 + 8*2 + 2*2) checks as 00.
      {"920-000-020 00", true},
  };
  // Blank input and input with only separators pass; the sum is taken modulo 101 with 100 also
  // counting as 00, so sums 100 and 101 both need 00.
  for (auto& c : cases) EXPECT_EQ(IsValidSnils(c.in), c.ok) << c.in;
}

TEST(CertificateKey, SevenDigits) {
  // The key is the series, a space and the number zero-padded to seven digits.
  EXPECT_EQ(CertificateKey("В", 1234), "В 0001234");
  EXPECT_EQ(CertificateKey("А", 0), "А 0000000");
  // Whatever a damaged column holds, the key is written as "%.7lld" would.
  for (long long n : {-1LL, -1234567LL, -12345678LL, 9999999LL, 12345678LL, LLONG_MAX, LLONG_MIN})
    EXPECT_EQ(CertificateKey("Б", n), "Б " + Format("%.7lld", n)) << n;
}

TEST(WholeNumber, TypedText) {
  // Surrounding spaces are ignored; text that is not a number, a negative and 120 all give 0.
  EXPECT_EQ(Qtw2FromText("30"), 30);
  EXPECT_EQ(Qtw2FromText("120"), 0);
  EXPECT_EQ(Qtw2FromText("abc"), 0);
  EXPECT_EQ(Qtw2FromText("-1"), 0);
  EXPECT_EQ(Qtw2FromText(" 99 "), 99);
}

TEST(NewCoupon, SeriesAndDefaults) {
  // The series is kept between calls: an empty series leaves the remembered "В" in place, and "А"
  // replaces it for the next defaults.
  LastSeries() = "В";
  RememberSeriesBeforeInsert("");
  MapRecord r;
  ApplyCommonDefaults(r);
  EXPECT_EQ(r.Text("SCERTIF"), "В");
  EXPECT_EQ(r.Int("TDOC"), 14);
  EXPECT_EQ(r.Int("NCERTIF"), 0);
  RememberSeriesBeforeInsert("А");
  MapRecord r2;
  ApplyCommonDefaults(r2);
  EXPECT_EQ(r2.Text("SCERTIF"), "А");
}

TEST_F(Rules, ValidCouponPasses) { EXPECT_EQ(Fails(ValidCoupon()), ""); }

TEST_F(Rules, EachRuleInOrder) {
  using Mut = std::function<void(MapRecord&)>;
  // frameId picks the frame's variant of a rule: frame 3 moves the certificate date bound to
  // 01.01.2007, frame 2 names DREG as the date of birth and wants a 7-digit leaf number when a
  // series is given.
  struct Case {
    const char* expect;
    const char* field;  // the field the finding names
    Mut change;
    int frameId = 1;
  } cases[] = {
      {"Не указана серия сертификата.", "SCERTIF", [](MapRecord& r) { r.SetText("SCERTIF", " "); }},
      {"Не указана серия сертификата.", "SCERTIF", [](MapRecord& r) { r.SetText("SCERTIF", "Г"); }},
      {"Не указан номер сертификата. ", "NCERTIF", [](MapRecord& r) { r.SetInt("NCERTIF", 0); }},
      {"Дата выдачи сертификата должна быть в промежутке 01.01.2006 - 15.03.2007.", "DCERTIF",
       [](MapRecord& r) { r.SetDate("DCERTIF", D(31, 12, 2005)); }},
      {"Дата выдачи сертификата должна быть в промежутке 01.01.2006 - 15.03.2007.", "DCERTIF",
       [](MapRecord& r) { r.SetDate("DCERTIF", D(16, 3, 2007)); }},
      {"Дата выдачи сертификата должна быть в промежутке 01.01.2006 - 15.03.2007.", "DCERTIF",
       [](MapRecord& r) { r.SetDate("DCERTIF", 0); }},
      {"Дата выдачи сертификата должна быть в промежутке 01.01.2007 - 15.03.2007.", "DCERTIF",
       [](MapRecord& r) { r.SetDate("DCERTIF", D(30, 12, 2006)); }, 3},
      {"Не указана дата постановки на учет. ", "DREG", [](MapRecord& r) { r.SetDate("DREG", 0); }},
      {"Не указана дата родов.", "DREG", [](MapRecord& r) { r.SetDate("DREG", 0); }, 2},
      {"Не верно указан СНИЛС.", "SNILS", [](MapRecord& r) { r.SetText("SNILS", "112-233-445 96"); }},
      {"Не указана фамилия.", "LNAME", [](MapRecord& r) { r.SetText("LNAME", "  "); }},
      {"Не указано имя.", "FNAME", [](MapRecord& r) { r.SetText("FNAME", ""); }},
      {"Не указана дата рождения.", "BDATE", [](MapRecord& r) { r.SetDate("BDATE", 0); }},
      {"Возраст матери на момент выдачи сертификата меньше 10 лет.", "BDATE",
       [](MapRecord& r) {
         // 3649 days is one short of the 3650 that BoundariesThatPass accepts as exactly 10 years.
         r.SetDate("BDATE", r.Date("DCERTIF") - 3649);
         r.SetDate("DDOC", r.Date("DCERTIF"));
       }},
      {"Возраст матери на момент выдачи сертификата больше 60 лет.", "BDATE",
       [](MapRecord& r) { r.SetDate("BDATE", r.Date("DCERTIF") - 22265); }},
      {"Не указан тип удостоверения личности.", "TDOC", [](MapRecord& r) { r.SetInt("TDOC", 0); }},
      {"Не указана серия удостоверения личности.", "SDOC", [](MapRecord& r) { r.SetText("SDOC", ""); }},
      {"Не указана номер удостоверения личности.", "NDOC", [](MapRecord& r) { r.SetText("NDOC", " "); }},
      {"Не указана дата выдачи удостоверения личности.", "DDOC", [](MapRecord& r) { r.SetDate("DDOC", 0); }},
      {"Удостоверение личности выдано до рождения.", "DDOC",
       [](MapRecord& r) { r.SetDate("DDOC", D(31, 12, 1979)); }},
      {"Дата выдачи удостоверение личности превышает текущую.", "DDOC",
       [](MapRecord& r) { r.SetDate("DDOC", D(16, 3, 2007)); }},
      {"Не указана организация, выдавшая удостоверение личности.", "ODOC",
       [](MapRecord& r) { r.SetText("ODOC", ""); }},
      {"Не верно указана дата листка нетрудоспособности.", "DLEAF",
       [](MapRecord& r) { r.SetDate("DLEAF", D(31, 12, 2004)); }},
      {"Не верно указана дата обменной карты.", "DCARD",
       [](MapRecord& r) { r.SetDate("DCARD", D(31, 12, 2004)); }},
      {"Не верно указан номер листка нетрудоспособности: должен быть длиной 12 символов.", "NLEAF",
       [](MapRecord& r) { r.SetText("NLEAF", "1234567"); }},
      {"Не верно указан номер листка нетрудоспособности: должен быть длиной 7 символов.", "NLEAF",
       [](MapRecord& r) {
         r.SetText("SLEAF", "аб");
         r.SetText("NLEAF", "123456789012");
       },
       2},
  };
  for (auto& c : cases) {
    MapRecord r = ValidCoupon();
    c.change(r);
    EXPECT_EQ(Fails(r, c.frameId), c.expect) << c.expect;
    // With no finding the reason check above has already failed, and there is no field to compare.
    if (found.failed.empty()) continue;
    EXPECT_EQ(found.failed.back().field, c.field) << c.expect;
    // Findings from the common checks name the coupon itself, so childRow stays 0.
    EXPECT_EQ(found.failed.back().childRow, 0) << c.expect;
  }
}

TEST_F(Rules, BoundariesThatPass) {
  using Mut = std::function<void(MapRecord&)>;
  struct Case {
    const char* what;
    Mut change;
    int frameId = 1;
  } cases[] = {
      {"certificate today", [](MapRecord& r) { r.SetDate("DCERTIF", D(15, 3, 2007)); }},
      {"certificate 01.01.2006",
       [](MapRecord& r) {
         r.SetDate("DCERTIF", D(1, 1, 2006));
         r.SetDate("DREG", D(1, 1, 2006));
       }},
      {"coupon 3 without DREG", [](MapRecord& r) { r.SetDate("DREG", 0); }, 3},
      {"age exactly 10",
       [](MapRecord& r) {
         // 3650 days before the certificate date is the lowest age that passes; 22264 days below
         // is the highest.
         r.SetDate("BDATE", r.Date("DCERTIF") - 3650);
         r.SetDate("DDOC", r.Date("DCERTIF"));
       }},
      {"age 60 with remainder", [](MapRecord& r) { r.SetDate("BDATE", r.Date("DCERTIF") - 22264); }},
      {"series not needed for type 9",
       [](MapRecord& r) {
         // With document type 9 a blank series passes.
         r.SetInt("TDOC", 9);
         r.SetText("SDOC", "");
       }},
      {"document issued on birth day", [](MapRecord& r) { r.SetDate("DDOC", r.Date("BDATE")); }},
      {"sick leave 2005", [](MapRecord& r) { r.SetDate("DLEAF", D(1, 1, 2005)); }},
      {"7 digits with series",
       [](MapRecord& r) {
         r.SetText("SLEAF", "АБ");
         r.SetText("NLEAF", "1234567");
       }},
      {"12 digits without series", [](MapRecord& r) { r.SetText("NLEAF", "123456789012"); }},
      {"coupon 3 leaf length untested",
       [](MapRecord& r) {
         // Frame 3 does not check the leaf number length.
         r.SetText("NLEAF", "1");
         r.SetDate("DCERTIF", D(1, 3, 2007));
       },
       3},
      {"empty SNILS", [](MapRecord& r) { r.SetText("SNILS", ""); }},
  };
  for (auto& c : cases) {
    MapRecord r = ValidCoupon();
    c.change(r);
    EXPECT_EQ(Fails(r, c.frameId), "") << c.what;
  }
}

TEST_F(Rules, DuplicateKeyAndCapitals) {
  std::string asked;
  // The callback records the key it is asked about and reports it held only for the key of
  // ValidCoupon, series "В" and number 1234.
  auto held = [&](const std::string& key) {
    asked = key;
    return key == "В 0001234";
  };
  EXPECT_EQ(Fails(ValidCoupon(), 1, held), "Указанный номер сертификата уже существует в текущем реестре.");
  EXPECT_EQ(asked, "В 0001234");
  MapRecord other = ValidCoupon();
  // A different series gives the key "Б 0001234", which the callback does not hold.
  other.SetText("SCERTIF", "Б");
  EXPECT_EQ(Fails(other, 1, held), "");

  MapRecord r = ValidCoupon();
  r.SetText("SPOLICY", "аб-cd");
  r.SetText("SLEAF", "ёж");
  r.SetText("NLEAF", "1234567");
  // ValidateCommon raises the policy and leaf series in place, Cyrillic and Latin letters alike.
  ValidateCommon(r, 1, nullptr, found);
  EXPECT_EQ(r.Text("SPOLICY"), "АБ-CD");
  EXPECT_EQ(r.Text("SLEAF"), "ЁЖ");
}

namespace {

// A coupon 1 that passes the common checks; dates and weeks set per case.
MapRecord Coupon1(int dreg, int dcertif, int qtw2, int mulp = 0, int prem = 0) {
  MapRecord r = ValidCoupon();
  r.SetDate("DREG", dreg);
  r.SetDate("DCERTIF", dcertif);
  r.SetInt("QTW2", qtw2);
  r.SetInt("MULP", mulp);
  r.SetInt("PREM", prem);
  // Whole weeks between registration and certificate; for 01.01.2007 and 22.01.2007 that is 21 / 7
  // = 3, so QTW2 60 gives cQTW1 57, above 49, and that check fires before the one on QTW2.
  int weeks = (dcertif - dreg) / 7;
  // cQTW1 is 0 when DREG is missing or the weeks reach QTW2.
  r.SetInt("cQTW1", qtw2 - weeks > 0 && dreg > 0 ? qtw2 - weeks : 0);
  return r;
}

}  // namespace

TEST_F(Rules, Coupon1Checks) {
  struct Case {
    const char* what;
    MapRecord r;
    const char* error;  // expected error, or nullptr
    bool asks;          // the unpayable question comes up
  } cases[] = {
      {"83 days, 30 weeks", Coupon1(D(1, 3, 2007), D(23, 5, 2007), 30), nullptr, false},
      {"82 days asks", Coupon1(D(1, 3, 2007), D(22, 5, 2007), 30), nullptr, true},
      {"same day asks", Coupon1(D(1, 3, 2007), D(1, 3, 2007), 30), nullptr, true},
      {"DREG after DCERTIF", Coupon1(D(2, 3, 2007), D(1, 3, 2007), 30),
       "Дата постановки на учет больше даты выдачи сертификата.", false},
      {"no weeks", Coupon1(D(1, 1, 2007), D(1, 6, 2007), 0),
       "Не указан срок беременности на момент выдачи сертификата.", false},
      {"cQTW1 over 49 first", Coupon1(D(1, 1, 2007), D(22, 1, 2007), 60),
       "Срок беременности на дату постановки на учет превышает 49 недель.", false},
      {"QTW2 over 49", Coupon1(D(1, 1, 2006), D(1, 6, 2007), 50),
       "Срок беременности на дату выдачи сертификата превышает 49 недель.", false},
      {"25 with PREM passes", Coupon1(D(1, 1, 2007), D(1, 6, 2007), 25, 0, 1), nullptr, false},
      {"25 with MULP asks", Coupon1(D(1, 1, 2007), D(1, 6, 2007), 25, 1, 0), nullptr, true},
      {"28 with MULP passes", Coupon1(D(1, 1, 2007), D(1, 6, 2007), 28, 1, 0), nullptr, false},
      {"29 no flag asks", Coupon1(D(1, 1, 2007), D(1, 6, 2007), 29), nullptr, true},
      {"19 with PREM asks", Coupon1(D(1, 1, 2007), D(1, 6, 2007), 19, 0, 1), nullptr, true},
      {"30 no flag passes", Coupon1(D(1, 1, 2007), D(1, 6, 2007), 30), nullptr, false},
  };
  // The clock is set after every DCERTIF used in these cases.
  clock::SetFixed(D(1, 7, 2007));
  for (auto& c : cases) {
    // Each case runs with both answers: errors and passes must not depend on the answer, and the
    // question aborts only on "no".
    for (bool answer : {true, false}) {
      msgs->Clear();
      msgs->SetDefaultAnswer(answer);
      MapRecord r = c.r;
      bool aborted = false;
      try {
        CheckCoupon1(r, MessageRules());
      } catch (const EAbort&) {
        aborted = true;
      }
      if (c.error) {
        EXPECT_TRUE(aborted) << c.what;
        EXPECT_EQ(msgs->LastText(), c.error) << c.what;
        continue;
      }
      if (!c.asks) {
        EXPECT_FALSE(aborted) << c.what;
        EXPECT_TRUE(msgs->Log().empty()) << c.what;
        // CHK is 1 when the coupon passes without a question and 0 after the unpayable question.
        EXPECT_EQ(r.Int("CHK"), 1) << c.what;
        continue;
      }
      ASSERT_EQ(msgs->Log().size(), 1u) << c.what;
      EXPECT_EQ(msgs->Log()[0].kind, MessageKind::Question);
      EXPECT_EQ(msgs->Log()[0].caption, "Талон не подлежит оплате.");
      EXPECT_EQ(aborted, !answer) << c.what;
      EXPECT_EQ(r.Int("CHK"), 0) << c.what;
    }
  }
  // From 01.03.2007 to 22.05.2007 is 82 days, the "82 days asks" case; the question text names the
  // short observation period and asks to save.
  MapRecord r = Coupon1(D(1, 3, 2007), D(22, 5, 2007), 30);
  msgs->Clear();
  msgs->SetDefaultAnswer(true);
  CheckCoupon1(r, MessageRules());
  EXPECT_EQ(msgs->LastText(), "Период наблюдения меньше 12 недель.\r\nСохранить изменения?");
}

// Enter passes over the fields usually left blank: each of them must be
// one the checks accept blank, on a coupon otherwise valid.
TEST_F(Rules, FieldsUsuallyLeftBlankAreAcceptedBlank) {
  const char* const cardFields[] = {"SCERTIF", "NCERTIF", "DCERTIF", "DREG",    "SNILS",   "LNAME",
                                    "FNAME",   "MNAME",   "BDATE",   "ADDRESS", "TDOC",    "SDOC",
                                    "NDOC",    "DDOC",    "ODOC",    "SPOLICY", "NPOLICY", "SLEAF",
                                    "NLEAF",   "DLEAF",   "NCARD",   "DCARD",   "DIAG"};
  int passedOver = 0;
  for (int frameId : {1, 2, 3}) {
    for (const char* field : cardFields) {
      if (!UsuallyLeftBlank(field, frameId)) continue;
      ++passedOver;
      MapRecord r = ValidCoupon();
      // The leaf number, leaf date and policy series are filled, so each blanked field is blanked
      // from a value.
      r.SetText("NLEAF", "123456789012");
      r.SetDate("DLEAF", D(1, 2, 2007));
      r.SetText("SPOLICY", "АБВ");
      r.SetText(field, "");
      // The field is set both ways so it is blank whichever type it has.
      r.SetInt(field, 0);
      EXPECT_EQ(Fails(r, frameId), "") << field << " of frame " << frameId;
    }
  }
  // The count sums over the three frames, so a field left blank in several frames counts once for
  // each.
  EXPECT_EQ(passedOver, 13);
  // A field the checks want is never among them.
  for (const char* field : {"NCERTIF", "LNAME", "FNAME", "BDATE", "SDOC", "NDOC", "DDOC", "ODOC"})
    for (int frameId : {1, 2, 3}) EXPECT_FALSE(UsuallyLeftBlank(field, frameId)) << field;
}

TEST(WholeDigitCount, FixedOnlyForAPassportAndASinglePolicy) {
  const struct {
    const char* field;
    long long docType;
    bool policySeriesBlank;
    int digits;
  } cases[] = {
      {"SDOC", 14, true, 4},    {"NDOC", 14, false, 6},    {"sdoc", 14, true, 4},
      {"SDOC", 3, true, 0},     {"NDOC", 21, true, 0},     {"NPOLICY", 14, true, 16},
      {"NPOLICY", 3, true, 16}, {"NPOLICY", 14, false, 0}, {"SPOLICY", 14, true, 0},
      {"NCERTIF", 14, true, 0},
  };
  // Field names match in any case; with document type 14 the series needs 4 digits and the number
  // 6, the policy number needs 16 only when the policy series is blank, and every other
  // combination gives 0.
  for (const auto& c : cases)
    EXPECT_EQ(WholeDigitCount(c.field, c.docType, c.policySeriesBlank), c.digits)
        << c.field << " " << c.docType << " " << c.policySeriesBlank;
}
