// What the start page tells about a recent register without opening it in a
// frame: its kind, how many coupons it holds, what they come to, when the
// file last changed. Read only; slow on a long register or a far share, so
// the start page reads it away from the window.
#pragma once
#include <string>

namespace tilorm {

struct TRegisterSummary {
  std::string kind;       // the kind's title ("Реестр талонов №1"), "" for none
  int coupons = 0;        // live coupons
  long long kopecks = 0;  // the sum of their payable amounts
  double changed = 0;     // the file's last change, local date-time; 0 unknown
  std::string error;      // why it could not be read ("" when it was)
};

// Never throws: a register that cannot be read says why in `error`.
TRegisterSummary ReadRegisterSummary(const std::string& path);

}  // namespace tilorm
