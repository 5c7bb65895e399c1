/*
 * Keeps an optional fixed moment in a function-local static. Now returns that moment when it is
 * set; otherwise it reads the local wall-clock time and turns it into a day number plus the
 * fraction of the day. Date takes the whole days of Now.
 */
#include "core/clock.h"

#include <cmath>
#include <ctime>
#include <optional>

namespace tilorm::clock {
namespace {
std::optional<TDateTime>& Fixed() {
  static std::optional<TDateTime> fixed;
  return fixed;
}
}  // namespace

TDateTime Now() {
  if (Fixed()) return *Fixed();
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::time_t t = ts.tv_sec;
  std::tm lt{};
  localtime_r(&t, &lt);
  int day = EncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
  // Seconds since midnight, nanoseconds included; for example, 06:00:00 adds 21600 / 86400 = 0.25
  // of a day.
  double secs = lt.tm_hour * 3600.0 + lt.tm_min * 60.0 + lt.tm_sec + ts.tv_nsec / 1e9;
  return day + secs / 86400.0;
}

int Date() { return static_cast<int>(std::floor(Now())); }

void SetFixed(TDateTime moment) { Fixed() = moment; }
void Reset() { Fixed().reset(); }
bool IsFixed() { return Fixed().has_value(); }

}  // namespace tilorm::clock
