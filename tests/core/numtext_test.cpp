// Number text: decimal rounding of the shortest text of a double, the
// pattern's places and the sections.
#include "core/numtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tilorm;

TEST(NumberText, PatternsRoundingAndSections) {
  // The double just below 1.005, whose shortest text is not 1.005.
  const double below = std::nextafter(1.005, 0.0);
  struct Case {
    const char* pattern;
    double value;
    const char* text;
  } cases[] = {
      // Halves of the shortest text round away from zero, in every pattern.
      {"0.00", 1.005, "1.01"},
      {"0.00", 1.015, "1.02"},
      {"0.00", 10.075, "10.08"},
      {"# ##0.00", 1.005, "1.01"},
      {"# ##0.00", 10.075, "10.08"},
      {"#,##0.00", 1.015, "1.02"},
      {"0.00", below, "1.00"},
      {"0.00", -1.005, "-1.01"},
      {"0.00", -7.125, "-7.13"},
      {"0.00", 2.675, "2.68"},
      {"0.00", 123456789012.345, "123456789012.35"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0", 0.49, "0"},
      {"0.0", 0.05, "0.1"},
      {"0.00", 0.005, "0.01"},
      {"0.00", 1e-20, "0.00"},
      // Carries through nines.
      {"0.00", 9.995, "10.00"},
      {"# ##0.00", 999999.995, "1 000 000.00"},
      // The sign follows the rounded value.
      {"0.00", -0.004, "0.00"},
      {"0.00", -0.005, "-0.01"},
      {"0.00;(0.00)", -3, "(3.00)"},
      {"0.00;(0.00)", -0.004, "0.00"},
      {"0.00;;ноль", -2.5, "-2.50"},
      // The zero section, also for what rounds to zero.
      {"0.00;-0.00;ноль", 0, "ноль"},
      {"0.00;-0.00;ноль", 0.004, "ноль"},
      {"0.00;-0.00;ноль", -0.004, "ноль"},
      {"0.00;-0.00;ноль", -2.5, "-2.50"},
      {"0.00;-0.00;ноль", 0.005, "0.01"},
      {"0.00;-0.00;\"нет\"", 0, "нет"},
      // Places, grouping and literal text.
      {"0.00", 1234.5, "1234.50"},
      {"#,##0.00", 1234567.891, "1 234 567.89"},
      {"# ##0.00", -2500.5, "-2 500.50"},
      {"#,##0", 999.5, "1 000"},
      {"# ##0", 999, "999"},
      {"0000000", 1234, "0001234"},
      {"#.##", 0.5, ".5"},
      {"0.###", 1.25, "1.25"},
      {"0.###", 1, "1"},
      {"0.000", 3.5, "3.500"},
      {"0.00 р.", 12, "12.00 р."},
      {"'№' 0", 5, "№ 5"},
      {"0.00", 0, "0.00"},
      // No pattern: the plain form.
      {"", 2500.5, "2500.5"},
      {"", 1.0 / 3, "0.333333333333333"},
      {"", -0.0, "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatNumber(c.pattern, c.value), c.text) << c.pattern << " " << c.value;
}

TEST(NumberText, RoundToUnits) {
  struct Case {
    double value;
    int decimals;
    long long units;
  } cases[] = {
      {1.005, 2, 101}, {-1.005, 2, -101}, {6000, 2, 600000},          {0.125, 2, 13}, {2.675, 2, 268},
      {-0.004, 2, 0},  {1.2345, 3, 1235}, {999999.995, 2, 100000000}, {0.5, 0, 1},    {-0.5, 0, -1},
  };
  for (const Case& c : cases) {
    long long u = -12345;
    ASSERT_TRUE(RoundToUnits(c.value, c.decimals, u)) << c.value;
    EXPECT_EQ(u, c.units) << c.value << " to " << c.decimals;
  }
  long long u = 0;
  EXPECT_FALSE(RoundToUnits(1e300, 2, u));
  EXPECT_FALSE(RoundToUnits(std::numeric_limits<double>::quiet_NaN(), 2, u));
  EXPECT_FALSE(RoundToUnits(std::numeric_limits<double>::infinity(), 2, u));
}
