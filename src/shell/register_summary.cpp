#include "shell/register_summary.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>

#include "core/dates.h"
#include "core/numtext.h"
#include "registers/coupon_table.h"
#include "registers/kinds.h"

namespace tilorm {
namespace {

double LocalDateTime(std::time_t t) {
  std::tm tm{};
  if (!localtime_r(&t, &tm) || !IsValidYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)) return 0;
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
         (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

}  // namespace

TRegisterSummary ReadRegisterSummary(const std::string& path) {
  TRegisterSummary s;
  if (const KindInfo* k = FindKindOfFile(path)) s.kind = k->title;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    s.error = errno == ENOENT ? "файл не найден" : std::strerror(errno);
    return s;
  }
  s.changed = LocalDateTime(st.st_mtime);
  try {
    TReadOnlyRegister reg(path);
    TField& sum = reg.table.FieldByName("SUM");
    ControlsHeld held(reg.table);
    for (reg.table.First(); !reg.table.Eof(); reg.table.Next()) {
      long long k = 0;
      if (ToKopecks(sum.AsFloat(), k)) s.kopecks += k;
      ++s.coupons;
    }
  } catch (const std::exception& e) {
    s.error = e.what();
    s.coupons = 0;
    s.kopecks = 0;
  }
  return s;
}

}  // namespace tilorm
