/*
 * Keeps the fixed table of the four register kinds and answers lookups into it by kind, register
 * code, extension or file name, each a linear scan of that table. It also derives safety-copy and
 * import-target names from a path, all through ExtensionStart, so a dot inside a directory name is
 * never taken for an extension.
 */
#include "registers/kinds.h"

#include <array>

#include "core/errors.h"
#include "core/text.h"
#include "storage/fileio.h"

namespace tilorm {
namespace {

constexpr std::array<KindInfo, 4> kKinds = {{
    {RegisterKind::Coupon1, ".001", 1, 1, "TFrmT1", "Реестр талонов №1", 0},
    {RegisterKind::Coupon2, ".002", 2, 2, "TFrmT2", "Реестр талонов №2", kMaxChildren},
    {RegisterKind::Coupon31, ".031", 31, 3, "TFrmT3", "Реестр талонов №3-1", kMaxChildren},
    {RegisterKind::Coupon32, ".032", 32, 3, "TFrmT3", "Реестр талонов №3-2", kMaxChildren},
}};

// Extension start: the last "." after the last "/".
std::size_t ExtensionStart(std::string_view name) {
  // A dot that comes before the last slash belongs to a directory: "a.b/jan" has its dot at 1 and
  // its slash at 3, so the full length comes back and the extension is empty.
  std::size_t dot = name.rfind('.');
  std::size_t slash = name.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return name.size();
  return dot;
}

}  // namespace

std::span<const KindInfo> RegisterKinds() { return kKinds; }

const KindInfo& InfoOf(RegisterKind kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return k;
  // A kind missing from the table gets coupon 1's entry instead of failing.
  return kKinds[0];
}

std::string FileExtension(std::string_view fileName) {
  return std::string(fileName.substr(ExtensionStart(fileName)));
}

int RegisterCode(std::string_view fileName) {
  std::string ext = FileExtension(fileName);
  // Fewer than three characters (".0" or "") leave no third character to read; for ".032" the
  // substring from index 2 is "32", which gives 32.
  if (ext.size() < 3) return 0;
  long long v = 0;
  if (!ParseInt64(std::string_view(ext).substr(2, 2), v)) return 0;
  return static_cast<int>(v);
}

const KindInfo* FindKindByExtension(std::string_view extension) {
  const bool dotted = !extension.empty() && extension[0] == '.';
  std::string ext;  // appended, not "." + ...: GCC 12 -Wrestrict at -O3
  ext.reserve(extension.size() + 1);
  // A dot is added only when missing, so "001" and ".001" both become ".001" before the scan; an
  // empty extension becomes "." and matches no kind.
  if (!dotted) ext = '.';
  ext.append(extension);
  for (const auto& k : kKinds)
    if (SameText(k.extension, ext)) return &k;
  return nullptr;
}

const KindInfo* FindKindByCode(int code) {
  for (const auto& k : kKinds)
    if (k.code == code) return &k;
  return nullptr;
}

const KindInfo* FindKindOfFile(std::string_view fileName) {
  std::string ext = FileExtension(fileName);
  return ext.empty() ? nullptr : FindKindByExtension(ext);
}

std::optional<std::string> RegisterTitle(int code) {
  if (code == 0) return std::string(kUnknownRegisterTitle);
  if (const KindInfo* k = FindKindByCode(code)) return std::string(k->title);
  return std::nullopt;
}

std::string SafetyCopyName(std::string_view path) {
  std::size_t start = ExtensionStart(path);
  std::string ext(path.substr(start));
  // Without an extension, start is the path's length, so "jan" gives "jan.$$" with no digits.
  std::string digits = ext.size() > 1 ? ext.substr(1, 3) : std::string();
  return std::string(path.substr(0, start)) + ".$$" + digits;
}

std::string ImportTargetName(std::string_view xmlPath, int code) {
  return std::string(xmlPath.substr(0, ExtensionStart(xmlPath))) + (code < 10 ? ".00" : ".0") +
         std::to_string(code);
}

std::string ImportSafetyCopyName(std::string_view path, int code) {
  return std::string(path.substr(0, ExtensionStart(path))) + ".$" + std::to_string(code);
}

void KeepSafetyCopy(const std::string& path, const std::string& copy) {
  // An identity of {0, 0} is taken as a register that is not there, so no copy is made.
  if (fileio::Files().IdentityOf(path) == std::pair<std::uint64_t, std::uint64_t>{0, 0}) return;
  try {
    fileio::CopyFileOver(path, copy);
  } catch (const std::exception& e) {
    std::string reason = e.what();
    while (!reason.empty() && reason.back() == '.') reason.pop_back();
    throw Exception(Format("Не удалось сохранить копию реестра \"%s\" в \"%s\": %s. Реестр не заменён",
                           path.c_str(), copy.c_str(), reason.c_str()));
  }
}

bool DocumentFitsFrame(int code, int frameId) { return code == frameId || (frameId == 3 && code > 30); }

}  // namespace tilorm
