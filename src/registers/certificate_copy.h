// Filling a coupon from the same certificate's coupon in an earlier register
// (the certificate reference), without windows.
#pragma once
#include <string>
#include <string_view>

#include "storage/dataset.h"
#include "storage/mtdbf.h"

namespace tilorm {

// Copies into the coupon being entered every stored field of `target` that
// `source` has by the same name and that means the same in both registers
// (see SameMeaning), in the target's field order, as text. `sourceCode` and
// `targetCode` are the register codes (1, 2, 31, 32). For a coupon 3-2
// (`targetCode` 32) each child's observation starts the day after the
// source's ended (DATEBOBSn = DATEEOBSn + 1) and ends six calendar months
// later (month-end clamped); an empty end in the source stays empty. CHK and
// SUM become 0. The target is put into edit state (a new coupon when it is
// empty); when a value is refused the target is put back as it was and the
// error is raised.
void CopyCertificateCoupon(TDataSet& target, const TDataSet& source, int sourceCode, int targetCode);

// Whether a field of one name holds the same thing in the coupons of both
// registers. DREG does not: it is the date of registration in coupon 1 and
// the date of delivery in coupon 2, so it carries over only within one kind
// and from 3-1 into 3-2.
bool SameMeaning(std::string_view field, int sourceCode, int targetCode);

// Whether the source has child columns: the target's child list must then be
// read again from the coupon.
bool SourceHasChildren(const TDataSet& source);

// Makes current a coupon whose certificate key (cCERTIF) is `key`, through the
// key index. The current record stays when it holds the key already, and also
// when no record holds it (the answer is then false).
bool PositionOnCertificate(TmDbfTable& table, const std::string& key);

}  // namespace tilorm
