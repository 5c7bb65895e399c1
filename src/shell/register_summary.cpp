/*
 * Builds the start page's register summaries and keeps them between runs. ReadRegisterSummary
 * takes the file's size and nanosecond change time from stat, then counts and sums every coupon.
 * StillHolds compares a kept summary with a fresh stat, so a summary is read again only when the
 * file changed. FormatKeptSummaries and ParseKeptSummaries turn summaries into tab-separated lines
 * and back; their field order must match.
 */
#include "shell/register_summary.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <exception>

#include "core/dates.h"
#include "core/numtext.h"
#include "registers/coupon_table.h"
#include "registers/kinds.h"

namespace tilorm {
namespace {

// Gives the encoded local date plus the elapsed fraction of the day; 12:00:00 adds 43200/86400 =
// 0.5. Returns 0 when the time cannot be converted.
double LocalDateTime(std::time_t t) {
  std::tm tm{};
  if (!localtime_r(&t, &tm) || !IsValidYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)) return 0;
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
         (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

long long ChangeNs(const struct stat& st) {
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

}  // namespace

TRegisterSummary ReadRegisterSummary(const std::string& path) {
  TRegisterSummary s;
  // The kind is found before stat, so a missing file still shows its kind.
  if (const KindInfo* k = FindKindOfFile(path)) s.kind = k->title;
  struct stat st {};
  // On failure size stays -1, which StillHolds and FormatKeptSummaries both refuse.
  if (::stat(path.c_str(), &st) != 0) {
    s.error = errno == ENOENT ? "файл не найден" : std::strerror(errno);
    return s;
  }
  s.changed = LocalDateTime(st.st_mtime);
  s.size = static_cast<long long>(st.st_size);
  s.changeNs = ChangeNs(st);
  try {
    TReadOnlyRegister reg(path);
    TField& sum = reg.table.FieldByName("SUM");
    ControlsHeld held(reg.table);
    for (reg.table.First(); !reg.table.Eof(); reg.table.Next()) {
      long long k = 0;
      // A coupon whose amount ToKopecks rejects is still counted but adds nothing to the sum.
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

bool StillHolds(const std::string& path, const TRegisterSummary& kept) {
  if (!kept.error.empty() || kept.size < 0) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Both must match; a same-size rewrite is caught only by the nanosecond change time.
  return static_cast<long long>(st.st_size) == kept.size && ChangeNs(st) == kept.changeNs;
}

namespace {

// Fields of a line, parted by tabs; paths and titles never hold one.
constexpr char kTab = '\t';

// Splits at every tab, so "a\t\tb" gives three fields, the middle one empty.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto at = line.find(kTab);
    out.push_back(line.substr(0, at));
    if (at == std::string_view::npos) return out;
    line.remove_prefix(at + 1);
  }
}

template <class T>
bool Number(std::string_view text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must parse: "12x" and "" both fail.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::vector<std::pair<std::string, TRegisterSummary>> ParseKeptSummaries(const std::string& text) {
  std::vector<std::pair<std::string, TRegisterSummary>> out;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto eol = rest.find('\n');
    const std::string_view line = rest.substr(0, eol);
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
    const auto f = Fields(line);
    // Fields are path, size, change ns, coupons, kopecks, change ms and kind.
    if (f.size() != 7 || f[0].empty()) continue;
    TRegisterSummary s;
    long long changedMs = 0;
    if (!Number(f[1], s.size) || !Number(f[2], s.changeNs) || !Number(f[3], s.coupons) ||
        !Number(f[4], s.kopecks) || !Number(f[5], changedMs) || s.size < 0 || s.coupons < 0)
      continue;
    s.changed = changedMs / 86400000.0;
    s.kind = std::string(f[6]);
    out.emplace_back(std::string(f[0]), std::move(s));
  }
  return out;
}

std::string FormatKeptSummaries(const std::vector<std::pair<std::string, TRegisterSummary>>& kept) {
  std::string out;
  for (const auto& [path, s] : kept) {
    // Only what a read found is kept; a line break or tab would break the line.
    if (!s.error.empty() || s.size < 0 || path.find_first_of("\t\r\n") != std::string::npos ||
        s.kind.find_first_of("\t\r\n") != std::string::npos)
      continue;
    // Stores the change time as whole milliseconds: 0.5 day becomes 43200000, and parsing divides
    // it back.
    const long long changedMs = static_cast<long long>(s.changed * 86400000.0 + 0.5);
    out += path + kTab + std::to_string(s.size) + kTab + std::to_string(s.changeNs) + kTab +
           std::to_string(s.coupons) + kTab + std::to_string(s.kopecks) + kTab + std::to_string(changedMs) +
           kTab + s.kind + '\n';
  }
  return out;
}

}  // namespace tilorm
