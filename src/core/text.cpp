/*
 * Converts text between UTF-8 and the two 8-bit code pages, and supplies case, trimming,
 * formatting and parsing helpers. Each direction uses a static table built on first use. Reverse
 * maps a code point to a byte, Utf8Table holds the UTF-8 bytes of each byte, and Recoding composes
 * the two for recoding byte to byte. A character a code page lacks goes through BestFit or becomes
 * '?'. DecodeUtf8 and AppendUtf8 underlie the helpers that step through text one code point at a
 * time.
 */
#include "core/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/byte_table.h"
#include "core/codepage_tables.h"

namespace tilorm {
namespace {

// Any code page other than Cp1251 gets the CP866 table; each table holds the code points of bytes
// 0x80 to 0xFF.
const std::uint16_t* HighTable(CodePage cp) {
  return cp == CodePage::Cp1251 ? cp_tables::kCp1251High : cp_tables::kCp866High;
}

// Best fit for characters a code page lacks; nullptr means "?".
const char* BestFit(char32_t c) {
  // Consulted only after the reverse table fails, so only characters outside the code page reach
  // it. The ellipsis fits as three bytes; every other fit is one byte.
  switch (c) {
    case 0x00AB:
    case 0x00BB:
    case 0x201E:
    case 0x201C:
    case 0x201D:
    case 0x201F:
    case 0x2033:
      return "\"";
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032:
      return "'";
    case 0x2013:
    case 0x2014:
    case 0x2012:
    case 0x2015:
    case 0x2010:
    case 0x2011:
    case 0x2212:
    case 0x00AD:
      return "-";
    case 0x2026:
      return "...";
    case 0x00A0:
    case 0x2002:
    case 0x2003:
    case 0x2009:
    case 0x202F:
      return " ";
    default:
      return nullptr;
  }
}

// Per-code-page reverse tables built once.
struct Reverse {
  // Indexed by code point, so only the Basic Multilingual Plane can be looked up, and every caller
  // checks c < 0x10000 first.
  std::array<std::uint8_t, 0x10000> map{};
  // Needed because map is zero-filled: it tells a real mapping from an absent one.
  std::array<bool, 0x10000> has{};
  explicit Reverse(CodePage cp) {
    const std::uint16_t* t = HighTable(cp);
    for (int i = 0; i < 0x80; ++i) {
      map[i] = static_cast<std::uint8_t>(i);
      has[i] = true;
    }
    for (int i = 0; i < 128; ++i) {
      // When two high bytes share a code point, the lower byte wins, and no high byte overrides an
      // ASCII entry.
      if (!has[t[i]]) {
        map[t[i]] = static_cast<std::uint8_t>(0x80 + i);
        has[t[i]] = true;
      }
    }
  }
};

const Reverse& ReverseFor(CodePage cp) {
  // Function-local statics: both tables are built on the first call and kept for the rest of the
  // run.
  static const Reverse r1251(CodePage::Cp1251);
  static const Reverse r866(CodePage::Cp866);
  return cp == CodePage::Cp1251 ? r1251 : r866;
}

// One byte per entry, so a best fit of several characters keeps only its first: the ellipsis
// becomes '.' here, but "..." in FromUtf8.
std::array<std::uint8_t, 256> BuildByteMap(CodePage from, CodePage to) {
  std::array<std::uint8_t, 256> m{};
  const Reverse& rev = ReverseFor(to);
  for (int b = 0; b < 256; ++b) {
    char32_t c = b < 0x80 ? static_cast<char32_t>(b) : HighTable(from)[b - 0x80];
    if (c < 0x10000 && rev.has[c]) {
      m[b] = rev.map[c];
    } else {
      const char* fit = BestFit(c);
      m[b] = static_cast<std::uint8_t>(fit ? fit[0] : '?');
    }
  }
  return m;
}

}  // namespace

// Precondition: i < s.size(). A bad lead byte, a sequence cut short by the end of s, or a missing
// continuation byte gives U+FFFD and a one-byte step, so decoding resumes at the very next byte.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: 0xD0 0x96 gives (0x10 << 6) | 0x16 = 0x416.
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string FromUtf8(std::string_view utf8, CodePage cp) {
  std::string out;
  out.reserve(utf8.size());
  AppendFromUtf8(out, utf8, cp);
  return out;
}

// Appends without clearing out; FromUtf8 is this call on an empty string with room reserved for
// one byte per input byte.
void AppendFromUtf8(std::string& out, std::string_view utf8, CodePage cp) {
  const Reverse& rev = ReverseFor(cp);
  std::size_t i = 0;
  while (i < utf8.size()) {
    // Runs of ASCII, the bulk of any document, go across in one piece.
    std::size_t run = i;
    while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80) ++run;
    if (run > i) {
      out.append(utf8.data() + i, run - i);
      i = run;
      continue;
    }
    char32_t c = DecodeUtf8(utf8, i);
    // A character above the Basic Multilingual Plane can only get a best fit or '?'.
    if (c < 0x10000 && rev.has[c]) {
      out.push_back(static_cast<char>(rev.map[c]));
    } else if (const char* fit = BestFit(c)) {
      out += fit;
    } else {
      out.push_back('?');
    }
  }
}

