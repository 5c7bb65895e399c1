/*
 * Turns doubles into display text. NumberText gives the plain %g form. RoundDecimal rounds on the
 * shortest decimal text of the double and keeps the result as digit strings, so no binary error
 * comes back in. RoundToUnits reads those digits back as a scaled integer. FormatNumber splits a
 * pattern into sections, ParseSection turns the chosen one into a Layout, RoundDecimal rounds to
 * that layout's place count, and Apply lays the digits out with padding, grouping and the sign.
 */
#include "core/numtext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tilorm {

std::string NumberText(double v, int precision) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  // A precision out of range falls back to the default 15; it is not clamped to the nearest limit.
  if (precision < 1 || precision > 17) precision = 15;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", precision, v);
  std::string s = buf;
  // %g already drops trailing zeros; "-0" reads better as "0".
  if (s == "-0") s = "0";
  return s;
}

bool RoundedNumber::IsZero() const {
  return whole.find_first_not_of('0') == std::string::npos &&
         fraction.find_first_not_of('0') == std::string::npos;
}

RoundedNumber RoundDecimal(double v, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 30) decimals = 30;
  const auto size = static_cast<std::size_t>(decimals);
  RoundedNumber r;
  // The value in units of the last kept place, as decimal digits.
  std::string units = "0";
  const double a = std::fabs(v);
  // Zero, NaN and the infinities skip the digit work and keep units "0", so they come out as an
  // unsigned zero.
  if (std::isfinite(a) && a != 0) {
    // The shortest text that reads back as the same double: d.ddde±x.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
      if (c != '.') digits += c;
    int exponent = 0;
    // from_chars refuses a leading '+', so it is stepped over; a '-' exponent is parsed as it
    // stands.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
    // How many of the digits lie before the last kept place.
    const long long keep = static_cast<long long>(exponent) + 1 + decimals;
    // keep == 0 means the first digit sits just below the last kept place, so it alone decides:
    // 0.004 at 2 decimals is 4e-03, keep = -3+1+2 = 0, and units stays "0", while 0.005 gives "1".
    // A negative keep leaves units "0".
    if (keep == 0) {
      // One character, not a literal: GCC 12 with fortify at -O3 takes a
      // literal's copy here for an overlapping one (-Wrestrict).
      units.assign(1, digits[0] >= '5' ? '1' : '0');
    } else if (keep > 0) {
      const auto k = static_cast<std::size_t>(keep);
      // The double has fewer digits than places, so zeros fill the rest: 2.5 at 3 decimals gives
      // digits "25", keep 4, units "2500".
      if (k >= digits.size()) {
        units = digits + std::string(k - digits.size(), '0');
      } else {
        units = digits.substr(0, k);
        // Rounds half away from zero on the first dropped digit, carrying through nines: 9.995 at
        // 2 decimals gives units "999", the dropped '5' carries it to "1000", and the result is
        // whole "10", fraction "00".
        if (digits[k] >= '5') {
          std::size_t i = units.size();
          while (i > 0 && units[i - 1] == '9') units[--i] = '0';
          if (i == 0)
            units.insert(units.begin(), '1');
          else
            ++units[i - 1];
        }
      }
    }
  }
  // Left padding keeps at least one digit for the whole part: units "1" at 2 decimals becomes
  // "001", so whole is "0" and fraction is "01".
  if (units.size() <= size) units.insert(0, size - units.size() + 1, '0');
  r.whole = units.substr(0, units.size() - size);
  r.fraction = units.substr(units.size() - size);
  // The sign comes from v and is dropped when every digit is zero, so -0.001 at 2 decimals is a
  // plain zero.
  r.negative = v < 0 && !r.IsZero();
  return r;
}

bool RoundToUnits(double v, int decimals, long long& units) {
  if (!std::isfinite(v)) return false;
  const RoundedNumber r = RoundDecimal(v, decimals);
  const std::string digits = r.whole + r.fraction;
  long long n = 0;
  const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // Fails when the digits exceed long long (from_chars reports out of range); leading zeros such
  // as "001" parse as 1.
  if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return false;
  units = r.negative ? -n : n;
  return true;
}

