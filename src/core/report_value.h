// A value as a report template sees it: nothing, a number, a text or a date
// (a day number). Widget-free, so the printing rules can answer in it.
#pragma once
#include <string>
#include <utility>

namespace tilorm {

struct TReportValue {
  enum class Kind { Null, Number, Text, Date };
  Kind kind = Kind::Null;
  double number = 0;  // Number, and the day number of a Date
  std::string text;   // Text

  static TReportValue Null() { return {}; }
  static TReportValue Num(double v) { return {Kind::Number, v, {}}; }
  static TReportValue Str(std::string s) { return {Kind::Text, 0, std::move(s)}; }
  static TReportValue Date(int day) { return {Kind::Date, static_cast<double>(day), {}}; }

  bool IsNull() const { return kind == Kind::Null; }
};

}  // namespace tilorm