namespace {

// The UTF-8 form of every byte of a code page: its length, then its bytes.
struct Utf8Table {
  // seq[b][0] is the length: 1 for ASCII and at most 3, since every table entry is a 16-bit code
  // point. The unused bytes stay zero.
  std::array<std::array<char, 4>, 256> seq{};
  explicit Utf8Table(CodePage cp) {
    const std::uint16_t* t = HighTable(cp);
    for (int b = 0; b < 256; ++b) {
      std::string u;
      AppendUtf8(u, b < 0x80 ? static_cast<char32_t>(b) : t[b - 0x80]);
      seq[b][0] = static_cast<char>(u.size());
      for (std::size_t k = 0; k < u.size(); ++k) seq[b][k + 1] = u[k];
    }
  }
};

const Utf8Table& Utf8TableFor(CodePage cp) {
  static const Utf8Table t1251(CodePage::Cp1251);
  static const Utf8Table t866(CodePage::Cp866);
  return cp == CodePage::Cp1251 ? t1251 : t866;
}

// Each character written as three bytes and the pointer moved by its
// length: `o` needs two bytes of room past the last one.
char* PutUtf8(const Utf8Table& t, std::string_view bytes, char* o) {
  for (char ch : bytes) {
    const auto& q = t.seq[static_cast<unsigned char>(ch)];
    o[0] = q[1];
    o[1] = q[2];
    o[2] = q[3];
    o += q[0];
  }
  return o;
}
}  // namespace

std::string ToUtf8(std::string_view bytes, CodePage cp) {
  // Register columns are converted on every read: the result is sized
  // once and filled from the table, ASCII copied through.
  const Utf8Table& t = Utf8TableFor(cp);
  // 256 input bytes need at most 3 * 256 output bytes, plus the two that PutUtf8 may write past
  // the end.
  if (bytes.size() <= 256) {
    // A column's worth: one pass into a buffer on the stack.
    char tmp[3 * 256 + 2];
    return std::string(tmp, static_cast<std::size_t>(PutUtf8(t, bytes, tmp) - tmp));
  }
  std::size_t n = 0;
  // The first pass sums the lengths. When each byte takes a single byte, the input is copied
  // unchanged.
  for (char ch : bytes) n += static_cast<std::size_t>(t.seq[static_cast<unsigned char>(ch)][0]);
  if (n == bytes.size()) return std::string(bytes);
  // Two spare bytes take PutUtf8's three-byte writes and are cut off afterwards.
  std::string out(n + 2, '\0');
  PutUtf8(t, bytes, out.data());
  out.resize(n);
  return out;
}

void ToUtf8Into(std::string& out, std::string_view bytes, CodePage cp) {
  const Utf8Table& t = Utf8TableFor(cp);
  if (bytes.size() <= 256) {
    char tmp[3 * 256 + 2];
    out.assign(tmp, static_cast<std::size_t>(PutUtf8(t, bytes, tmp) - tmp));
    return;
  }
  // Sized for the worst case of three bytes per input byte plus the two spare, then cut to what
  // was written; out's capacity remains for the next call.
  out.resize(3 * bytes.size() + 2);
  out.resize(static_cast<std::size_t>(PutUtf8(t, bytes, out.data()) - out.data()));
}

