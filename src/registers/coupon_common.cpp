/*
 * Holds the checks and conversions every coupon kind shares. ValidateCommon runs the common field
 * checks in a fixed order and upper-cases two series fields; the kind's own checks and
 * AskUnpayable follow it in a save. Name, SNILS and number texts are normalized here for the entry
 * handlers. CertificateKey builds the key the duplicate search uses, and LastSeries carries the
 * series from one new coupon to the next across all frames of the process.
 */
#include "registers/coupon_common.h"

#include <charconv>
#include <cmath>

#include "core/clock.h"
#include "core/dates.h"
#include "core/errors.h"
#include "core/text.h"

namespace tilorm {

std::string CapitalizeName(std::string_view text) {
  std::string_view s = Trim(text);
  std::string out;
  // Starting as if after a separator drops leading blanks and hyphens and capitalizes the first
  // letter.
  bool afterSeparator = true;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t start = i;
    char32_t c = DecodeUtf8(s, i);
    if (c == U' ' || c == U'-') {
      // DecodeUtf8 has already moved i past the separator, so continue just skips it: two blanks
      // between words become one.
      if (afterSeparator) continue;
      out.append(s.substr(start, i - start));
      afterSeparator = true;
    } else if (IsLetter(c)) {
      AppendUtf8(out, afterSeparator ? UpperChar(c) : LowerChar(c));
      afterSeparator = false;
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  return out;
}

bool IsValidSnils(std::string_view text) {
  int d[11];
  int n = 0;
  // Every non-digit, such as the blanks and hyphens of "112-233-445 95", is skipped; a twelfth
  // digit fails at once.
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (n == 11) return false;
      d[n++] = c - '0';
    }
  }
  if (n == 0) return true;
  if (n != 11) return false;
  int sum = 0;
  // Weights 9 down to 1 on the first nine digits: for 112233445 the sum is 95, and 95 mod 101 is
  // 95, matching the last two digits 95. A remainder of 100 is compared as 00.
  for (int k = 0; k < 9; ++k) sum += (9 - k) * d[k];
  int check = sum % 101;
  if (check == 100) check = 0;
  return check == d[9] * 10 + d[10];
}

// Negating in unsigned arithmetic gives the magnitude even for the smallest long long, whose
// negation does not fit a signed value.
std::string CertificateKey(std::string_view series, long long number) {
  // The number with at least seven digits, as "%.7lld" writes it; built
  // by hand because every record's key is made this way at open.
  const unsigned long long magnitude =
      number < 0 ? 0ULL - static_cast<unsigned long long>(number) : static_cast<unsigned long long>(number);
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  const auto len = static_cast<std::size_t>(end - digits);
  std::string key;
  key.reserve(series.size() + 10 + len);
  key.append(series);
  key += ' ';
  if (number < 0) key += '-';
  // Padding counts digits only and follows the sign: -42 with series В gives "В -0000042". Numbers
  // of eight or more digits are written whole.
  if (len < 7) key.append(7 - len, '0');
  key.append(digits, len);
  return key;
}

std::string CertificateKey(const CouponRecord& r) {
  return CertificateKey(r.Text("SCERTIF"), r.Int("NCERTIF"));
}

long long WholeNumberFromText(std::string_view text, long long lo, long long hi) {
  long long v = 0;
  // A failed parse and an out-of-range value both give 0, the same as a typed 0.
  if (!ParseInt64(text, v)) return 0;
  return v < lo || v > hi ? 0 : v;
}

std::string& LastSeries() {
  // Initialized once on the first call; every caller shares, and may change, this one string.
  static std::string series = "В";
  return series;
}

void RememberSeriesBeforeInsert(std::string_view currentSeries) {
  std::string_view s = Trim(currentSeries);
  // Trimmed first, so an all-blank series also falls back to "В".
  LastSeries() = s.empty() ? std::string("В") : std::string(s);
}

void ApplyCommonDefaults(CouponRecord& r) {
  r.SetInt("NCERTIF", 0);
  // 14 is the type WholeDigitCount treats as a passport.
  r.SetInt("TDOC", 14);
  r.SetText("SCERTIF", LastSeries());
}

namespace {

bool Blank(const CouponRecord& r, std::string_view f) { return Trim(r.Text(f)).empty(); }

bool SeriesLetterOk(std::string_view series) {
  std::string_view s = Trim(series);
  if (s.empty()) return false;
  std::size_t i = 0;
  char32_t c = DecodeUtf8(s, i);
  // Only the first character of the trimmed series is checked, and only against these three
  // Cyrillic capitals.
  return c == U'А' || c == U'Б' || c == U'В';
}

// Document types whose series must be given.
bool NeedsDocSeries(long long t) {
  switch (t) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 14:
    case 15:
    case 16:
    case 17:
      return true;
    default:
      return false;
  }
}

}  // namespace

