// Coupon 2 (childbirth): the newborn rows of the card and the kind's steps
// before a save.
#pragma once
#include <string_view>

#include "registers/child_list.h"
#include "registers/record.h"

namespace tilorm {

// A newborn row: sex, weight, length and their ratio, in this order; a
// failure goes to the context's report with the row and the field.
void CheckNewbornRow(const CouponRecord& row, const ChildRowContext& context);
// The typed length in centimetres: at most two digits, empty is 0.
long long GrowthFromText(std::string_view text);
// CHK after the newborns were stored: 0 when the mother died or no stored
// newborn lives.
void SetCoupon2Chk(CouponRecord& coupon, int stored);
// After the common checks: the delivery date's range, the child list stored
// into the coupon, BQNT raised to the number of newborns.
void CheckCoupon2(CouponRecord& coupon, TChildList& children, bool couponEditing, RuleReport& report);

}  // namespace tilorm
