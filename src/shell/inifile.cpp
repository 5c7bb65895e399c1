/*
 * Reads and writes INI settings files stored in cp1251, while callers pass and get UTF-8. The
 * constructor keeps the whole file in text_ and splits it into line records (offset, length and
 * count of blank lines before), then Index builds sorted hash indexes of sections and keys;
 * lookups hash the upper-cased name and confirm the match with a full comparison. Changes only
 * append to text_: a changed value is appended and its record repointed, new keys are appended and
 * listed under their section, cleared lines are marked dropped. Save writes the records back in
 * file order with CRLF and the same blank-line spacing. Update holds an exclusive lock on the file
 * a save replaces for the whole read, change and save.
 */
#include "shell/inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <tuple>

#include "core/errors.h"
#include "core/text.h"
#include "storage/fileio.h"

namespace tilorm {
namespace {

// Needs a leading '[' and at least two characters after trimming; "[" alone is treated as an
// ordinary line.
bool IsSectionLine(std::string_view t) {
  t = Trim(t);
  return t.size() >= 2 && t.front() == '[';
}

// The name of a "[name]" line; a line without the closing bracket names what
// follows the opening one, as the platform reads it.
std::string_view SectionName(std::string_view t) {
  // Drops the '[' that IsSectionLine checked for; "[ Main ]" and "[Main" both name "Main".
  t = Trim(t);
  t.remove_prefix(1);
  auto close = t.find(']');
  if (close != std::string_view::npos) t = t.substr(0, close);
  return Trim(t);
}

bool IsComment(std::string_view t) {
  t = Trim(t);
  // Blank lines and lines starting with ';' after leading spaces are comments: written back as
  // they were but never indexed as keys.
  return t.empty() || t.front() == ';';
}

// The key of a "key=value" line, or nothing when the line has no "=".
bool LineKey(std::string_view t, std::string_view& key) {
  // The key ends at the first '=', so "a=b=c" has key "a" and value "b=c".
  auto eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(t.substr(0, eq));
  return true;
}

std::string NoLineBreaks(std::string_view s) {
  // Keeps a written section, key or value on one line of the file: "a\r\nb" becomes "a  b".
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string FileError(const char* what, const std::string& path, int err) {
  return Format("%s '%s': %s", what, path.c_str(), OSError(err).what());
}

constexpr const char* kReadError = "Не удалось прочитать файл настроек";
constexpr const char* kWriteError = "Не удалось записать файл настроек";

[[noreturn]] void ThrowNotAFile(const char* what, const std::string& path) {
  throw Exception(Format("%s '%s': не является файлом", what, path.c_str()));
}

// A FIFO or a device in the settings file's place would block the open (or
// worse): the kind of file is checked first, and the open cannot block.
std::string ReadWholeFile(const std::string& path) {
  struct stat st {};
  // stat comes before open so a FIFO or device is refused without opening it; a missing file or
  // folder reads as an empty settings file.
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    throw Exception(FileError(kReadError, path, errno));
  }
  if (!S_ISREG(st.st_mode)) ThrowNotAFile(kReadError, path);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    throw Exception(FileError(kReadError, path, errno));
  }
  // The type is checked again through the descriptor, since the path may name another file between
  // stat and open.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    ThrowNotAFile(kReadError, path);
  }
  std::string data;
  // st_size only sizes the buffer; the loop reads until end of file and retries reads interrupted
  // by a signal.
  data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw Exception(FileError(kReadError, path, err));
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Line offsets and lengths are 32-bit and AddLine appends to the same text, so the file is
  // capped at half that range to leave room for lines added later.
  if (data.size() > UINT32_MAX / 2) throw Exception(FileError(kReadError, path, EFBIG));
  return data;
}

// Hashes the upper-cased, trimmed name, so names SameName treats as equal always hash equal;
// different names can still collide, which is why lookups compare again with SameName.
std::uint64_t HashOf(std::string_view cp1251Name) {
  std::uint64_t h = 1469598103934665603ULL;
  for (char c : AnsiUpperCase(Trim(cp1251Name))) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return h;
}

