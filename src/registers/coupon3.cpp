/*
 * Checks a child row of coupons 3-1 and 3-2 and fills its empty dates. DATEPOBS defaults to the
 * birth date, and DATEBOBS to the registration date (31) or six months after birth (32). DATEEOBS
 * defaults to six months after the start. Refusals go to the context's report, and the payment
 * rules clear the context coupon's CHK through AskUnpayable. CheckCoupon3 stores the list into the
 * coupon and raises CQNT to its row count.
 */
#include "registers/coupon3.h"

#include "core/clock.h"
#include "core/dates.h"
#include "core/text.h"
#include "registers/coupon_common.h"

namespace tilorm {

void CheckChildRow(CouponRecord& row, const ChildRowContext& context) {
  const int code = context.registerCode;
  const auto fail = [&context](const char* field, const char* reason) {
    Refuse(context.report, {context.row, field, reason});
  };
  // Outside a store the row first marks the coupon payable, so only its own rules can clear CHK;
  // during a store CHK is left as earlier steps set it.
  if (!context.inStore) context.coupon.SetInt("CHK", 1);
  if (Trim(row.Text("LNAME")).empty()) fail("LNAME", "Не указана фамилия ребенка.");
  if (Trim(row.Text("FNAME")).empty()) fail("FNAME", "Не указано имя ребенка.");
  const int birth = row.Date("BDATE");
  if (birth < EncodeDate(2007, 1, 1)) fail("BDATE", "Дата рождения ребенка меньше 01.01.2007.");

  int registered = row.Date("DATEPOBS");
  if (IsEmptyDate(registered)) row.SetDate("DATEPOBS", registered = birth);
  if (birth > registered) fail("DATEPOBS", "Дата постановки на учет раньше даты рождения.");

  int begin = row.Date("DATEBOBS");
  if (code == 31) {
    // Filled dates are written back into the row, so the later checks compare the values that will
    // be saved.
    if (IsEmptyDate(begin)) row.SetDate("DATEBOBS", begin = registered);
  } else if (code == 32) {
    const int earliest = IncMonth(birth, 6);
    if (IsEmptyDate(begin)) row.SetDate("DATEBOBS", begin = earliest);
    if (begin < earliest)
      fail("DATEBOBS",
           "Для талона 3-2 начало периода наблюдения\r\nраньше 6-ти месяцев со дня рождения ребенка.");
  }
  if (begin < registered) fail("DATEBOBS", "Начало периода наблюдения раньше даты постановки на учет.");
  // For a child born in 2008 on the 15th of a month, registration on the 20th three months later
  // is past IncMonth(birth, 3) and refused. Births in 2007 skip this rule.
  if (code == 31 && YearOf(birth) > 2007 && registered > IncMonth(birth, 3))
    fail("DATEPOBS", "Возраст ребенка на момент постановки на учет больше 3-х месяцев.");

  const int sixMonths = IncMonth(begin, 6);
  int end = row.Date("DATEEOBS");
  if (IsEmptyDate(end)) row.SetDate("DATEEOBS", end = sixMonths);
  if (end < begin) fail("DATEEOBS", "Окончание периода наблюдения раньше начала.");
  if (end > clock::Now()) fail("DATEEOBS", "Окончание периода наблюдения больше текущей даты.");
  const auto unpayable = [&](const char* field, const char* reason) {
    AskUnpayable(context.coupon, context.report, {context.row, field, reason});
  };
  // A defaulted end equals sixMonths and passes. An end one day before IncMonth(begin, 6) asks to
  // save the coupon unpaid.
  if (end < sixMonths) unpayable("DATEEOBS", "Период наблюдения меньше 6-ти месяцев.");

  const int firstBirthday = IncMonth(birth, 12);
  // A 3-1 period must end by the first birthday; a 3-2 period must only begin by it.
  if (code == 31 && end > firstBirthday)
    unpayable("DATEEOBS", "Период наблюдения заканчивается после исполнения ребенку 1 года.");
  if (code == 32 && begin > firstBirthday)
    unpayable("DATEBOBS", "Период наблюдения начался после исполнения ребенку 1 года.");

  row.SetText("SPOLICY", UpperCase(row.Text("SPOLICY")));
}

void CheckCoupon3(CouponRecord& coupon, TChildList& children, bool couponEditing, RuleReport&) {
  children.StoreChildren(coupon, couponEditing);
  const long long rows = children.RowCount();
  if (coupon.Int("CQNT") < rows) coupon.SetInt("CQNT", rows);
}

}  // namespace tilorm
