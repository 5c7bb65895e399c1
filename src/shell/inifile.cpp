#include "shell/inifile.h"

#include "core/errors.h"
#include "core/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace tilorm {
namespace {

bool IsSectionLine(std::string_view t) {
  t = Trim(t);
  return t.size() >= 2 && t.front() == '[';
}

// The name of a "[name]" line; a line without the closing bracket names what
// follows the opening one, as the platform reads it.
std::string_view SectionName(std::string_view t) {
  t = Trim(t);
  t.remove_prefix(1);
  auto close = t.find(']');
  if (close != std::string_view::npos) t = t.substr(0, close);
  return Trim(t);
}

bool IsComment(std::string_view t) {
  t = Trim(t);
  return t.empty() || t.front() == ';';
}

// The key of a "key=value" line, or nothing when the line has no "=".
bool LineKey(std::string_view t, std::string_view& key) {
  auto eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(t.substr(0, eq));
  return true;
}

std::string NoLineBreaks(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string FileError(const char* what, const std::string& path, int err) {
  return Format("%s '%s': %s", what, path.c_str(), OSError(err).what());
}

std::string ReadWholeFile(const std::string& path, bool& exists) {
  exists = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    throw Exception(FileError("Не удалось прочитать файл настроек", path, errno));
  }
  exists = true;
  std::string data;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw Exception(FileError("Не удалось прочитать файл настроек", path, err));
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  bool exists = false;
  std::string bytes = ReadWholeFile(path_, exists);
  std::string text = Cp1251ToUtf8(bytes);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find_first_of("\r\n", i);
    if (j == std::string::npos) {
      lines_.push_back({text.substr(i)});
      break;
    }
    lines_.push_back({text.substr(i, j - i)});
    i = j + 1;
    if (text[j] == '\r' && i < text.size() && text[i] == '\n') ++i;
  }
}

std::size_t IniFile::FindSection(std::string_view section) const {
  std::string_view want = Trim(section);
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (IsSectionLine(lines_[i].text) && SameText(SectionName(lines_[i].text), want)) return i;
  return std::string::npos;
}

std::size_t IniFile::SectionEnd(std::size_t header) const {
  std::size_t i = header + 1;
  while (i < lines_.size() && !IsSectionLine(lines_[i].text)) ++i;
  return i;
}

bool IniFile::HasSection(std::string_view section) const {
  return FindSection(section) != std::string::npos;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> out;
  std::size_t h = FindSection(section);
  if (h == std::string::npos) return out;
  std::size_t end = SectionEnd(h);
  for (std::size_t i = h + 1; i < end; ++i)
    if (!IsComment(lines_[i].text)) out.push_back(std::string(TrimLeft(lines_[i].text)));
  return out;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  std::size_t h = FindSection(section);
  if (h != std::string::npos) {
    std::string_view want = Trim(key);
    std::size_t end = SectionEnd(h);
    for (std::size_t i = h + 1; i < end; ++i) {
      std::string_view t = lines_[i].text, k;
      if (IsComment(t) || !LineKey(t, k) || !SameText(k, want)) continue;
      return std::string(Trim(t.substr(t.find('=') + 1)));
    }
  }
  return std::string(def);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::string sec = NoLineBreaks(Trim(section));
  std::string k = NoLineBreaks(Trim(key));
  std::string line = k + "=" + NoLineBreaks(value);
  std::size_t h = FindSection(sec);
  if (h == std::string::npos) {
    // A new section goes to the end of the file, after a blank line.
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back({""});
    lines_.push_back({"[" + sec + "]"});
    lines_.push_back({line});
    return;
  }
  std::size_t end = SectionEnd(h);
  for (std::size_t i = h + 1; i < end; ++i) {
    std::string_view t = lines_[i].text, lk;
    if (!IsComment(t) && LineKey(t, lk) && SameText(lk, k)) {
      lines_[i].text = line;
      return;
    }
  }
  // Appended after the section's last non-blank line, so the blank line that
  // separates it from the next section stays where it is.
  std::size_t at = end;
  while (at > h + 1 && Trim(lines_[at - 1].text).empty()) --at;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{line});
}

void IniFile::Save() const {
  std::string bytes;
  for (const auto& l : lines_) {
    bytes += Utf8ToCp1251(l.text);
    bytes += "\r\n";
  }
  // Replace the file a link points to, not the link.
  std::string target = path_;
  char real[PATH_MAX];
  if (::realpath(path_.c_str(), real)) target = real;
  std::string tmp = target + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw Exception(FileError("Не удалось записать файл настроек", path_, errno));
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw Exception(FileError("Не удалось записать файл настроек", path_, err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw Exception(FileError("Не удалось записать файл настроек", path_, err));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw Exception(FileError("Не удалось записать файл настроек", path_, err));
  }
}

std::string IniReadString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view def) {
  return IniFile(path).ReadString(section, key, def);
}

void IniWriteString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value) {
  IniFile f(path);
  f.WriteString(section, key, value);
  f.Save();
}

std::string EscapeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r' || c == '\n') {
      out += "\\n";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnescapeLineBreaks(std::string_view text) {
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