bool SameName(std::string_view a, std::string_view b) {
  return AnsiUpperCase(Trim(a)) == AnsiUpperCase(Trim(b));
}

std::string FolderOf(const std::string& path) {
  // "/etc/app.ini" gives "/etc", "/app.ini" gives "/", and a bare name gives ".".
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void ThrowPlantedLink(const std::string& path) {
  throw Exception(
      Format("%s '%s': это символическая ссылка, которую мог оставить другой пользователь; "
             "замените её обычным файлом",
             kWriteError, path.c_str()));
}

// The file a save replaces: the path itself, or the target of the
// package's own link (made by root in a folder only root may write).
std::string SaveTarget(const std::string& path) {
  struct stat lst {};
  // A path that does not exist yet is saved as itself; an existing entry that is no link must be a
  // regular file.
  if (::lstat(path.c_str(), &lst) != 0) return path;
  if (!S_ISLNK(lst.st_mode)) {
    if (!S_ISREG(lst.st_mode)) ThrowNotAFile(kWriteError, path);
    return path;
  }
  const std::string dir = FolderOf(path);
  struct stat dst {};
  // A link is followed only when root owns it and its folder is owned by root and not writable by
  // group or others; any other link fails the save with a message asking for a plain file.
  const bool trusted = lst.st_uid == 0 && ::stat(dir.c_str(), &dst) == 0 && dst.st_uid == 0 &&
                       (dst.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  if (!trusted) ThrowPlantedLink(path);
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  if (n <= 0) throw Exception(FileError(kWriteError, path, errno));
  std::string target(buf, static_cast<std::size_t>(n));
  // A relative target is resolved against the link's folder; a target that is itself a link is
  // refused, so only one level is followed, and a missing target is returned as it is.
  if (target.front() != '/') target = dir + "/" + target;
  if (::lstat(target.c_str(), &lst) == 0) {
    if (S_ISLNK(lst.st_mode)) ThrowPlantedLink(target);
    if (!S_ISREG(lst.st_mode)) ThrowNotAFile(kWriteError, path);
  }
  return target;
}

constexpr int kLockWaitMs = 10000;

// Holds the settings file under its exclusive share lock (creating it
// empty when it is missing); waits with growing pauses while another
// process holds it.
std::unique_ptr<fileio::File> LockForUpdate(const std::string& target) {
  fileio::FileSystem& fs = fileio::Files();
  try {
    // CreateNew makes the file and holds it at once; EEXIST falls through to opening the existing
    // file, any other system error ends the save.
    return fs.CreateNew(target);
  } catch (const fileio::EFileInUse&) {
    // Made just now, and another process locked it first: wait for it.
  } catch (const EOSError& e) {
    if (e.Error() != EEXIST) throw Exception(Format("%s '%s': %s", kWriteError, target.c_str(), e.what()));
  }
  // Pauses double from 5 ms to at most 250 ms (5, 10, 20, 40, 80, 160, then 250 each); the wait
  // gives up once the pauses add up to 10000 ms or more.
  int waited = 0, pause = 5;
  for (;;) {
    try {
      return fs.Open(target, fileio::Access::ReadOnly, fileio::Share::Exclusive);
    } catch (const fileio::EFileInUse&) {
      if (waited >= kLockWaitMs)
        throw Exception(Format("%s '%s': файл занят другой программой", kWriteError, target.c_str()));
    } catch (const std::exception& e) {
      throw Exception(Format("%s '%s': %s", kWriteError, target.c_str(), e.what()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    waited += pause;
    pause = std::min(pause * 2, 250);
  }
}

}  // namespace

// The lock is taken before reading and held until after Save, so one Update's read, change and
// save do not interleave with another Update of the same file; it is taken on the save target so a
// link and its target share one lock.
void IniFile::Update(const std::string& path, const std::function<void(IniFile&)>& change) {
  auto held = LockForUpdate(SaveTarget(path));
  IniFile ini(path);
  change(ini);
  ini.Save();
}

namespace {}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  // The whole file is kept; line records point into it by offset and length.
  text_ = ReadWholeFile(path_);
  const std::size_t size = text_.size();
  std::uint32_t empty = 0;
  std::size_t i = 0;
  while (i < size) {
    std::size_t j = text_.find_first_of("\r\n", i);
    if (j == std::string::npos) j = size;
    // Exactly empty lines get no record: they are counted into the next line's emptyBefore, or
    // into emptyAtEnd_ after the last line. "a\r\n\r\nb" gives records "a" with 0 before and "b"
    // with 1 before.
    if (j == i) {
      ++empty;
    } else {
      lines_.push_back(
          {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j - i), empty, false, false});
      empty = 0;
    }
    if (j == size) break;
    i = j + 1;
    // \r\n counts as one break; a lone \r or \n also ends a line.
    if (text_[j] == '\r' && i < size && text_[i] == '\n') ++i;
  }
  emptyAtEnd_ = empty;
  Index();
}

void IniFile::Index() {
  sections_.clear();
  keyIndex_.clear();
  // Lines before the first section header are kept for saving but never indexed, so no key there
  // can be read or written.
  for (std::uint32_t i = 0; i < lines_.size(); ++i) {
    std::string_view t = Text(lines_[i]), k;
    if (IsSectionLine(t)) {
      // A section runs from its header to the next header, the last one to the last line.
      if (!sections_.empty()) sections_.back().end = i;
      sections_.push_back({i, i + 1, {}});
    } else if (!sections_.empty() && !IsComment(t) && LineKey(t, k)) {
      keyIndex_.push_back({HashOf(k), static_cast<std::uint32_t>(sections_.size() - 1), i});
    }
  }
  if (!sections_.empty()) sections_.back().end = static_cast<std::uint32_t>(lines_.size());
  sectionIndex_.clear();
  sectionIndex_.reserve(sections_.size());
  for (std::uint32_t s = 0; s < sections_.size(); ++s)
    sectionIndex_.emplace_back(HashOf(SectionName(Text(lines_[sections_[s].header]))), s);
  // Sorted by hash, then section number, so among sections with the same name the first in the
  // file is found.
  std::sort(sectionIndex_.begin(), sectionIndex_.end());
  // Keys sort by section, hash, then line, so FindKey's lower_bound lands on the earliest line
  // with that key in its section.
  std::sort(keyIndex_.begin(), keyIndex_.end(), [](const KeyRef& a, const KeyRef& b) {
    return std::tie(a.section, a.hash, a.line) < std::tie(b.section, b.hash, b.line);
  });
}

long IniFile::FindSection(std::string_view name) const {
  const std::uint64_t h = HashOf(name);
  // Starts at the first entry with this hash and confirms each candidate by its full name.
  auto it = std::lower_bound(sectionIndex_.begin(), sectionIndex_.end(),
                             std::pair<std::uint64_t, std::uint32_t>(h, 0));
  for (; it != sectionIndex_.end() && it->first == h; ++it)
    if (SameName(SectionName(Text(lines_[sections_[it->second].header])), name)) return it->second;
  return -1;
}

long IniFile::FindKey(std::uint32_t section, std::string_view key) const {
  const std::uint64_t h = HashOf(key);
  auto matches = [&](const KeyRef& r) {
    std::string_view t = Text(lines_[r.line]), k;
    // Dropped lines never match, so a key removed by ClearSection is written as a new line rather
    // than revived.
    return r.section == section && !lines_[r.line].dropped && LineKey(t, k) && SameName(k, key);
  };
  auto it = std::lower_bound(
      keyIndex_.begin(), keyIndex_.end(), KeyRef{h, section, 0}, [](const KeyRef& a, const KeyRef& b) {
        return std::tie(a.section, a.hash, a.line) < std::tie(b.section, b.hash, b.line);
      });
  for (; it != keyIndex_.end() && it->section == section && it->hash == h; ++it)
    if (matches(*it)) return it->line;
  // Keys added since Index exist only in addedKeys_, keyed by hash xor section; matches filters
  // out entries that only share that combined value.
  for (auto [a, b] = addedKeys_.equal_range(h ^ section); a != b; ++a)
    if (matches(a->second)) return a->second.line;
  return -1;
}

template <class F>
void IniFile::ForEachLine(const Section& s, F&& f) const {
  // The section's original lines first, then the lines added since loading, skipping dropped ones:
  // the order Save writes them in.
  for (std::uint32_t i = s.header + 1; i < s.end; ++i)
    if (!lines_[i].dropped) f(lines_[i]);
  for (std::uint32_t i : s.added)
    if (!lines_[i].dropped) f(lines_[i]);
}

std::uint32_t IniFile::AddLine(std::string_view cp1251) {
  // Offsets are 32-bit; text that would pass that limit throws ERangeError instead of wrapping.
  if (text_.size() + cp1251.size() > UINT32_MAX) throw ERangeError();
  Line l{static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(cp1251.size()), 0, false,
         false};
  text_.append(cp1251);
  lines_.push_back(l);
  return static_cast<std::uint32_t>(lines_.size() - 1);
}

// Names are converted to cp1251 before lookup because the file's text stays in cp1251.
bool IniFile::HasSection(std::string_view section) const { return FindSection(Utf8ToCp1251(section)) >= 0; }

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> out;
  long s = FindSection(Utf8ToCp1251(section));
  if (s < 0) return out;
  ForEachLine(sections_[s], [&](const Line& l) {
    // Every non-comment line is returned, key=value pairs and lines without '=' alike, trimmed on
    // the left only.
    if (!IsComment(Text(l))) out.push_back(Cp1251ToUtf8(TrimLeft(Text(l))));
  });
  return out;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  long s = FindSection(Utf8ToCp1251(section));
  if (s >= 0) {
    long line = FindKey(static_cast<std::uint32_t>(s), Utf8ToCp1251(key));
    if (line >= 0) {
      std::string_view t = Text(lines_[line]);
      // The value is everything after the first '=', trimmed at both ends.
      return Cp1251ToUtf8(Trim(t.substr(t.find('=') + 1)));
    }
  }
  return std::string(def);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // Section and key are trimmed but the value is not, so its spaces are written as given even
  // though ReadString trims them when reading.
  const std::string sec = Utf8ToCp1251(NoLineBreaks(Trim(section)));
  const std::string k = Utf8ToCp1251(NoLineBreaks(Trim(key)));
  const std::string line = k + "=" + Utf8ToCp1251(NoLineBreaks(value));
  long s = FindSection(sec);
  if (s < 0) {
    // A new section goes to the end of the file, after a blank line.
    const bool separate = emptyAtEnd_ == 0 && !lines_.empty();
    const std::uint32_t h = AddLine("[" + sec + "]");
    lines_[h].emptyBefore = emptyAtEnd_ + (separate ? 1 : 0);
    emptyAtEnd_ = 0;
    // end is header+1, so Save writes this section's added lines straight after its header.
    sections_.push_back({h, h + 1, {}});
    s = static_cast<long>(sections_.size() - 1);
    auto entry = std::pair<std::uint64_t, std::uint32_t>(HashOf(sec), static_cast<std::uint32_t>(s));
    // Inserted at its sorted place so FindSection keeps working without another Index.
    sectionIndex_.insert(std::upper_bound(sectionIndex_.begin(), sectionIndex_.end(), entry), entry);
  }
  const long at = FindKey(static_cast<std::uint32_t>(s), k);
  if (at >= 0) {
    // The new text is appended and the old record repointed to it, keeping the line's place and
    // its blank lines; the temporary record is removed again and the old text stays unused in
    // text_.
    const std::uint32_t fresh = AddLine(line);
    lines_[at].start = lines_[fresh].start;
    lines_[at].length = lines_[fresh].length;
    lines_.pop_back();
    return;
  }
  // Added after the section's last line, so the blank lines that separate
  // it from the next section stay where they are.
  const std::uint32_t fresh = AddLine(line);
  lines_[fresh].added = true;
  sections_[s].added.push_back(fresh);
  const KeyRef ref{HashOf(k), static_cast<std::uint32_t>(s), fresh};
  addedKeys_.emplace(ref.hash ^ ref.section, ref);
}

void IniFile::ClearSection(std::string_view section) {
  long s = FindSection(Utf8ToCp1251(section));
  if (s < 0) return;
  Section& sec = sections_[s];
  // The header stays, and Save still writes the dropped lines' blank lines; added lines are
  // dropped and forgotten, and their addedKeys_ entries no longer match.
  for (std::uint32_t i = sec.header + 1; i < sec.end; ++i) lines_[i].dropped = true;
  for (std::uint32_t i : sec.added) lines_[i].dropped = true;
  sec.added.clear();
}

void IniFile::Save() const {
  // Writes to the same file that Update's lock covers.
  const std::string target = SaveTarget(path_);
  try {
    fileio::Replacement file(target);
    fileio::File& f = file.Out();
    std::uint64_t at = 0;
    std::string out;
    auto flush = [&](bool all) {
      // Output is written in pieces of at least 1 MiB and the rest on the final flush, so the
      // buffer stays bounded for large files.
      if (out.size() >= (1u << 20) || (all && !out.empty())) {
        f.WriteAt(at, out.data(), out.size());
        at += out.size();
        out.clear();
      }
    };
    auto empties = [&](std::uint32_t n) {
      for (; n > 0; --n) {
        // Every line ends with \r\n on saving, whatever breaks the file had before.
        out += "\r\n";
        flush(false);
      }
    };
    auto put = [&](const Line& l) {
      empties(l.emptyBefore);
      out.append(Text(l));
      out += "\r\n";
      flush(false);
    };
    // Lines in file order; lines added to a section follow its last line.
    std::vector<int> endsAt(lines_.size(), -1);
    for (std::size_t sec = 0; sec < sections_.size(); ++sec)
      endsAt[sections_[sec].end - 1] = static_cast<int>(sec);
    for (std::uint32_t i = 0; i < lines_.size(); ++i) {
      const Line& l = lines_[i];
      if (l.added) continue;
      // A dropped line still writes the blank lines that preceded it, keeping the spacing between
      // the lines that remain.
      if (l.dropped)
        empties(l.emptyBefore);
      else
        put(l);
      if (endsAt[i] >= 0)
        for (std::uint32_t a : sections_[endsAt[i]].added)
          if (!lines_[a].dropped) put(lines_[a]);
    }
    empties(emptyAtEnd_);
    flush(true);
    // Commit comes only after every line was written; any failure on the way is rethrown with the
    // settings path.
    file.Commit();
  } catch (const std::exception& e) {
    throw Exception(Format("%s '%s': %s", kWriteError, path_.c_str(), e.what()));
  }
}

std::string IniReadString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view def) {
  // Each call reads the whole file again.
  return IniFile(path).ReadString(section, key, def);
}

void IniWriteString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value) {
  // A single write also goes through Update and its lock.
  IniFile::Update(path, [&](IniFile& f) { f.WriteString(section, key, value); });
}

namespace {
constexpr std::string_view kMultiLineMark = "\\~";
}  // namespace

// Only text with a line break, or text already starting with the mark, is escaped: "a\r\nb"
// becomes "\~a\nb" with a literal backslash and n, while "c:\x" without breaks stays as it is.
std::string EscapeLineBreaks(std::string_view text) {
  const bool plain =
      text.find_first_of("\r\n") == std::string_view::npos && text.substr(0, 2) != kMultiLineMark;
  if (plain) return std::string(text);
  std::string out(kMultiLineMark);
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r' || c == '\n') {
      out += "\\n";
      // \r\n, a lone \r and a lone \n each become one \n escape.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnescapeLineBreaks(std::string_view text) {
  if (text.substr(0, 2) != kMultiLineMark) return std::string(text);
  text.remove_prefix(2);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      if (text[i + 1] == 'n') {
        out += "\r\n";
        ++i;
        continue;
      }
      if (text[i + 1] == '\\') {
        out += '\\';
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace tilorm
