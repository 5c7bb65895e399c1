/*
 * Checks the text helpers: conversion between UTF-8 and the two single-byte code pages, best-fit
 * replacement for characters a page lacks, counting by characters rather than bytes, Russian and
 * Latin case, trimming, number text and scope guards. Most code-page tests compare one path
 * against another over all 256 byte values, so they need no table of expected bytes. A byte must
 * survive the trip through UTF-8, and a long text must convert the same way its bytes do one at a
 * time.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/scope.h"

using namespace tilorm;

TEST(CodePage, EveryByteRoundTripsThroughUtf8) {
  for (CodePage cp : {CodePage::Cp1251, CodePage::Cp866}) {
    for (int b = 0; b < 256; ++b) {
      std::string one(1, static_cast<char>(b));
      // Each single byte must come back unchanged from UTF-8, so no byte of either page is lost on
      // the way.
      EXPECT_EQ(FromUtf8(ToUtf8(one, cp), cp), one) << "byte " << b;
    }
  }
}

TEST(CodePage, LongTextsConvertAsTheirCharacters) {
  // Texts mixing one-, two- and three-byte characters, in both orders and
  // at every length, convert as the concatenation of their characters.
  for (CodePage cp : {CodePage::Cp1251, CodePage::Cp866}) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::string backwards(all.rbegin(), all.rend());
    for (const std::string& text : {all, backwards, all + backwards}) {
      std::string expected;
      // expected is built up one converted byte behind n, so each prefix is compared with the
      // joined conversions of its own bytes.
      for (std::size_t n = 0; n <= text.size(); ++n) {
        EXPECT_EQ(ToUtf8(text.substr(0, n), cp), expected) << n;
        if (n < text.size()) expected += ToUtf8(text.substr(n, 1), cp);
      }
    }
  }
}

TEST(CodePage, KnownLetters) {
  // "Иванов" in CP866 and CP1251.
  EXPECT_EQ(Utf8ToCp866("Иванов"), "\x88\xA2\xA0\xAD\xAE\xA2");
  EXPECT_EQ(Utf8ToCp1251("Иванов"), "\xC8\xE2\xE0\xED\xEE\xE2");
  EXPECT_EQ(Utf8ToCp866("Ёё№"), "\xF0\xF1\xFC");
  EXPECT_EQ(Utf8ToCp1251("Ёё№"), "\xA8\xB8\xB9");
  EXPECT_EQ(Cp866ToUtf8("\x9F\xEF"), "Яя");
}

TEST(CodePage, BestFitForMissingCharacters) {
  struct {
    const char* in;
    const char* out866;
  } cases[] = {
      {"«Роддом»", "\"Роддом\""},
      {"„а“ ”б”", "\"а\" \"б\""},
      {"1–2—3", "1-2-3"},
      {"и т. д…", "и т. д..."},
      {"€", "?"},
      {"中", "?"},
  };
  // Quotes and dashes missing from CP866 become the ASCII quote and hyphen, and the ellipsis
  // becomes three points. A character with no fit becomes one question mark. FitToCodePage must
  // give the same result as the round trip.
  for (auto& c : cases) {
    EXPECT_EQ(Cp866ToUtf8(Utf8ToCp866(c.in)), c.out866) << c.in;
    EXPECT_EQ(FitToCodePage(c.in, CodePage::Cp866), c.out866) << c.in;
  }
  // CP1251 has the quotes and dashes itself.
  EXPECT_EQ(FitToCodePage("«–»", CodePage::Cp1251), "«–»");
  // Box drawing exists only in CP866.
  EXPECT_EQ(FitToCodePage("╬", CodePage::Cp1251), "?");
}

TEST(CodePage, AnsiOemBytes) {
  EXPECT_EQ(AnsiToOem("\xC0\xFF\xA8\xB8"), "\x80\xEF\xF0\xF1");
  EXPECT_EQ(OemToAnsi("\x80\xEF\xF0\xF1"), "\xC0\xFF\xA8\xB8");
  EXPECT_EQ(AnsiToOem("\xAB"), "\"");  // « has no CP866 counterpart
}

// Recoding between the code pages gives what the trip through UTF-8 gives,
// for every byte of every pair, best fits of several bytes included, and
// appends to what the text holds already.
TEST(CodePage, RecodingIsTheTripThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (CodePage from : {CodePage::Cp1251, CodePage::Cp866})
    for (CodePage to : {CodePage::Cp1251, CodePage::Cp866}) {
      for (int b = 0; b < 256; ++b) {
        // out starts non-empty to show that the recoded text is appended, not assigned.
        std::string out = "x";
        AppendRecoded(out, all.substr(b, 1), from, to);
        EXPECT_EQ(out, "x" + FromUtf8(ToUtf8(all.substr(b, 1), from), to)) << b;
      }
      std::string out = "head";
      AppendRecoded(out, all + all, from, to);
      EXPECT_EQ(out, "head" + FromUtf8(ToUtf8(all + all, from), to));
    }
  std::string out;
  AppendRecoded(out, "\x85\xC0", CodePage::Cp1251, CodePage::Cp866);  // "…А"
  EXPECT_EQ(out, "...\x80");
  out.clear();
  AppendRecoded(out, "\xCE\x80", CodePage::Cp866, CodePage::Cp1251);  // "╬А"
  EXPECT_EQ(out, "?\xC0");
}

TEST(CodePage, InvalidUtf8BecomesQuestionMark) {
  EXPECT_EQ(Utf8ToCp1251(std::string("a\xFF"
                                     "b")),
            "a?b");
  // A lead byte whose continuation is missing also becomes a single question mark.
  EXPECT_EQ(Utf8ToCp1251(std::string("\xD0")), "?");
}

TEST(Chars, CountAndCut) {
  EXPECT_EQ(CharCount("Иванов"), 6u);
  EXPECT_EQ(CharCount(""), 0u);
  EXPECT_EQ(CutChars("Иванов", 3), "Ива");
  EXPECT_EQ(CutChars("abc", 10), "abc");
  // SubChars counts from zero, so start 2 and length 3 of Иванов give ано.
  EXPECT_EQ(SubChars("Иванов", 2, 3), "ано");
}

TEST(Case, RussianAndLatinWithYo) {
  EXPECT_EQ(UpperCase("ёлка Žabc"), "ЁЛКА ŽABC");
  EXPECT_EQ(LowerCase("ЁЛКА ABC"), "ёлка abc");
  // SameText ignores case but not length.
  EXPECT_TRUE(SameText("Иванов", "иВАНОВ"));
  EXPECT_FALSE(SameText("Иванов", "Иванова"));
  EXPECT_TRUE(IsLetter(U'ё'));
  EXPECT_FALSE(IsLetter(U'1'));
}

TEST(Case, OemUpperCaseTouchesOnlyCyrillicLowerCase) {
  for (int b = 0; b < 256; ++b) {
    std::string in(1, static_cast<char>(b));
    auto out = static_cast<unsigned char>(OemUpperCase(in)[0]);
    int expect = b;
    // Only three byte ranges may change, each shifted down by a fixed amount. Every other byte,
    // Latin letters included, must come back as it went in.
    if (b >= 0xA0 && b <= 0xAF)
      expect = b - 0x20;
    else if (b >= 0xE0 && b <= 0xEF)
      expect = b - 0x50;
    else if (b == 0xF1)
      expect = 0xF0;
    EXPECT_EQ(out, expect) << b;
  }
  EXPECT_EQ(Cp866ToUtf8(OemUpperCase(Utf8ToCp866("абвпрсяё abc"))), "АБВПРСЯЁ abc");
}

TEST(Trim, ControlBytesAndBlanks) {
  // Trim treats NUL and other control bytes as blanks at both ends.
  EXPECT_EQ(Trim(std::string("\0 ab \x14", 6)), "ab");
  // TrimRight keeps the leading blanks.
  EXPECT_EQ(TrimRight("  ab  "), "  ab");
  // Blank runs of every length, with control bytes among them.
  for (std::size_t n = 0; n <= 20; ++n)
    for (std::string tail :
         {std::string(), std::string("\t"), std::string(1, '\x14'), std::string(1, '\0')}) {
      // Runs of 0 to 20 blanks, with a tab, control byte or NUL among them, are all stripped from
      // the right. Text made only of those becomes empty.
      const std::string text = "a b" + std::string(n, ' ') + tail + std::string(n % 9, ' ');
      EXPECT_EQ(TrimRight(text), "a b") << n;
      EXPECT_EQ(TrimRight(std::string(n, ' ') + tail), "") << n;
    }
}

TEST(Numbers, FixedAndParse) {
  EXPECT_EQ(FormatFixed(3.5, 3), "3.500");
  // A value that rounds to zero prints without a minus sign.
  EXPECT_EQ(FormatFixed(-0.0001, 2), "0.00");
  EXPECT_EQ(FormatFixed(12.345, 2), "12.35");
  double d = 0;
  EXPECT_TRUE(ParseDouble(" 1.5e2 ", d));
  EXPECT_EQ(d, 150);
  // ParseDouble takes only a point as the decimal separator, and ParseInt64 refuses trailing
  // letters.
  EXPECT_FALSE(ParseDouble("1,5", d));
  long long n = 0;
  EXPECT_TRUE(ParseInt64("-12", n));
  EXPECT_EQ(n, -12);
  EXPECT_FALSE(ParseInt64("12a", n));
}

// The old value comes back on every way out, nested scopes in reverse order.
TEST(Scope, ValuesAndActionsAreUndoneOnEveryWayOut) {
  int depth = 0;
  std::string trail;
  try {
    ScopedValue outer(depth, 1);
    ScopeExit a([&] { trail += "a"; });
    {
      ScopedValue inner(depth, 2);
      ScopeExit b([&] { trail += "b"; });
      EXPECT_EQ(depth, 2);
    }
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(trail, "b");
    throw std::runtime_error("out");
  } catch (const std::runtime_error&) {
    // Leaving by the exception restores the outer value and runs the remaining action, so the
    // trail reads b then a.
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(trail, "ba");
  }
}
