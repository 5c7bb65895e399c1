// Coupons deleted by mistake: a delete only marks the record, so until the
// register is packed such a coupon can be listed and brought back.
#pragma once
#include <string>
#include <vector>

#include "registers/coupon_table.h"

namespace tilorm {

// A deleted coupon as the list shows it. The file keeps no date of the
// deletion.
struct DeletedCoupon {
  int recNo = 0;       // the physical record, from 0
  std::string key;     // "В 0001234"
  std::string name;    // surname, name, patronymic
  std::string issued;  // the certificate's date, dd.mm.yyyy or empty
  std::string sum;     // the payable amount as the table shows it
};

// The deleted coupons of an open register, in file order.
std::vector<DeletedCoupon> DeletedCoupons(CouponTable& coupons);

// Brings the deleted coupon at record `recNo` back into the register under
// its record lock, unless a live coupon holds its certificate (the save's
// message). Only the record's flag changes in the file; the coupon becomes
// the current one.
void RestoreCoupon(CouponTable& coupons, int recNo);

}  // namespace tilorm
