// The checks of a save run over a whole register, as if every live coupon
// were saved from the card with every payment question answered Yes. The
// register is only read.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tilorm {

struct CouponCheck {
  int recNo = 0;    // physical record number from 0
  std::string key;  // cCERTIF
  enum Outcome { Ok, Unpayable, Error } outcome = Ok;
  long long chk = 0;    // CHK when the checks ended
  std::string message;  // the error, or the payment reasons joined by " | "
  // Where the error (or the first reason it is not payable) was found,
  // when a rule named it: the child row (from 1; 0 for the coupon itself)
  // and the field.
  int childRow = 0;
  std::string field;
  // Who the coupon is: "Иванова А.П." (surname and initials).
  std::string name;
  // What the coupon would be paid, in roubles, with CHK as the checks left
  // it; 0 for a coupon in error, which the fund does not pay.
  long long sum = 0;
};

// Told now and then how many coupons were checked of how many live ones
// (and once more at the end); false stops the check, which then throws
// EAbort. Called on the thread that runs the check.
using CheckProgress = std::function<bool(int done, int total)>;

// Calls `each` once per live coupon in file order; answers whether any
// coupon failed with an error. Throws when the register cannot be read.
// Opens the register on its own, read-only and shared, so it may run on a
// thread of its own while the register is open elsewhere.
bool CheckRegister(const std::string& path, const std::function<void(const CouponCheck&)>& each,
                   const CheckProgress& progress = {});

class SiblingRegisters;

// A register's check as the window lists it: each finding with the
// coupon's row among the live coupons in file order (from 1, as the clerk
// counts them), and the totals.
struct CheckFinding {
  enum Verdict { Error, Unpayable, PaidElsewhere };
  int row = 0;
  int recNo = 0;
  std::string key;
  std::string name;
  Verdict verdict = Error;
  std::string message;
  int childRow = 0;
  std::string field;
};
struct CheckListing {
  std::vector<CheckFinding> findings;  // in file order
  int checked = 0;
  int errors = 0;
  int unpayable = 0;
  int paidElsewhere = 0;  // coupons whose certificate another register holds
  long long sum = 0;      // roubles the checked coupons would be paid
};

// CheckRegister, with every coupon's key also looked up in the other
// registers of the kind (when `siblings` is given, already refreshed).
CheckListing ListRegisterCheck(const std::string& path, const SiblingRegisters* siblings,
                               const CheckProgress& progress = {});

// "Иванова А.П.": the surname and the first letters of the given names.
std::string SurnameAndInitials(const std::string& surname, const std::string& first,
                               const std::string& middle);

// A message or key on one line, as the lists show it: line breaks and tabs
// become blanks.
std::string OneLine(std::string_view s);

}  // namespace tilorm
