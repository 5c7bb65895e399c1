// The settings file: a CP1251 text file in the usual INI layout ("[section]"
// lines, then "key=value" lines), read and written with the semantics of the
// platform's private-profile functions:
//  - section and key names match without regard to case (Russian and Latin);
//  - writing a key replaces its line or appends it to the end of its section;
//    the section, and the file, are created by the first write;
//  - keys that are not written are left as they are, byte for byte;
//  - a missing file or section reads as empty.
// Lines are written with CRLF; LF and CR alone are accepted on reading. Texts
// are UTF-8 in memory and CP1251 on disk.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tilorm {

class IniFile {
 public:
  // Reads the file; a missing file gives an empty one. Unreadable existing
  // files throw.
  explicit IniFile(std::string path);

  const std::string& Path() const { return path_; }

  // The "key=value" lines of a section in file order, as they stand (blank
  // lines and ";" comments left out). Empty when the section is missing.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // The value of a key (blanks around it removed), or `def` when it is missing.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def = {}) const;
  bool HasSection(std::string_view section) const;

  // Sets a key in memory; Save writes the file. A value cannot hold a line
  // break (it would end the line): CR and LF are written as blanks, so callers
  // that keep multi-line texts escape them first (EscapeLineBreaks).
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Writes the whole file (through a temporary file renamed over the old one,
  // so a failed write never leaves half a settings file). Throws on failure.
  void Save() const;

 private:
  struct Line {
    std::string text;  // UTF-8, without the line end
  };
  // Index of the "[section]" line, or npos.
  std::size_t FindSection(std::string_view section) const;
  // One past the last line of the section that starts at `header`.
  std::size_t SectionEnd(std::size_t header) const;

  std::string path_;
  std::vector<Line> lines_;
};

// Reads one key, as the platform's single-key read does.
std::string IniReadString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view def = {});
// Writes one key into the file at once.
void IniWriteString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value);

// Multi-line values in a one-line format: every line break (CRLF, LF or CR)
// is stored as the two characters "\n" and a backslash as "\\". Reading turns
// "\n" into CRLF and "\\" into one backslash; any other backslash stays as it
// is, so hand-written values with single backslashes read unchanged.
std::string EscapeLineBreaks(std::string_view text);
std::string UnescapeLineBreaks(std::string_view text);

}  // namespace tilorm