namespace {

// One section of a number pattern.
struct Layout {
  std::string prefix, suffix;
  bool digits = false;  // has digit places at all
  int intZeros = 0, decZeros = 0, decHashes = 0;
  bool grouping = false;
  int Decimals() const { return decZeros + decHashes; }
};

bool IsDigitPlace(char c) { return c == '0' || c == '#'; }

// Literal text before the first digit place goes to prefix, the digit run fills the counters, and
// everything after it goes to suffix. Quoted text is copied without its quotes, and an unclosed
// quote runs to the end. A '#' before the point is accepted but not counted.
Layout ParseSection(std::string_view sec) {
  Layout l;
  enum { Before, Digits, After } state = Before;
  bool point = false;
  for (std::size_t i = 0; i < sec.size(); ++i) {
    const char c = sec[i];
    const char next = i + 1 < sec.size() ? sec[i + 1] : '\0';
    if (state == Digits) {
      if (c == '0') {
        (point ? l.decZeros : l.intZeros)++;
        continue;
      }
      if (c == '#') {
        if (point) l.decHashes++;
        continue;
      }
      if (c == '.' && !point) {
        point = true;
        continue;
      }
      // A comma or blank groups only before the point and only when a digit place or another
      // separator follows; otherwise it ends the digit run and becomes suffix text.
      if ((c == ',' || c == ' ') && !point && (IsDigitPlace(next) || next == ',' || next == ' ')) {
        l.grouping = true;
        continue;
      }
      // Any other character ends the digit run for good and falls through to the literal code
      // below as suffix text.
      state = After;
    } else if (state == Before && (IsDigitPlace(c) || (c == '.' && IsDigitPlace(next)))) {
      state = Digits;
      l.digits = true;
      // Steps back so the same character is read again in the Digits state.
      --i;
      continue;
    }
    std::string& lit = state == Before ? l.prefix : l.suffix;
    if (c == '"' || c == '\'') {
      const std::size_t close = sec.find(c, i + 1);
      const std::size_t end = close == std::string_view::npos ? sec.size() : close;
      lit.append(sec.substr(i + 1, end - i - 1));
      i = end;
    } else {
      lit += c;
    }
  }
  return l;
}

std::string Apply(const Layout& l, const RoundedNumber& r, bool sign) {
  if (!l.digits) return l.prefix + l.suffix;
  // A whole part of "0" is dropped when the pattern has no '0' before the point, so "#.##" shows
  // 0.5 as ".5".
  std::string whole = r.whole == "0" && l.intZeros == 0 ? std::string() : r.whole;
  if (whole.size() < static_cast<std::size_t>(l.intZeros)) whole.insert(0, l.intZeros - whole.size(), '0');
  // A blank goes before each digit whose count of digits still to come is a multiple of three:
  // "1234567" becomes "1 234 567".
  if (l.grouping && whole.size() > 3) {
    std::string g;
    const std::size_t n = whole.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0 && (n - i) % 3 == 0) g += ' ';
      g += whole[i];
    }
    whole = std::move(g);
  }
  std::string fraction = r.fraction;
  // Trailing zeros are cut only from the '#' places: "0.0#" shows 1.5 (fraction "50") as "1.5" and
  // 1.25 as "1.25".
  while (fraction.size() > static_cast<std::size_t>(l.decZeros) && fraction.back() == '0')
    fraction.pop_back();
  std::string out = l.prefix;
  if (sign) out += '-';
  out += whole;
  if (!fraction.empty()) out += "." + fraction;
  return out + l.suffix;
}

}  // namespace

std::string FormatNumber(std::string_view pattern, double v) {
  if (pattern.empty() || !std::isfinite(v)) return NumberText(v);
  std::vector<std::string_view> sections;
  {
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      const char c = pattern[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == ';') {
        sections.push_back(pattern.substr(start, i - start));
        start = i + 1;
      }
    }
    sections.push_back(pattern.substr(start));
  }
  const Layout positive = ParseSection(sections[0]);
  // An empty negative or zero section counts as absent, and the positive one serves instead.
  const bool hasNegative = sections.size() > 1 && !sections[1].empty();
  const bool hasZero = sections.size() > 2 && !sections[2].empty();
  // The negative section is picked by the sign of v before rounding, and that section's own place
  // count then drives the rounding.
  const Layout chosen = v < 0 && hasNegative ? ParseSection(sections[1]) : positive;
  const RoundedNumber r = RoundDecimal(v, chosen.Decimals());
  if (r.IsZero()) {
    // A value that rounds to zero is drawn again from 0, unsigned, with the decimals of the
    // section that shows it.
    if (hasZero) {
      const Layout zero = ParseSection(sections[2]);
      return Apply(zero, RoundDecimal(0, zero.Decimals()), false);
    }
    return Apply(positive, RoundDecimal(0, positive.Decimals()), false);
  }
  // A negative section carries its own sign marks, so no '-' is added: -1.5 in "0.00;(0.00)" shows
  // as "(1.50)".
  if (r.negative && hasNegative) return Apply(chosen, r, false);
  return Apply(chosen, r, r.negative);
}

}  // namespace tilorm
