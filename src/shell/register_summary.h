// What the start page tells about a recent register without opening it in a
// frame: its kind, how many coupons it holds, what they come to, when the
// file last changed. Read only; slow on a long register or a far share, so
// the start page reads it away from the window.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace tilorm {

struct TRegisterSummary {
  std::string kind;       // the kind's title ("Реестр талонов №1"), "" for none
  int coupons = 0;        // live coupons
  long long kopecks = 0;  // the sum of their payable amounts
  double changed = 0;     // the file's last change, local date-time; 0 unknown
  std::string error;      // why it could not be read ("" when it was)
  // What the file was when read: a summary kept from an earlier read holds
  // as long as the file's size and change time are these.
  long long size = -1;
  long long changeNs = 0;
};

// Never throws: a register that cannot be read says why in `error`.
TRegisterSummary ReadRegisterSummary(const std::string& path);

// Whether the file is still as it was when `kept` was read (a summary that
// told an error never is). Asks the file system, so it may wait as long as
// a share does: never on the window's thread.
bool StillHolds(const std::string& path, const TRegisterSummary& kept);

// The summaries kept between runs, in a small text file beside the
// settings: one line per register, the path first. A file that cannot be
// read gives none; a line that does not parse is left out.
std::vector<std::pair<std::string, TRegisterSummary>> ParseKeptSummaries(const std::string& text);
std::string FormatKeptSummaries(const std::vector<std::pair<std::string, TRegisterSummary>>& kept);

}  // namespace tilorm
