// Numbers as text, for every place a number is shown: fields, the grid, the
// report engine and tilorm-cli. Decimal point ".", whatever the locale.
//
// Rounding is decimal: a value is taken as the shortest decimal text that
// reads back as the same double (1.005, not the binary 1.00499…), and
// halves of the last kept place round away from zero. So 1.005, 1.015 and
// 10.075 show with two decimals as 1.01, 1.02 and 10.08, as a clerk
// expects and as money is held.
#pragma once
#include <string>
#include <string_view>

namespace tilorm {

// The plain form: up to `precision` significant digits (1 to 17), no
// exponent for ordinary magnitudes, no trailing zeros; "-0" is "0".
std::string NumberText(double v, int precision = 15);

// A finite value rounded to `decimals` places (0 to 30).
struct RoundedNumber {
  bool negative = false;  // false for a value that rounds to zero
  std::string whole;      // the digits before the point, at least "0"
  std::string fraction;   // exactly `decimals` digits
  bool IsZero() const;
};
RoundedNumber RoundDecimal(double v, int decimals);

// The value in units of 10^-decimals, rounded as above: RoundToUnits(1.005,
// 2) is 101. False when the value is not finite or does not fit.
bool RoundToUnits(double v, int decimals, long long& units);

// Money is held in whole kopecks from the moment it is entered or
// computed: an amount in roubles becomes kopecks by the rounding above (a
// typed 1.005 is 101 kopecks). False when the amount is not finite or does
// not fit.
inline bool ToKopecks(double roubles, long long& kopecks) { return RoundToUnits(roubles, 2, kopecks); }
// Kopecks as roubles for the formatter and the reports: the double whose
// shortest text is exactly the amount with two decimals.
inline double Roubles(long long kopecks) { return static_cast<double>(kopecks) / 100.0; }

// Text after a pattern of "0" (a digit), "#" (a digit shown only when it
// matters), "." (the decimal point), "," or a blank between digit places
// (thousands apart by a blank), and literal text, plain or quoted. Up to
// three sections "positive;negative;zero": the section follows the rounded
// value, so -0.004 in "0.00;(0.00)" is "0.00", and 0 in "0.00;-0.00;ноль"
// is "ноль". An empty pattern gives the plain form.
std::string FormatNumber(std::string_view pattern, double v);

}  // namespace tilorm
