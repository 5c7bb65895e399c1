/*
 * Checks a care-during-pregnancy coupon before it is saved. Date order and the weeks of pregnancy
 * refuse the save outright. CHK is then set to 1, and the observation length and the weeks at
 * certificate may each ask to save the coupon unpaid. It also turns typed text into QTW2.
 */
#include "registers/coupon1.h"

#include "registers/coupon_common.h"

namespace tilorm {

void CheckCoupon1(CouponRecord& r, RuleReport& report) {
  const int dreg = r.Date("DREG");
  const int dcertif = r.Date("DCERTIF");
  if (dreg > dcertif) Refuse(report, {0, "DREG", "Дата постановки на учет больше даты выдачи сертификата."});
  const long long q = r.Int("QTW2");
  if (q < 1) Refuse(report, {0, "QTW2", "Не указан срок беременности на момент выдачи сертификата."});
  if (r.Int("cQTW1") > 49)
    Refuse(report, {0, "QTW2", "Срок беременности на дату постановки на учет превышает 49 недель."});
  if (q > 49)
    Refuse(report, {0, "QTW2", "Срок беременности на дату выдачи сертификата превышает 49 недель."});

  r.SetInt("CHK", 1);
  // Whole weeks of observation, both end days counted: DREG day 100 and DCERTIF day 183 give 84/7
  // = 12 and pass, while day 182 gives 11 and asks to save unpaid.
  const int weeks = (dcertif - dreg + 1) / 7;
  if (weeks < 12) {
    AskUnpayable(r, report, {0, "DREG", "Период наблюдения меньше 12 недель."});
    return;
  }
  const long long prem = r.Int("PREM");
  const long long mulp = r.Int("MULP");
  const RuleFinding shortTerm{0, "QTW2", "Срок беременности на момент выдачи сертификата меньше 30 недель."};
  // At 30 weeks or more nothing is asked. 20 to 27 weeks needs PREM, 28 or 29 needs MULP or PREM,
  // and under 20 always asks.
  if (q >= 20 && q <= 27 && prem == 0)
    AskUnpayable(r, report, shortTerm);
  else if ((q == 28 || q == 29) && mulp + prem == 0)
    AskUnpayable(r, report, shortTerm);
  else if (q < 20)
    AskUnpayable(r, report, shortTerm);
}

long long Qtw2FromText(std::string_view text) { return WholeNumberFromText(text, 0, 99); }

}  // namespace tilorm