namespace {

// What each byte of one code page becomes in another: its length, then its
// bytes (a best fit may take several, or none).
struct Recoding : ByteTable {
  // Each entry is built through ToUtf8 and then FromUtf8, so AppendRecoded matches that round trip
  // byte for byte, best fits of several bytes included.
  Recoding(CodePage from, CodePage to) {
    for (int b = 0; b < 256; ++b)
      Set(static_cast<unsigned char>(b), FromUtf8(ToUtf8(std::string(1, static_cast<char>(b)), from), to));
  }
};

const Recoding& RecodingFor(CodePage from, CodePage to) {
  // Indexed [from is Cp866][to is Cp866]; all four tables are built on the first call.
  static const Recoding r[2][2] = {
      {{CodePage::Cp1251, CodePage::Cp1251}, {CodePage::Cp1251, CodePage::Cp866}},
      {{CodePage::Cp866, CodePage::Cp1251}, {CodePage::Cp866, CodePage::Cp866}}};
  return r[from == CodePage::Cp866][to == CodePage::Cp866];
}

}  // namespace

void AppendRecoded(std::string& out, std::string_view bytes, CodePage from, CodePage to) {
  RecodingFor(from, to).AppendTo(out, bytes);
}

// Characters the code page lacks come back as their best fit or '?', as a file would hold them.
std::string FitToCodePage(std::string_view utf8, CodePage cp) { return ToUtf8(FromUtf8(utf8, cp), cp); }

std::uint8_t AnsiToOemByte(std::uint8_t b) {
  // The map is built on the first call and reused; each byte maps to one byte, as BuildByteMap
  // gives it.
  static const auto m = BuildByteMap(CodePage::Cp1251, CodePage::Cp866);
  return m[b];
}

std::uint8_t OemToAnsiByte(std::uint8_t b) {
  static const auto m = BuildByteMap(CodePage::Cp866, CodePage::Cp1251);
  return m[b];
}

std::string AnsiToOem(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(AnsiToOemByte(static_cast<std::uint8_t>(c)));
  return out;
}

std::string OemToAnsi(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(OemToAnsiByte(static_cast<std::uint8_t>(c)));
  return out;
}

// Each invalid byte counts as one character, matching the one-byte step of DecodeUtf8.
std::size_t CharCount(std::string_view utf8) {
  std::size_t n = 0, i = 0;
  while (i < utf8.size()) {
    DecodeUtf8(utf8, i);
    ++n;
  }
  return n;
}

std::string CutChars(std::string_view utf8, std::size_t n) {
  // A character takes at least one byte.
  if (utf8.size() <= n) return std::string(utf8);
  std::size_t i = 0, k = 0;
  // Stops after n whole characters, so a multi-byte character is never split.
  while (i < utf8.size() && k < n) {
    DecodeUtf8(utf8, i);
    ++k;
  }
  return std::string(utf8.substr(0, i));
}

// A from past the end gives an empty string; the default n takes the rest of the text.
std::string SubChars(std::string_view utf8, std::size_t from, std::size_t n) {
  std::size_t i = 0, k = 0;
  while (i < utf8.size() && k < from) {
    DecodeUtf8(utf8, i);
    ++k;
  }
  std::size_t start = i;
  k = 0;
  while (i < utf8.size() && k < n) {
    DecodeUtf8(utf8, i);
    ++k;
  }
  return std::string(utf8.substr(start, i - start));
}

char32_t UpperChar(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  // Cyrillic lower case from 0x0430 to 0x044F lies 0x20 above its capitals; 0x0451 sits apart and
  // is mapped on its own.
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;
  if (c == 0x0451) return 0x0401;
  return c;
}

char32_t LowerChar(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;
  if (c == 0x0401) return 0x0451;
  return c;
}

bool IsLetter(char32_t c) {
  // 0x0410 to 0x044F covers both cases of the main Cyrillic run; 0x0401 and 0x0451 lie outside it.
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= 0x0410 && c <= 0x044F) ||
         c == 0x0401 || c == 0x0451;
}

namespace {
template <class F>
std::string MapChars(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // An ASCII byte is passed to f as a code point and cast back; UpperChar and LowerChar keep
    // ASCII within ASCII.
    if (b < 0x80) {
      out.push_back(static_cast<char>(f(b)));
      ++i;
      continue;
    }
    std::size_t start = i;
    char32_t c = DecodeUtf8(s, i);
    // Bytes that fail to decode are copied unchanged and do not become U+FFFD, so a case change
    // never alters bytes it cannot read.
    if (c == 0xFFFD) {
      out.append(s.substr(start, i - start));
      continue;
    }
    AppendUtf8(out, f(c));
  }
  return out;
}
}  // namespace

