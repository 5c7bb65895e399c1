// Dates are day numbers from 30 December 1899 (day 0); a date below 1 is
// empty. Date-times are days plus the fraction of the day.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tilorm {

using TDateTime = double;

struct Ymd {
  int year = 0, month = 0, day = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool IsValidYmd(int year, int month, int day);
// Day number of a calendar date; the date must be valid.
int EncodeDate(int year, int month, int day);
Ymd DecodeDate(int dayNumber);
// Day number of a date-time (the whole days, toward minus infinity).
int DayOf(TDateTime dt);
int YearOf(int dayNumber);
inline bool IsEmptyDate(int dayNumber) { return dayNumber < 1; }

// Date-time text after a pattern of d, dd, m, mm, yy, yyyy, h, hh, n, nn, s,
// ss and literal text (plain or quoted); "mm" right after an hour is the
// minutes. An empty date (below 1, no time) gives "". Every date shown,
// whether by a field, the grid, a report or tilorm-cli, is written here.
std::string FormatDateTimePattern(std::string_view pattern, TDateTime v);
// dd.mm.yyyy. An empty date gives an empty text.
std::string FormatDMY(int dayNumber);
// Strict dd.mm.yyyy (one or two digits for day and month, four for the
// year; "." or "/" between them). Returns nothing for anything else.
std::optional<int> ParseDMY(std::string_view text);
// The message shown when a typed text is not a date: "'%s' не дата."
std::string NotADateMessage(std::string_view text);
// yyyymmdd (DBF form) and yyyy.mm.dd (submission documents).
std::string FormatYMDCompact(int dayNumber);
std::optional<int> ParseYMDCompact(std::string_view text);
std::string FormatYMDDots(int dayNumber);
std::optional<int> ParseYMDDots(std::string_view text);

// Adds months; a day past the end of the target month becomes its last day
// (31.01 + 1 month = 28.02 or 29.02).
int IncMonth(int dayNumber, int months);

// Julian day number <-> day number (1 January 4713 BC is JDN 0).
long long DayNumberToJulian(int dayNumber);
int JulianToDayNumber(long long jdn);

}  // namespace tilorm