void ValidateCommon(CouponRecord& r, int frameId, const KeyHeldByOther& keyHeldByOther, RuleReport& report) {
  const auto fail = [&report](const char* field, std::string reason) {
    Refuse(report, {0, field, std::move(reason)});
  };
  const TDateTime now = clock::Now();
  if (!SeriesLetterOk(r.Text("SCERTIF"))) fail("SCERTIF", "Не указана серия сертификата.");
  if (r.Int("NCERTIF") < 1) fail("NCERTIF", "Не указан номер сертификата. ");
  if (keyHeldByOther && keyHeldByOther(CertificateKey(r))) fail("NCERTIF", kCertificateTaken);

  const int dcertif = r.Date("DCERTIF");
  // Coupon 3 certificates start a year later than the other kinds.
  const int firstYear = frameId == 3 ? 2007 : 2006;
  if (dcertif < EncodeDate(firstYear, 1, 1) || dcertif > now) {
    std::string msg =
        Format("Дата выдачи сертификата должна быть в промежутке 01.01.%d - dd.mm.yyyy.", firstYear);
    // Format fills in the year; today's date is then put in place of the placeholder.
    msg.replace(msg.find("dd.mm.yyyy"), 10, FormatDMY(DayOf(now)));
    fail("DCERTIF", msg);
  }
  if (frameId == 1 && r.Date("DREG") < 1) fail("DREG", "Не указана дата постановки на учет. ");
  if (frameId == 2 && r.Date("DREG") < 1) fail("DREG", "Не указана дата родов.");
  if (!IsValidSnils(r.Text("SNILS"))) fail("SNILS", "Не верно указан СНИЛС.");
  if (Blank(r, "LNAME")) fail("LNAME", "Не указана фамилия.");
  if (Blank(r, "FNAME")) fail("FNAME", "Не указано имя.");
  const int bdate = r.Date("BDATE");
  if (bdate < 1) fail("BDATE", "Не указана дата рождения.");
  // Years of 365 days, truncated: 3650 days between birth and certificate gives 10 and passes,
  // while 3649 gives 9 and is refused.
  const int age = (dcertif - bdate) / 365;
  if (age < 10) fail("BDATE", "Возраст матери на момент выдачи сертификата меньше 10 лет.");
  if (age > 60) fail("BDATE", "Возраст матери на момент выдачи сертификата больше 60 лет.");
  const long long tdoc = r.Int("TDOC");
  if (tdoc == 0) fail("TDOC", "Не указан тип удостоверения личности.");
  if (NeedsDocSeries(tdoc) && Blank(r, "SDOC")) fail("SDOC", "Не указана серия удостоверения личности.");
  if (Blank(r, "NDOC")) fail("NDOC", "Не указана номер удостоверения личности.");
  const int ddoc = r.Date("DDOC");
  if (ddoc < 1) fail("DDOC", "Не указана дата выдачи удостоверения личности.");
  if (bdate > ddoc) fail("DDOC", "Удостоверение личности выдано до рождения.");
  if (ddoc > now) fail("DDOC", "Дата выдачи удостоверение личности превышает текущую.");
  if (Blank(r, "ODOC")) fail("ODOC", "Не указана организация, выдавшая удостоверение личности.");
  // A date of 0 is an empty date and passes; a set date needs a year from 2005 on.
  if (int d = r.Date("DLEAF"); d != 0 && YearOf(d) < 2005)
    fail("DLEAF", "Не верно указана дата листка нетрудоспособности.");
  if (int d = r.Date("DCARD"); d != 0 && YearOf(d) < 2005)
    fail("DCARD", "Не верно указана дата обменной карты.");

  // Written in capitals whatever was typed.
  r.SetText("SPOLICY", UpperCase(r.Text("SPOLICY")));
  r.SetText("SLEAF", UpperCase(r.Text("SLEAF")));

  if ((frameId == 1 || frameId == 2) && !Blank(r, "NLEAF")) {
    // Without a sick-leave series the number must be 12 characters long, with one it must be 7;
    // trailing blanks are not counted.
    const std::size_t want = Blank(r, "SLEAF") ? 12 : 7;
    if (CharCount(TrimRight(r.Text("NLEAF"))) != want)
      fail("NLEAF", Format("Не верно указан номер листка нетрудоспособности: должен быть длиной %d символов.",
                           static_cast<int>(want)));
  }
}

bool UsuallyLeftBlank(std::string_view field, int frameId) {
  // These four fields count on every frame; DIAG counts only on frame 2's card.
  for (std::string_view f : {"SPOLICY", "SLEAF", "NLEAF", "DLEAF"})
    if (SameText(f, field)) return true;
  return frameId == 2 && SameText(field, "DIAG");
}

int WholeDigitCount(std::string_view field, long long docType, bool policySeriesBlank) {
  constexpr long long kPassport = 14;
  if (docType == kPassport && SameText(field, "SDOC")) return 4;
  if (docType == kPassport && SameText(field, "NDOC")) return 6;
  if (policySeriesBlank && SameText(field, "NPOLICY")) return 16;
  return 0;
}

void AskUnpayable(CouponRecord& coupon, RuleReport& report, const RuleFinding& finding) {
  // CHK is cleared before asking, so a Yes saves the coupon with CHK 0.
  coupon.SetInt("CHK", 0);
  if (!report.SaveUnpayable(finding)) throw EAbort();
}

}  // namespace tilorm
