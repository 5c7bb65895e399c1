// The payable sum in words on the invoice.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/errors.h"
#include "printing/utils.h"

using namespace tilorm;

// Amounts are rounded to kopecks before wording, so 0.999 becomes a whole ruble and 5998.995 a
// whole 5999, and zero kopecks are left out of the text. The endings follow the number: 1 and 21
// take рубль, 2 to 4 take рубля, and 5 to 20 take рублей. тысяча takes the feminine одна and две.
TEST(AmountInWords, Table) {
  struct {
    double amount;
    const char* text;
  } cases[] = {
      {0, "Ноль рублей"},
      {0.5, "Ноль рублей 50 копеек"},
      // The words are those of the amount in kopecks, as the figures print it.
      {0.999, "Один рубль"},
      {1.005, "Один рубль 01 копейка"},
      {10.075, "Десять рублей 08 копеек"},
      {5998.995, "Пять тысяч девятьсот девяносто девять рублей"},
      {0.01, "Ноль рублей 01 копейка"},
      {0.11, "Ноль рублей 11 копеек"},
      {0.21, "Ноль рублей 21 копейка"},
      {0.05, "Ноль рублей 05 копеек"},
      {1, "Один рубль"},
      {1.999, "Два рубля"},
      {2.01, "Два рубля 01 копейка"},
      {5, "Пять рублей"},
      {10, "Десять рублей"},
      {11, "Одиннадцать рублей"},
      {14, "Четырнадцать рублей"},
      {21.22, "Двадцать один рубль 22 копейки"},
      {100, "Сто рублей"},
      {111, "Сто одиннадцать рублей"},
      {1000, "Одна тысяча рублей"},
      {1001.5, "Одна тысяча один рубль 50 копеек"},
      {2000, "Две тысячи рублей"},
      {2010, "Две тысячи десять рублей"},
      {3000.5, "Три тысячи рублей 50 копеек"},
      {5000, "Пять тысяч рублей"},
      {11000, "Одиннадцать тысяч рублей"},
      {12000, "Двенадцать тысяч рублей"},
      {21000, "Двадцать одна тысяча рублей"},
      {42000, "Сорок две тысячи рублей"},
      {110000, "Сто десять тысяч рублей"},
      {1000000, "Один миллион рублей"},
      {1000001, "Один миллион один рубль"},
      {2000000, "Два миллиона рублей"},
      {12000000, "Двенадцать миллионов рублей"},
      {1234567.89, "Один миллион двести тридцать четыре тысячи пятьсот шестьдесят семь рублей 89 копеек"},
      {1000000000, "Один миллиард рублей"},
      {2000000000, "Два миллиарда рублей"},
      {5000001000, "Пять миллиардов одна тысяча рублей"},
      {999999999999.99,
       "Девятьсот девяносто девять миллиардов девятьсот девяносто девять миллионов девятьсот девяносто "
       "девять тысяч девятьсот девяносто девять рублей 99 копеек"},
      // Negative sums are written as such, not as "Ноль рублей".
      {-5.25, "Минус пять рублей 25 копеек"},
      {-1000, "Минус одна тысяча рублей"},
      {-0.5, "Минус ноль рублей 50 копеек"},
      {-0.001, "Ноль рублей"},
  };
  for (const auto& c : cases) EXPECT_EQ(AmountInWords(c.amount), c.text) << c.amount;
}

TEST(AmountInWords, FromKopecks) {
  // These are whole kopecks, so nothing is rounded: 599899 is 5998 rubles 99 kopecks, while the
  // double 5998.995 above rounds up to 5999.
  const std::pair<long long, const char*> cases[] = {
      {0, "Ноль рублей"},
      {1, "Ноль рублей 01 копейка"},
      {100, "Один рубль"},
      {599899, "Пять тысяч девятьсот девяносто восемь рублей 99 копеек"},
      {-525, "Минус пять рублей 25 копеек"},
      {99999999999999,
       "Девятьсот девяносто девять миллиардов девятьсот девяносто девять миллионов "
       "девятьсот девяносто девять тысяч девятьсот девяносто девять рублей 99 копеек"},
  };
  for (const auto& [kopecks, text] : cases) EXPECT_EQ(KopecksInWords(kopecks), text) << kopecks;
  // 100000000000000 kopecks is 10^12 rubles, one kopeck past the largest accepted value,
  // 99999999999999.
  EXPECT_THROW(KopecksInWords(100000000000000), EConvertError);
  EXPECT_THROW(KopecksInWords(-100000000000000), EConvertError);
}

TEST(AmountInWords, NeverTwoBlanksInARow) {
  // x grows by about 1.37 each step from 0 up to 3 million, covering many group lengths. Each
  // value is also tried negated, floored, and floored times 1000, which gives empty kopeck and
  // units groups.
  for (double x = 0; x < 3e6; x = x * 1.37 + 0.73) {
    for (double v : {x, -x, std::floor(x), std::floor(x) * 1000}) {
      std::string t = AmountInWords(v);
      EXPECT_EQ(t.find("  "), std::string::npos) << v << ": " << t;
      ASSERT_FALSE(t.empty());
      EXPECT_NE(t.front(), ' ');
      EXPECT_NE(t.back(), ' ');
    }
  }
}

TEST(AmountInWords, AmountsThatDoNotFitAreRefused) {
  // 999999999999.996 rounds up to 10^12 rubles and is refused like the others; infinity and NaN
  // are refused too.
  for (double v : {1e12, 1e12 + 1, -1e12, 999999999999.996, 1e300, std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()})
    EXPECT_THROW(AmountInWords(v), EConvertError) << v;
  // The message shows the amount with two decimals and the largest sum accepted.
  try {
    AmountInWords(1e12);
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(),
                 "Сумма 1000000000000.00 слишком велика для записи прописью (не более 999999999999.99)");
  }
}

TEST(AmountInWords, Helpers) {
  // PadLeft never truncates: a longer string comes back whole.
  EXPECT_EQ(PadLeft("1.50", 15, '0'), "000000000001.50");
  EXPECT_EQ(PadLeft("12345", 3, '0'), "12345");
  EXPECT_EQ(PadLeft("ab", 4, ' '), "  ab");

  EXPECT_EQ(GroupWord(4, 1, 2), "тысяч");
  // The second argument selects the group: 2 gives the triple with тысяча in the matching form,
  // and 1 gives it with рублей. A zero triple in group 1 still yields the currency word.
  EXPECT_EQ(TripleWords("002", 2), "две тысячи");
  EXPECT_EQ(TripleWords("113", 1), "сто тринадцать рублей");
  EXPECT_EQ(TripleWords("000", 1), "рублей");
  EXPECT_THROW(TripleWords("1x1", 1), ERangeError);
  EXPECT_THROW(TripleWords("001", 5), ERangeError);

  EXPECT_EQ(KopeckText("12"), "12 копеек");
  EXPECT_EQ(KopeckText("23"), "23 копейки");
  // KopeckText expects exactly two digits, so "5" is refused rather than read as 05.
  EXPECT_THROW(KopeckText("5"), ERangeError);
}
