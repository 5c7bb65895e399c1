/*
 * Checks how values become text and back again. It covers date patterns formatted by
 * FormatDateTimePattern, text typed into each field type and the errors it raises, and the empty
 * date mask and clearing. It also covers display versus edit text with their handlers, conversions
 * between kinds, and the FieldValue Try conversions measured against the throwing ones. AllTypes
 * gives one field of each type on a store already in insert mode, so every field can be assigned.
 */
#include <gtest/gtest.h>

#include "core/text.h"
#include "dataset_teststore.h"
#include "support/errors.h"

using namespace tilorm;
using tilorm::test::ErrorOf;
using tilorm::test::TestStore;

TEST(FieldTexts, DatePatterns) {
  // Thirteen hours, four minutes and nine seconds are 47049 of the 86400 seconds in a day, added
  // as a fraction to 5 March 2007.
  const double d = EncodeDate(2007, 3, 5) + (13 * 3600 + 4 * 60 + 9) / 86400.0;
  struct Case {
    const char* pattern;
    double value;
    const char* text;
  } cases[] = {
      {"dd.mm.yyyy", d, "05.03.2007"},
      {"d.m.yy", d, "5.3.07"},
      {"yyyy.mm.dd", d, "2007.03.05"},
      {"hh:nn:ss", d, "13:04:09"},
      {"hh:mm", d, "13:04"},
      {"dd.mm.yyyy", 0, ""},
      {"dd.mm.yyyy", -3, ""},
      {"'г.' yyyy", d, "г. 2007"},
      // Padding of early years and of two-digit values, the year 2000's "00".
      {"dd.mm.yyyy hh:nn:ss", EncodeDate(987, 11, 23) + (23 * 3600 + 59 * 60 + 58) / 86400.0,
       "23.11.0987 23:59:58"},
      {"d.m.yy", EncodeDate(2000, 12, 31) + 0.0, "31.12.00"},
      {"dd.mm.yyyy hh", EncodeDate(9, 1, 2) + 0.5, "02.01.0009 12"},
  };
  // "mm" after "hh" is read as minutes, giving 13:04, and the values 0 and -3 format as empty
  // text.
  for (const Case& c : cases) EXPECT_EQ(FormatDateTimePattern(c.pattern, c.value), c.text) << c.pattern;
}

namespace {

struct AllTypes {
  TestStore ds;
  AllTypes() {
    ds.Add<TStringField>("S", 5);
    ds.Add<TSmallintField>("SI");
    ds.Add<TIntegerField>("I");
    ds.Add<TLargeintField>("L");
    ds.Add<TFloatField>("F");
    ds.Add<TCurrencyField>("C");
    ds.Add<TDateField>("D");
    ds.Add<TDateTimeField>("DT");
    ds.Add<TBooleanField>("B");
    ds.Open();
    // Append leaves the dataset in insert mode, so the fields accept values without an Edit.
    ds.Append();
  }
  TField& F(const char* n) { return ds.FieldByName(n); }
};

}  // namespace

TEST(FieldValues, TypedTextIsParsedByTheField) {
  AllTypes t;
  struct Case {
    const char* field;
    const char* typed;
    const char* asString;  // nullptr: the text is refused with `error`
    const char* error = nullptr;
  } cases[] = {
      {"S", "Привет, мир", "Приве"},  // cut to the size in characters
      {"SI", " 42 ", "42"},
      {"SI", "40000", nullptr, "Ошибка выхода за границы (Range check)"},
      {"I", "-17", "-17"},
      {"I", "12a", nullptr, "'12a' - неверное целое значение"},
      {"L", "9000000000", "9000000000"},
      {"F", "3,25", "3.25"},
      {"F", "x1", nullptr, "'x1' - неверное значение с плавающей точкой"},
      {"C", "10.5", "10.5"},
      {"D", "1.2.2007", "01.02.2007"},
      {"D", "31.02.2007", nullptr, "'31.02.2007' не дата."},
      {"DT", "05.03.2007 13:04:09", "05.03.2007 13:04:09"},
      {"B", "True", "True"},
      {"B", "нет", nullptr, "'нет' - неверное логическое значение для поля 'B'"},
  };
  // S keeps 5 characters, not bytes, of the Cyrillic text, and 40000 is outside a smallint's
  // -32768..32767 range.
  for (const Case& c : cases) {
    TField& f = t.F(c.field);
    if (c.asString) {
      f.SetText(c.typed);
      EXPECT_EQ(f.AsString(), c.asString) << c.field << " " << c.typed;
    } else {
      // A refused text must leave the value as it was, compared through Value().
      const FieldValue before = f.Value();
      EXPECT_EQ(ErrorOf([&] { f.SetText(c.typed); }), c.error) << c.field << " " << c.typed;
      EXPECT_EQ(f.Value(), before) << c.field;
    }
  }
}

