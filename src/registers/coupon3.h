// Coupon 3-1 and 3-2 (the child's first year): the child rows of the card
// and the kind's steps before a save. The two kinds share everything but the
// observation period's rules, told apart by the register code (31, 32).
#pragma once
#include "registers/child_list.h"
#include "registers/record.h"

namespace tilorm {

// The row steps in order: names and dates required and consistent, empty
// registration and period dates filled in, the payment rules asked of the
// context's report for the context's coupon, SPOLICY in capitals.
void CheckChildRow(CouponRecord& row, const ChildRowContext& context);
// After the common checks: the child list stored into the coupon (its rows
// report through the list's report), CQNT raised to the number of rows.
void CheckCoupon3(CouponRecord& coupon, TChildList& children, bool couponEditing, RuleReport& report);

}  // namespace tilorm
