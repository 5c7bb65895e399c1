// Filling a coupon from the same certificate's coupon in an earlier register
// (the certificate reference), without windows.
#pragma once
#include <string>

#include "storage/dataset.h"
#include "storage/mtdbf.h"

namespace tilorm {

// Copies into the coupon being entered every stored field of `target` that
// `source` has by the same name, in the target's field order, as text. For a
// coupon 3-2 (`targetCode` 32) each child's observation starts the day after
// the source's ended (DATEBOBSn = DATEEOBSn + 1) and ends six calendar months
// later (month-end clamped); an empty end in the source stays empty. CHK and
// SUM become 0. The target is put into edit state (a new coupon when it is
// empty); when a value is refused the target is put back as it was and the
// error is raised.
void CopyCertificateCoupon(TDataSet& target, const TDataSet& source, int targetCode);

// Whether the source has child columns: the target's child list must then be
// read again from the coupon.
bool SourceHasChildren(const TDataSet& source);

// Makes current a coupon whose certificate key (cCERTIF) is `key`, through the
// key index. The current record stays when it holds the key already, and also
// when no record holds it (the answer is then false).
bool PositionOnCertificate(TmDbfTable& table, const std::string& key);

}  // namespace tilorm
