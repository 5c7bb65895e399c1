// Rules every coupon shares, whatever its register kind: name and SNILS entry,
// the certificate key, new-coupon defaults and the checks before a save.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "registers/record.h"
#include "registers/rule_report.h"

namespace tilorm {

// "иВАНОВА--пЕТРОВА" -> "Иванова-Петрова": blanks and hyphens separate words,
// a separator right after another is dropped, words start with a capital.
std::string CapitalizeName(std::string_view text);

// The insurance number's check digits (empty is valid).
bool IsValidSnils(std::string_view text);

// Series, a blank, the number as seven digits: "В 0001234".
std::string CertificateKey(std::string_view series, long long number);
std::string CertificateKey(const CouponRecord& r);

// Typed text of a whole-number field: a whole number within [lo, hi], else 0.
long long WholeNumberFromText(std::string_view text, long long lo, long long hi);

// Series given to the next new coupon, shared by all frames of the process.
std::string& LastSeries();
// Before an insert: the current coupon's series, "В" when it has none.
void RememberSeriesBeforeInsert(std::string_view currentSeries);
// Defaults of a new coupon common to every kind.
void ApplyCommonDefaults(CouponRecord& r);

// A live coupon other than this one holds its certificate: the save and the
// restoring of a deleted coupon refuse it alike.
inline constexpr const char* kCertificateTaken =
    "Указанный номер сертификата уже существует в текущем реестре.";

// Whether a coupon other than the one being saved holds the key.
using KeyHeldByOther = std::function<bool(const std::string& key)>;

// The common checks in their order. The first failing one goes to the report
// with the field at fault and ends the save silently (EAbort); the last step
// upper-cases SPOLICY and SLEAF.
void ValidateCommon(CouponRecord& r, int frameId, const KeyHeldByOther& keyHeldByOther, RuleReport& report);

// Fields of the frame's card that most coupons leave blank and the checks
// accept blank: the policy's series, the sick leave, the cause of the
// mother's death. Enter passes over them while they stay blank from coupon
// to coupon; a field usually filled (a patronymic, an address) is never
// passed over, so that nothing is typed into the field after it.
bool UsuallyLeftBlank(std::string_view field, int frameId);

// How many digits make the field's typed value whole where that number is
// fixed: a passport's series (4) and number (6), a policy number without a
// series (16, the single policy); 0 where the length varies. `docType` is
// the coupon's TDOC, `policySeriesBlank` whether its SPOLICY is empty.
int WholeDigitCount(std::string_view field, long long docType, bool policySeriesBlank);

// A payment rule failed: the coupon's CHK becomes 0 and the report is asked
// whether to save anyway. Returns on Yes; ends the save silently on No.
void AskUnpayable(CouponRecord& coupon, RuleReport& report, const RuleFinding& finding);

}  // namespace tilorm