TEST(FieldValues, EmptyDateMaskAndClearing) {
  AllTypes t;
  TField& d = t.F("D");
  d.SetText("01.01.2007");
  d.SetText("  .  .    ");  // the untouched date mask
  // The blank mask reads as 0 rather than as an error, and displays as nothing.
  EXPECT_EQ(d.AsInteger(), 0);
  EXPECT_EQ(d.DisplayText(), "");
  d.SetAsInteger(EncodeDate(2007, 1, 1));
  EXPECT_EQ(d.AsDateTime(), EncodeDate(2007, 1, 1));
  d.Clear();
  EXPECT_TRUE(d.IsNull());
  EXPECT_EQ(d.AsString(), "");
  // Empty text clears an integer field to null.
  t.F("I").SetText("");
  EXPECT_TRUE(t.F("I").IsNull());
}

TEST(FieldValues, DisplayAndEditTexts) {
  AllTypes t;
  TField& c = t.F("C");
  c.SetAsFloat(1234.5);
  // The display form groups thousands with a space and shows two decimals, while Text keeps the
  // plain edit form.
  EXPECT_EQ(c.DisplayText(), "1 234.50");
  EXPECT_EQ(c.Text(), "1234.5");
  c.DisplayFormat = "0.00";
  EXPECT_EQ(c.DisplayText(), "1234.50");
  TField& i = t.F("I");
  i.SetAsInteger(1234);
  i.OnGetText = [](TField& f, std::string& text, bool display) {
    // Only the display text changes: %.7d pads 1234 to 0001234 while Text stays 1234.
    if (display) text = Format("%.7d", f.AsInteger());
  };
  EXPECT_EQ(i.DisplayText(), "0001234");
  EXPECT_EQ(i.Text(), "1234");
  i.OnSetText = [](TField& f, const std::string& text) {
    long long n = 0;
    // This replaces the field's own parsing, so "abc" gives 0 instead of the invalid-integer
    // error.
    f.SetAsInteger(ParseInt64(text, n) ? static_cast<int>(n) : 0);
  };
  i.SetText("abc");
  EXPECT_EQ(i.AsInteger(), 0);
  EXPECT_EQ(t.F("S").Alignment, TAlignment::taLeftJustify);
  EXPECT_EQ(i.Alignment, TAlignment::taRightJustify);
  EXPECT_EQ(t.F("S").GetDisplayWidth(), 5);
  // The date width matches the ten characters of dd.mm.yyyy.
  EXPECT_EQ(t.F("D").GetDisplayWidth(), 10);
}

TEST(FieldValues, ConversionsBetweenKinds) {
  AllTypes t;
  t.F("S").SetAsString("12");
  EXPECT_EQ(t.F("S").AsInteger(), 12);
  EXPECT_EQ(t.F("S").AsFloat(), 12.0);
  t.F("S").SetAsString("abc");
  EXPECT_EQ(ErrorOf([&] { (void)t.F("S").AsInteger(); }), "'abc' - неверное целое значение");
  t.F("F").SetAsInteger(3);
  EXPECT_EQ(t.F("F").AsFloat(), 3.0);
  t.F("I").SetAsFloat(2.6);
  // 2.6 is rounded to 3, not truncated to 2.
  EXPECT_EQ(t.F("I").AsInteger(), 3);
  t.F("D").SetAsDateTime(EncodeDate(2007, 1, 1) + 0.75);
  EXPECT_EQ(t.F("D").AsInteger(), EncodeDate(2007, 1, 1));  // a date keeps whole days
  t.F("B").SetAsInteger(1);
  EXPECT_TRUE(t.F("B").AsBoolean());
  EXPECT_EQ(t.F("B").DisplayText(), "True");
}

// The optional conversions answer what the throwing ones give, and nothing
// exactly where those throw.
TEST(FieldValues, TryConversionsAgreeWithTheThrowingOnes) {
  // 2.5 and -2.5 round away from zero, 1e300 is beyond the 64-bit range so only a double exists, "
  // 17 " is trimmed, "3.25" has no integer, and null and empty text give neither.
  struct Case {
    FieldValue v;
    std::optional<long long> n;
    std::optional<double> d;
  };
  const Case cases[] = {
      {FieldValue(), std::nullopt, std::nullopt},
      {FieldValue(42), 42, 42.0},
      {FieldValue(2.5), 3, 2.5},
      {FieldValue(-2.5), -3, -2.5},
      {FieldValue(1e300), std::nullopt, 1e300},
      {FieldValue(true), 1, 1.0},
      {FieldValue(" 17 "), 17, 17.0},
      {FieldValue("3.25"), std::nullopt, 3.25},
      {FieldValue("7а"), std::nullopt, std::nullopt},
      {FieldValue(""), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string what = c.v.IsNull() ? "null" : c.v.ToString();
    EXPECT_EQ(c.v.TryInt64(), c.n) << what;
    EXPECT_EQ(c.v.TryDouble(), c.d) << what;
    // Where the Try form answers, the throwing form must give the same value; where it gives
    // nothing, the throwing form must throw.
    if (c.n)
      EXPECT_EQ(c.v.ToInt64(), *c.n) << what;
    else
      EXPECT_ANY_THROW(c.v.ToInt64()) << what;
    if (c.d)
      EXPECT_EQ(c.v.ToDouble(), *c.d) << what;
    else
      EXPECT_ANY_THROW(c.v.ToDouble()) << what;
  }
}
