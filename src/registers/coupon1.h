// Coupon 1 (care during pregnancy): the kind's own checks before a save.
#pragma once
#include <string_view>

#include "registers/record.h"
#include "registers/rule_report.h"

namespace tilorm {

// Runs after the common checks. Errors go to the report and end the save;
// a payment rule that fails asks the report whether to save the coupon
// unpaid (CHK 0). Reads cQTW1 from the record, where the table keeps it
// computed.
void CheckCoupon1(CouponRecord& r, RuleReport& report);

// The typed weeks of pregnancy: a whole number 0..99, anything else 0.
long long Qtw2FromText(std::string_view text);

}  // namespace tilorm
