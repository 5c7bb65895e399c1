#include "registers/deleted_coupons.h"

#include "core/dates.h"
#include "core/errors.h"
#include "registers/coupon_common.h"

namespace tilorm {

std::vector<DeletedCoupon> DeletedCoupons(CouponTable& coupons) {
  TmDbfTable& t = coupons.Table();
  TField& key = t.FieldByName("cCERTIF");
  TField& name = t.FieldByName("FIO");
  TField& issued = t.FieldByName("DCERTIF");
  TField& sum = t.FieldByName("SUM");
  std::vector<DeletedCoupon> out;
  t.ForEachDeleted([&](std::int32_t phys) {
    // Not through the field's display text: that stays blank while the
    // register shows no live coupon.
    const FieldValue day = issued.Value();
    const int d = day.IsNull() ? 0 : DayOf(day.ToDouble());
    out.push_back(
        {phys, key.AsString(), name.AsString(), d > 0 ? FormatDMY(d) : std::string(), sum.DisplayText()});
  });
  return out;
}

void RestoreCoupon(CouponTable& coupons, int recNo) {
  TmDbfTable& t = coupons.Table();
  t.Undelete(recNo, [&] {
    // The restored record is in no view yet: any holder is another coupon.
    if (!t.KeyHolders("cCERTIF", t.FieldByName("cCERTIF").AsString(), 0).empty())
      throw Exception(kCertificateTaken);
  });
}

}  // namespace tilorm
