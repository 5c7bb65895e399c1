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
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tilorm {

class IniFile {
 public:
  // Reads the file; a missing file gives an empty one. Unreadable existing
  // files, and anything but a regular file, throw.
  explicit IniFile(std::string path);

  const std::string& Path() const { return path_; }

  // The "key=value" lines of a section in file order, as they stand (blank
  // lines and ";" comments left out). Empty when the section is missing.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // The value of a key (blanks around it removed), or `def` when it is missing.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def = {}) const;
  bool HasSection(std::string_view section) const;

  // Sets a key in memory; Save writes the file. A value cannot hold a line
  // break (it would end the line): CR and LF are written as blanks, so callers
  // that keep multi-line texts encode them first (EscapeLineBreaks).
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Drops every line of the section but its "[section]" line, so that the
  // keys written next are all it holds.
  void ClearSection(std::string_view section);
  // Writes the whole file (through a temporary file renamed over the old one,
  // so a failed write never leaves half a settings file). Throws on failure.
  // A symbolic link in the file's place is followed only when root made it
  // in a folder no one else may write (the package's own link), and only
  // once; any other link is refused, for another user could have placed it.
  void Save() const;

  // Reads the file, lets `change` alter it and saves it, holding a lock on
  // the file throughout, so that workstations saving at once each keep
  // their keys. A lock held elsewhere is waited for, up to 10 seconds.
  static void Update(const std::string& path, const std::function<void(IniFile&)>& change);

 private:
  // Lines are kept as ranges of `text_`, the file's own CP1251 bytes (lines
  // written since are appended to it), so that untouched lines are saved
  // byte for byte. Empty lines are only counted, which keeps a file of
  // blank lines small in memory.
  struct Line {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::uint32_t emptyBefore = 0;  // empty lines just before this one
    bool dropped = false;           // by ClearSection
    bool added = false;             // written after its section's last line
  };
  struct Section {
    std::uint32_t header = 0;          // the "[section]" line
    std::uint32_t end = 0;             // one past its last line
    std::vector<std::uint32_t> added;  // lines written since, after its last one
  };
  // A key line of a section, by the hash of its key in capitals.
  struct KeyRef {
    std::uint64_t hash;
    std::uint32_t section;
    std::uint32_t line;
  };

  std::string_view Text(const Line& l) const { return std::string_view(text_).substr(l.start, l.length); }
  std::uint32_t AddLine(std::string_view cp1251);
  void Index();
  // The first section of that name, or -1.
  long FindSection(std::string_view cp1251Name) const;
  // The line of the key in that section, or -1.
  long FindKey(std::uint32_t section, std::string_view cp1251Key) const;
  template <class F>
  void ForEachLine(const Section& s, F&& f) const;

  std::string path_;
  std::string text_;
  std::vector<Line> lines_;
  std::uint32_t emptyAtEnd_ = 0;
  std::vector<Section> sections_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> sectionIndex_;  // sorted (hash, section)
  std::vector<KeyRef> keyIndex_;                                       // sorted (section, hash, line)
  std::unordered_multimap<std::uint64_t, KeyRef> addedKeys_;           // written since, by hash ^ section
};

// Reads one key, as the platform's single-key read does.
std::string IniReadString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view def = {});
// Writes one key into the file at once.
void IniWriteString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value);

// Values in a one-line format. A value without line breaks is stored as it
// stands, so hand-written values (Windows paths with "\n" or "\t" in them
// included) read and save byte for byte. A value with a line break (or one
// that itself starts with the mark) is stored as the mark "\~" followed by
// the value with every line break (CRLF, LF or CR) written "\n" and every
// backslash "\\". Reading undoes that only behind the mark.
std::string EscapeLineBreaks(std::string_view text);
std::string UnescapeLineBreaks(std::string_view text);

}  // namespace tilorm
