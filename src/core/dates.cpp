/*
 * Converts between calendar dates and day numbers counted from 30.12.1899, using a days-from-1970
 * algorithm shifted by a fixed offset, and formats and parses the text forms the program uses:
 * free patterns, dd.mm.yyyy, yyyymmdd and yyyy.mm.dd. The common cases are formatted by writing
 * digits by hand; values outside the usual range fall back to Format. The parsers are strict: each
 * returns nothing on bad text and checks the calendar date before encoding it.
 */
#include "core/dates.h"

#include <cmath>

#include "core/text.h"

namespace tilorm {
namespace {

// What "%0*d" writes, without printf: the dates of every row shown are
// formatted through here.
std::string Padded(int v, int width) {
  // Negative values take the printf path. The hand loop handles 0 and up, and the width is a
  // minimum: Padded(7, 2) gives "07", while Padded(123, 2) gives "123".
  if (v < 0) return Format("%0*d", width, v);
  char buf[16];
  char* const end = buf + sizeof buf;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (end - p < width) *--p = '0';
  return std::string(p, end);
}

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Moves the start of the year to March so that 29 February falls last. era is a 400-year cycle
  // of 146097 days and doy counts from 1 March; 1970-01-01 gives 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil; for example, 0 gives 1970-01-01. Years run from March, so months 1 and
// 2 belong to the next year, hence y + (m <= 2).
Ymd CivilFromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp + (mp < 10 ? 3 : -9);
  return Ymd{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// 30.12.1899 as days from 1970-01-01.
constexpr long long kEpochOffset = -25569;

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Assumes digits only; every caller checks AllDigits first and passes at most four digits, so the
// result cannot overflow.
int ToInt(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

}  // namespace

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return m == 2 && IsLeapYear(y) ? 29 : d[m - 1];
}

bool IsValidYmd(int y, int m, int d) {
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

// For example, EncodeDate(1899, 12, 30) is 0 and EncodeDate(1970, 1, 1) is 25569.
int EncodeDate(int y, int m, int d) {
  return static_cast<int>(DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) -
                          kEpochOffset);
}

Ymd DecodeDate(int dayNumber) { return CivilFromDays(static_cast<long long>(dayNumber) + kEpochOffset); }

int DayOf(TDateTime dt) { return static_cast<int>(std::floor(dt)); }

int YearOf(int dayNumber) { return DecodeDate(dayNumber).year; }

std::string FormatDateTimePattern(std::string_view pattern, TDateTime v) {
  // A value of exactly 0 gives an empty text, and so does a whole day below 1 with no time part. A
  // value below 1 that has a time fraction is still formatted.
  if (v < 1 && v > -1 && v == 0) return std::string();
  int day = DayOf(v);
  if (day < 1 && (v - day) == 0) return std::string();
  Ymd d = DecodeDate(day);
  // The time part is rounded to milliseconds and clamped, so rounding up near midnight gives
  // 23:59:59 rather than 24:00:00.
  long long ms = std::llround((v - day) * 86400000.0);
  if (ms >= 86400000) ms = 86399999;
  int hh = static_cast<int>(ms / 3600000), nn = static_cast<int>(ms / 60000 % 60),
      ss = static_cast<int>(ms / 1000 % 60);
  std::string out;
  // Counts how many letters from i on equal c with case ignored; OR-ing with 0x20 lowercases ASCII
  // letters.
  auto run = [&](std::size_t i, char c) {
    std::size_t j = i;
    while (j < pattern.size() && (pattern[j] | 0x20) == c) ++j;
    return j - i;
  };
  bool lastWasHour = false;
  for (std::size_t i = 0; i < pattern.size();) {
    char c = static_cast<char>(pattern[i] | 0x20);
    // Quoted text is copied without its quotes; a quote that is never closed takes the rest of the
    // pattern.
    if (pattern[i] == '"' || pattern[i] == '\'') {
      std::size_t j = pattern.find(pattern[i], i + 1);
      if (j == std::string::npos) j = pattern.size();
      out.append(pattern.substr(i + 1, j - i - 1));
      i = j + 1;
      continue;
    }
    std::size_t n = (c >= 'a' && c <= 'z') ? run(i, c) : 0;
    if (c == 'd' && n) {
      out += n >= 2 ? Padded(d.day, 2) : std::to_string(d.day);
      lastWasHour = false;
    } else if (c == 'm' && n) {
      // "mm" right after an hour means minutes.
      int val = lastWasHour ? nn : d.month;
      out += n >= 2 ? Padded(val, 2) : std::to_string(val);
      lastWasHour = false;
    } else if (c == 'y' && n) {
      // One or two y's give the last two digits of the year; three or more give four digits. For
      // example, 2024 gives "24" or "2024".
      out += n <= 2 ? Padded(d.year % 100, 2) : Padded(d.year, 4);
    } else if (c == 'h' && n) {
      out += n >= 2 ? Padded(hh, 2) : std::to_string(hh);
      lastWasHour = true;
    } else if (c == 'n' && n) {
      out += n >= 2 ? Padded(nn, 2) : std::to_string(nn);
      lastWasHour = false;
    } else if (c == 's' && n) {
      out += n >= 2 ? Padded(ss, 2) : std::to_string(ss);
      lastWasHour = false;
    } else {
      // Any other character, including a letter with no meaning here, is copied as it is and the
      // walk moves on by one.
      out += pattern[i];
      n = 1;
    }
    i += n;
  }
  return out;
}

std::string FormatDMY(int dayNumber) { return FormatDateTimePattern("dd.mm.yyyy", dayNumber); }

std::optional<int> ParseDMY(std::string_view text) {
  std::string_view s = Trim(text);
  // Either '.' or '/' separates the parts, so "5.3.2024" and "5/3/2024" both give 5 March 2024.
  std::size_t p1 = s.find_first_of("./");
  if (p1 == std::string_view::npos) return std::nullopt;
  std::size_t p2 = s.find_first_of("./", p1 + 1);
  if (p2 == std::string_view::npos) return std::nullopt;
  std::string_view d = s.substr(0, p1), m = s.substr(p1 + 1, p2 - p1 - 1), y = s.substr(p2 + 1);
  if (!AllDigits(d) || !AllDigits(m) || !AllDigits(y)) return std::nullopt;
  if (d.size() > 2 || m.size() > 2 || y.size() != 4) return std::nullopt;
  int dd = ToInt(d), mm = ToInt(m), yy = ToInt(y);
  if (!IsValidYmd(yy, mm, dd)) return std::nullopt;
  return EncodeDate(yy, mm, dd);
}

std::string NotADateMessage(std::string_view text) {
  // Appended piece by piece: GCC 12 at -O3 takes "'" + std::string(...) for
  // an overlapping copy (-Wrestrict).
  std::string m;
  m.reserve(text.size() + 16);
  m.append("'").append(text).append("' не дата.");
  return m;
}

std::string FormatYMDCompact(int dayNumber) {
  Ymd v = DecodeDate(dayNumber);
  // Dates outside years 0..9999 take the printf path; the hand path below assumes four year digits
  // and two each for month and day.
  if (v.year < 0 || v.year > 9999 || v.month < 0 || v.month > 99 || v.day < 0 || v.day > 99)
    return Format("%04d%02d%02d", v.year, v.month, v.day);
  // Digit by digit: every date column of every record written goes through here.
  const char b[8] = {static_cast<char>('0' + v.year / 1000),    static_cast<char>('0' + v.year / 100 % 10),
                     static_cast<char>('0' + v.year / 10 % 10), static_cast<char>('0' + v.year % 10),
                     static_cast<char>('0' + v.month / 10),     static_cast<char>('0' + v.month % 10),
                     static_cast<char>('0' + v.day / 10),       static_cast<char>('0' + v.day % 10)};
  return std::string(b, sizeof b);
}

std::optional<int> ParseYMDCompact(std::string_view s) {
  if (s.size() != 8 || !AllDigits(s)) return std::nullopt;
  int y = ToInt(s.substr(0, 4)), m = ToInt(s.substr(4, 2)), d = ToInt(s.substr(6, 2));
  if (!IsValidYmd(y, m, d)) return std::nullopt;
  return EncodeDate(y, m, d);
}

std::string FormatYMDDots(int dayNumber) {
  // An empty date gives an empty text here, whereas FormatYMDCompact formats day 0 as 18991230.
  if (IsEmptyDate(dayNumber)) return {};
  Ymd v = DecodeDate(dayNumber);
  if (v.year < 0 || v.year > 9999) return Format("%04d.%02d.%02d", v.year, v.month, v.day);
  // Every date of a document goes through here: digits by hand, not printf.
  std::string out = "0000.00.00";
  // Writes digits right to left ending at end and stops when value reaches 0, so the template's
  // zeros pad the rest; for example, month 3 puts '3' at index 6, giving "03".
  auto put = [&](std::size_t end, int value) {
    for (std::size_t i = end; value > 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
  };
  put(3, v.year);
  put(6, v.month);
  put(9, v.day);
  return out;
}

std::optional<int> ParseYMDDots(std::string_view text) {
  std::string_view s = Trim(text);
  if (s.size() != 10 || s[4] != '.' || s[7] != '.') return std::nullopt;
  std::string_view y = s.substr(0, 4), m = s.substr(5, 2), d = s.substr(8, 2);
  if (!AllDigits(y) || !AllDigits(m) || !AllDigits(d)) return std::nullopt;
  int yy = ToInt(y), mm = ToInt(m), dd = ToInt(d);
  if (!IsValidYmd(yy, mm, dd)) return std::nullopt;
  return EncodeDate(yy, mm, dd);
}

// Counts months from year 0, adds the offset and splits the total back into year and month. The m
// < 1 branch corrects the remainder of a negative total: for example, total -1 gives y 0 and m 0,
// which becomes December of year -1. The day is then clamped, so 31.01.2024 + 1 gives 29.02.2024.
int IncMonth(int dayNumber, int months) {
  Ymd v = DecodeDate(dayNumber);
  long long total = static_cast<long long>(v.year) * 12 + (v.month - 1) + months;
  int y = static_cast<int>(total / 12);
  int m = static_cast<int>(total % 12) + 1;
  if (m < 1) {
    m += 12;
    --y;
  }
  int d = v.day;
  int dim = DaysInMonth(y, m);
  if (d > dim) d = dim;
  return EncodeDate(y, m, d);
}

// JDN of 30.12.1899 is 2415019.
long long DayNumberToJulian(int dayNumber) { return static_cast<long long>(dayNumber) + 2415019; }
// Inverse of DayNumberToJulian: JDN 2415019 is day 0.
int JulianToDayNumber(long long jdn) { return static_cast<int>(jdn - 2415019); }

}  // namespace tilorm
