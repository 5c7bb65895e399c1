/*
 * Writes a sum of money in Russian, with the roubles in words and the kopecks as two digits.
 * KopecksInWords pads the amount to fourteen digits and hands each non-zero three-digit rouble
 * group to TripleWords. TripleWords builds the group from the word tables and ends it with the
 * form GroupWord picks. KopeckText then adds the kopecks. AmountInWords first turns a double into
 * kopecks.
 */
#include "printing/utils.h"

#include <cmath>

#include "core/errors.h"
#include "core/numtext.h"
#include "core/text.h"

namespace tilorm {

namespace {

const char* const kUnits[10] = {"",     "один",  "два",  "три",    "четыре",
                                "пять", "шесть", "семь", "восемь", "девять"};
const char* const kTeens[10] = {"",           "одиннадцать", "двенадцать", "тринадцать",   "четырнадцать",
                                "пятнадцать", "шестнадцать", "семнадцать", "восемнадцать", "девятнадцать"};
const char* const kTens[10] = {"",          "десять",     "двадцать",  "тридцать",    "сорок",
                               "пятьдесят", "шестьдесят", "семьдесят", "восемьдесят", "девяносто"};
const char* const kHundreds[10] = {"",        "сто",      "двести",  "триста",    "четыреста",
                                   "пятьсот", "шестьсот", "семьсот", "восемьсот", "девятьсот"};

// Indexed by group, from 1 (roubles) to 4 (billions), which CheckGroup enforces: the singular
// follows 1, the paucal follows 2 to 4, and the plural follows anything else.
const char* const kSingular[5] = {"", "рубль", "тысяча", "миллион", "миллиард"};
const char* const kPaucal[5] = {"", "рубля", "тысячи", "миллиона", "миллиарда"};
const char* const kPlural[5] = {"", "рублей", "тысяч", "миллионов", "миллиардов"};

// Exactly one blank between two pieces; an empty piece adds none.
std::string Join(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string s(a);
  s += ' ';
  s += b;
  return s;
}

int Digit(char c) {
  if (c < '0' || c > '9') throw ERangeError();
  return c - '0';
}

void CheckGroup(int group) {
  if (group < 1 || group > 4) throw ERangeError();
}

// The text with its first character passed through map.
std::string MapFirst(std::string_view text, char32_t (*map)(char32_t)) {
  // Cyrillic letters take several bytes in UTF-8, so the whole first code point is decoded, mapped
  // and encoded again.
  if (text.empty()) return {};
  std::size_t i = 0;
  char32_t first = DecodeUtf8(text, i);
  std::string s;
  AppendUtf8(s, map(first));
  s.append(text.substr(i));
  return s;
}

}  // namespace

std::string PadLeft(std::string_view text, std::size_t length, char fill) {
  // Counts characters, not bytes; a text that is already that long comes back unchanged.
  std::size_t n = CharCount(text);
  std::string s;
  if (n < length) s.assign(length - n, fill);
  s.append(text);
  return s;
}

std::string GroupWord(int units, int tens, int group) {
  CheckGroup(group);
  // A tens digit of 1 always takes the plural: 11 рублей, but 21 рубль and 23 рубля.
  if (tens != 1 && units == 1) return kSingular[group];
  if (tens != 1 && units >= 2 && units <= 4) return kPaucal[group];
  return kPlural[group];
}

std::string TripleWords(std::string_view triple, int group) {
  CheckGroup(group);
  if (triple.size() != 3) throw ERangeError();
  int h = Digit(triple[0]), t = Digit(triple[1]), u = Digit(triple[2]);
  std::string text;
  if (u != 0) {
    text = kUnits[u];
    // Thousand is feminine, so in group 2 only, the units 1 and 2 become одна and две.
    if (group == 2 && u == 1) text = "одна";
    if (group == 2 && u == 2) text = "две";
  }
  if (t != 0) {
    // For 11 to 19 the teen word replaces the units word; 10 has u 0 and gets kTens[1].
    if (t == 1 && u != 0)
      text = kTeens[u];
    else
      text = Join(kTens[t], text);
  }
  if (h != 0) text = Join(kHundreds[h], text);
  return Join(text, GroupWord(u, t, group));
}

std::string KopeckText(std::string_view k) {
  if (k.size() != 2) throw ERangeError();
  int kt = Digit(k[0]), ku = Digit(k[1]);
  std::string s(k);
  if (kt == 0 && ku == 0) return {};
  if (kt == 1) return s + " копеек";
  if (ku == 1) return s + " копейка";
  if (ku >= 2 && ku <= 4) return s + " копейки";
  return s + " копеек";
}

std::string KopecksInWords(long long kopecks) {
  constexpr long long kLimit = 100000000000000LL;  // 10^12 roubles
  if (kopecks <= -kLimit || kopecks >= kLimit)
    throw EConvertError("Сумма " + FormatNumber("0.00", Roubles(kopecks)) +
                        " слишком велика для записи прописью (не более 999999999999.99)");
  // The words of the absolute value start with a capital, which MapFirst lowers after Минус.
  if (kopecks < 0) return "Минус " + MapFirst(KopecksInWords(-kopecks), LowerChar);

  // Twelve digits of roubles and two of kopecks.
  const std::string t = PadLeft(std::to_string(kopecks), 14, '0');
  std::string_view all(t);
  std::string_view roubles = all.substr(0, 12);
  std::string_view kopeckDigits = all.substr(12, 2);

  std::string r;
  // Below one rouble every rouble triple is 000, so the loop would give an empty result; the zero
  // wording is written instead.
  if (kopecks < 100) {
    r = "Ноль рублей";
  } else {
    for (int g = 1; g <= 4; ++g) {
      std::string_view triple = roubles.substr(static_cast<std::size_t>(12 - 3 * g), 3);
      // An all-zero rouble triple still needs its word, while zero thousands or millions add
      // nothing. For 200050 kopecks the rouble digits are 000000002000. Group 1 yields рублей and
      // group 2 puts две тысячи in front. The kopecks 50 then end it as Две тысячи рублей 50
      // копеек.
      if (triple != "000")
        r = Join(TripleWords(triple, g), r);
      else if (g == 1)
        r = "рублей";
    }
    r = MapFirst(r, UpperChar);
  }
  return std::string(Trim(Join(r, KopeckText(kopeckDigits))));
}

std::string AmountInWords(double x) {
  if (!std::isfinite(x)) throw EConvertError("Сумма прописью: значение не является числом");
  long long kopecks = 0;
  if (!ToKopecks(x, kopecks))
    throw EConvertError("Сумма " + NumberText(x) +
                        " слишком велика для записи прописью (не более 999999999999.99)");
  return KopecksInWords(kopecks);
}

}  // namespace tilorm
