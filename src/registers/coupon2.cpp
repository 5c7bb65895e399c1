/*
 * Checks childbirth coupons: each newborn row's sex, weight and length, and the coupon's delivery
 * date. It then stores the child list into the coupon and keeps BQNT at least the row count.
 * SetCoupon2Chk derives the payable flag from the mother's and the stored newborns' DIAG fields.
 */
#include "registers/coupon2.h"

#include <cmath>

#include "core/clock.h"
#include "core/dates.h"
#include "core/text.h"
#include "registers/child_list.h"
#include "registers/coupon_common.h"
#include "registers/layouts.h"

namespace tilorm {

void CheckNewbornRow(const CouponRecord& row, const ChildRowContext& context) {
  const auto fail = [&context](const char* field, const char* reason) {
    Refuse(context.report, {context.row, field, reason});
  };
  if (Trim(row.Text("SEX")).empty()) fail("SEX", "Не указан пол новорожденного.");
  const double weight = row.Float("WEIGHT");
  // Written as !(weight > 0) so that a NaN weight fails too.
  if (!(weight > 0) || weight >= 10) fail("WEIGHT", "Не указан вес новорожденного.");
  const long long growth = row.Int("GROWTH");
  if (growth < 10 || growth >= 100) fail("GROWTH", "Не верно указан рост новорожденного.");
  // The weight has three decimals: whole grams, so 2.5 kg is 2500 g exactly.
  const long long grams = std::llround(weight * 1000);
  // Integer grams per centimetre: 3.5 kg at 50 cm gives 70 and passes, while 9.999 kg at 10 cm
  // gives 999 and fails.
  if (grams / growth > 200) fail("WEIGHT", "Не верное соотношение веса\\роста новорожденного.");
}

long long GrowthFromText(std::string_view text) { return WholeNumberFromText(Trim(text), 0, 99); }

void SetCoupon2Chk(CouponRecord& coupon, int stored) {
  int deaths = 0;
  for (int i = 1; i <= stored; ++i)
    if (!Trim(coupon.Text(ChildField("DIAG", i))).empty()) ++deaths;
  const bool motherLives = Trim(coupon.Text("DIAG")).empty();
  // Two stored newborns with one DIAG filled give deaths 1 < 2, so CHK is 1 if the mother's DIAG
  // is blank. With no stored newborns, 0 < 0 is false and CHK is 0.
  coupon.SetInt("CHK", motherLives && deaths < stored ? 1 : 0);
}

void CheckCoupon2(CouponRecord& coupon, TChildList& children, bool couponEditing, RuleReport& report) {
  const int dreg = coupon.Date("DREG");
  if (dreg < EncodeDate(2006, 1, 1) || dreg > clock::Now())
    Refuse(report,
           {0, "DREG", "Дата родов должна быть в промежутке 01.01.2006 - " + FormatDMY(clock::Date()) + "."});
  children.StoreChildren(coupon, couponEditing);
  const long long rows = children.RowCount();
  // BQNT is only raised, so a typed count larger than the rows is kept.
  if (coupon.Int("BQNT") < rows) coupon.SetInt("BQNT", rows);
}

}  // namespace tilorm