std::string UpperCase(std::string_view s) { return MapChars(s, UpperChar); }
std::string LowerCase(std::string_view s) { return MapChars(s, LowerChar); }

// Compares code points after UpperChar, so "Ёлка" and "ёЛКА" match. Both texts must end together,
// so a mere prefix does not match.
bool SameText(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (UpperChar(DecodeUtf8(a, i)) != UpperChar(DecodeUtf8(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

std::string OemUpperCase(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    auto b = static_cast<unsigned char>(ch);
    // The three ranges move to 0x80 to 0x8F, 0x90 to 0x9F and 0xF0.
    if (b >= 0xA0 && b <= 0xAF)
      b = static_cast<unsigned char>(b - 0x20);
    else if (b >= 0xE0 && b <= 0xEF)
      b = static_cast<unsigned char>(b - 0x50);
    else if (b == 0xF1)
      b = 0xF0;
    ch = static_cast<char>(b);
  }
  return out;
}

std::string AnsiUpperCase(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    auto b = static_cast<unsigned char>(ch);
    // Bytes 0xE0 to 0xFF move 0x20 down to 0xC0 to 0xDF, and 0xB8 becomes 0xA8.
    if (b >= 'a' && b <= 'z')
      b = static_cast<unsigned char>(b - 32);
    else if (b >= 0xE0)
      b = static_cast<unsigned char>(b - 0x20);
    else if (b == 0xB8)
      b = 0xA8;
    ch = static_cast<char>(b);
  }
  return out;
}

std::string_view TrimRight(std::string_view s) {
  std::size_t n = s.size();
  // Columns are padded with spaces: eight at a time first.
  static constexpr char kSpaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (n >= 8 && std::memcmp(s.data() + n - 8, kSpaces, 8) == 0) n -= 8;
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= 0x20) --n;
  // The result is a view into s and must not outlive the text it trims.
  return s.substr(0, n);
}

std::string_view TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= 0x20) ++i;
  // Also a view into s.
  return s.substr(i);
}

std::string_view Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

std::string FormatV(const char* fmt, va_list ap) {
  va_list ap2;
  va_copy(ap2, ap);
  // This call consumes ap, so the copy made above feeds the second call. A negative count (a
  // format error) or zero leaves the result empty.
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  std::string out;
  if (n > 0) {
    // One byte more for the terminating NUL that vsnprintf writes; it is dropped right after.
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, ap2);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(ap2);
  return out;
}

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = FormatV(fmt, ap);
  va_end(ap);
  return out;
}

// Rounds the binary value itself, unlike RoundDecimal: 1.005 at two decimals gives "1.00". A
// negative decimals count means none.
std::string FormatFixed(double v, int decimals) {
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
  if (r.ec != std::errc()) return "0";
  std::string s(buf, r.ptr);
  if (s.size() > 1 && s[0] == '-') {  // "-0.00" reads as a plain zero
    bool allzero = true;
    for (char c : s.substr(1))
      if (c != '0' && c != '.') {
        allzero = false;
        break;
      }
    // For example, -0.001 at two decimals comes out as "-0.00" and loses its sign here.
    if (allzero) s.erase(0, 1);
  }
  return s;
}

bool ParseDouble(std::string_view s, double& out) {
  s = Trim(s);
  if (s.empty()) return false;
  // Only one leading '+' is taken, because from_chars refuses one. The whole trimmed text must be
  // consumed and the value must be in range, so "1,5" and "12abc" fail.
  if (s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseInt64(std::string_view s, long long& out) {
  s = Trim(s);
  if (s.empty()) return false;
  if (s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  // Base 10; a value beyond long long fails.
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::string LatinOfRussianKeys(std::string_view utf8) {
  // The Russian letters in key order of the standard layout, and the US
  // characters of the same keys.
  static const std::u32string kRussian = U"ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ";
  // Both strings must keep the same length and order, because a letter's index in kRussian picks
  // its key in kUs: "йцу" gives "QWE".
  static const std::string kUs = "QWERTYUIOP[]ASDFGHJKL;'ZXCVBNM,.`";
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = DecodeUtf8(utf8, i);
    // Upper-casing first lets lower-case Cyrillic letters match too.
    const std::size_t k = kRussian.find(UpperChar(c));
    if (k != std::u32string::npos)
      out += kUs[k];
    else
      AppendUtf8(out, c >= U'a' && c <= U'z' ? UpperChar(c) : c);
  }
  return out;
}

}  // namespace tilorm
