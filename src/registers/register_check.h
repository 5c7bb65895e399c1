// The checks of a save run over a whole register, as if every live coupon
// were saved from the card with every payment question answered Yes. The
// register is only read.
#pragma once
#include <functional>
#include <string>

namespace tilorm {

struct CouponCheck {
  int recNo = 0;    // physical record number from 0
  std::string key;  // cCERTIF
  enum Outcome { Ok, Unpayable, Error } outcome = Ok;
  long long chk = 0;    // CHK when the checks ended
  std::string message;  // the error, or the payment reasons joined by " | "
  // Where the error was found, when a rule named it: the child row (from 1;
  // 0 for the coupon itself) and the field.
  int childRow = 0;
  std::string field;
};

// Calls `each` once per live coupon in file order; answers whether any
// coupon failed with an error. Throws when the register cannot be read.
bool CheckRegister(const std::string& path, const std::function<void(const CouponCheck&)>& each);

}  // namespace tilorm
