// Text helpers. Every text inside the program is UTF-8; the 8-bit code pages
// (CP1251, CP866) appear only at file boundaries. "Characters" are counted as
// code points, which are single bytes in those code pages.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tilorm {

enum class CodePage { Cp1251, Cp866 };

// UTF-8 -> 8-bit. A character the code page lacks becomes its best fit
// (typographic quotes -> '"', dashes -> '-', ellipsis -> "...") or '?'.
std::string FromUtf8(std::string_view utf8, CodePage cp);
void AppendFromUtf8(std::string& out, std::string_view utf8, CodePage cp);
// 8-bit -> UTF-8; every byte has a character.
std::string ToUtf8(std::string_view bytes, CodePage cp);
// The same into `out`, whose room is kept for the next text (a walk over a
// register converts the same columns record after record).
void ToUtf8Into(std::string& out, std::string_view bytes, CodePage cp);

inline std::string Utf8ToCp1251(std::string_view s) { return FromUtf8(s, CodePage::Cp1251); }
inline std::string Cp1251ToUtf8(std::string_view s) { return ToUtf8(s, CodePage::Cp1251); }
inline std::string Utf8ToCp866(std::string_view s) { return FromUtf8(s, CodePage::Cp866); }
inline std::string Cp866ToUtf8(std::string_view s) { return ToUtf8(s, CodePage::Cp866); }

// Maps the characters of a UTF-8 text that the code page lacks, as storing the
// text would, and returns it still in UTF-8: what the screen shows is what the
// file will hold.
std::string FitToCodePage(std::string_view utf8, CodePage cp);

// 8-bit text of one code page as another holds it: byte for byte what
// FromUtf8(ToUtf8(bytes, from), to) gives, without the UTF-8 in between.
// Register text goes into a document this way.
void AppendRecoded(std::string& out, std::string_view bytes, CodePage from, CodePage to);

// Single-byte conversions used on raw record bytes.
std::uint8_t AnsiToOemByte(std::uint8_t b);
std::uint8_t OemToAnsiByte(std::uint8_t b);
std::string AnsiToOem(std::string_view cp1251);
std::string OemToAnsi(std::string_view cp866);

// Decodes one code point at s[i], advancing i; invalid sequences give U+FFFD
// and advance one byte.
char32_t DecodeUtf8(std::string_view s, std::size_t& i);
void AppendUtf8(std::string& out, char32_t cp);

// Counting and cutting by characters.
std::size_t CharCount(std::string_view utf8);
std::string CutChars(std::string_view utf8, std::size_t n);
// Characters [from, from+n) (by character index).
std::string SubChars(std::string_view utf8, std::size_t from, std::size_t n = std::string::npos);

// Case over the Russian and Latin alphabets (Ё/ё included); other characters
// are kept.
char32_t UpperChar(char32_t c);
char32_t LowerChar(char32_t c);
bool IsLetter(char32_t c);
std::string UpperCase(std::string_view utf8);
std::string LowerCase(std::string_view utf8);
// What the same keys give in the US layout when a code meant in Latin letters
// was typed with the Russian layout on ("Щ80ю0" -> "O80.0"): each Cyrillic
// letter becomes the character of its key, letters in capitals; everything
// else is kept.
std::string LatinOfRussianKeys(std::string_view utf8);
// Compares ignoring case (Russian and Latin letters).
bool SameText(std::string_view a, std::string_view b);

// Upper-cases CP866 Cyrillic lower-case letters only (0xA0-0xAF, 0xE0-0xEF,
// 0xF1); every other byte, Latin letters included, stays.
std::string OemUpperCase(std::string_view cp866);
// Upper-casing of CP1251 bytes (Russian and Latin letters).
std::string AnsiUpperCase(std::string_view cp1251);

// Trimming of bytes <= 0x20 (spaces and control bytes).
std::string_view Trim(std::string_view s);
std::string_view TrimRight(std::string_view s);
std::string_view TrimLeft(std::string_view s);

// printf-style formatting into a std::string (UTF-8 arguments for %s).
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list ap);

// Numbers as text with "." as the decimal point, whatever the locale.
std::string FormatFixed(double v, int decimals);
// Parses a decimal number written with "."; false when the text is not one.
bool ParseDouble(std::string_view s, double& out);
bool ParseInt64(std::string_view s, long long& out);

}  // namespace tilorm
