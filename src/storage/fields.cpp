/*
 * Field objects of a dataset: each TField reads and writes its value through the owning dataset,
 * and FieldValue carries that value as text, integer, double, bool or null. On a write, SetValue
 * lets the subclass normalize the value in Coerce before the dataset stores it. On a read, the
 * typed As* accessors convert it and FormatText renders it. SetAsString parses typed text, and
 * CreateField picks the subclass for a TFieldType. A field with no dataset reads as null and
 * refuses writes.
 */
#include "storage/fields.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/errors.h"
#include "core/numtext.h"
#include "core/text.h"
#include "storage/dataset.h"

namespace tilorm {
namespace {

EConvertError InvalidFloat(const std::string& text) {
  return EConvertError(Format("'%s' - неверное значение с плавающей точкой", text.c_str()));
}

// Names the field by its display name and the target kind `to` in the message.
EConvertError CannotConvert(const TField& f, const char* to) {
  return EConvertError(Format("Поле '%s' нельзя преобразовать в %s", f.DisplayName().c_str(), to));
}

// Three-way result: 0 when the text is blank, 1 with `out` set on success, -1 when ParseInt64
// refuses the trimmed text. For example "  42 " gives 1 and 42, and "4x" gives -1.
int ParseIntText(const std::string& text, long long& out) {
  std::string_view t = Trim(text);
  if (t.empty()) return 0;
  return ParseInt64(t, out) ? 1 : -1;
}

}  // namespace

// ---------------------------------------------------------------- FieldValue

const std::string& FieldValue::Text() const {
  // Strict accessors: each returns only the alternative it names and never converts, so null or
  // any other kind throws EConvertError.
  if (auto* p = std::get_if<std::string>(&v_)) return *p;
  throw EConvertError("Значение не является текстом");
}

long long FieldValue::Int() const {
  if (auto* p = std::get_if<long long>(&v_)) return *p;
  throw EConvertError("Значение не является целым числом");
}

double FieldValue::Float() const {
  if (auto* p = std::get_if<double>(&v_)) return *p;
  throw EConvertError("Значение не является числом");
}

bool FieldValue::Bool() const {
  if (auto* p = std::get_if<bool>(&v_)) return *p;
  throw EConvertError("Значение не является логическим");
}

// Lenient conversion: integers widen, bools give 1 or 0, and text is parsed after trimming. Null
// or unparsable text gives nothing instead of throwing.
std::optional<double> FieldValue::TryDouble() const {
  if (auto* p = std::get_if<long long>(&v_)) return static_cast<double>(*p);
  if (auto* p = std::get_if<double>(&v_)) return *p;
  if (auto* p = std::get_if<bool>(&v_)) return *p ? 1 : 0;
  double d;
  if (auto* p = std::get_if<std::string>(&v_); p && ParseDouble(Trim(*p), d)) return d;
  return std::nullopt;
}

std::optional<long long> FieldValue::TryInt64() const {
  if (auto* p = std::get_if<long long>(&v_)) return *p;
  if (auto* p = std::get_if<double>(&v_)) {
    // std::round rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    double r = std::round(*p);
    // Written with ! so that a NaN, for which both comparisons are false, also gives nothing. The
    // ±9.2e18 bounds sit inside the long long range (about ±9.22e18), so the cast below cannot
    // overflow.
    if (!(r >= -9.2e18 && r <= 9.2e18)) return std::nullopt;
    return static_cast<long long>(r);
  }
  if (auto* p = std::get_if<bool>(&v_)) return *p ? 1 : 0;
  long long n;
  if (auto* p = std::get_if<std::string>(&v_); p && ParseInt64(Trim(*p), n)) return n;
  return std::nullopt;
}

double FieldValue::ToDouble() const {
  // Turns TryDouble's nothing into an error: unparsable text reports itself; any other failure is
  // reported as an empty value.
  if (auto d = TryDouble()) return *d;
  if (IsText()) throw InvalidFloat(Text());
  throw EConvertError("Пустое значение нельзя преобразовать в число");
}

long long FieldValue::ToInt64() const {
  if (auto n = TryInt64()) return *n;
  // A double that rounds outside the bounds, or a NaN, throws ERangeError; bad text throws
  // InvalidInteger with the text.
  if (IsFloat()) throw ERangeError();
  if (IsText()) throw InvalidInteger(Text());
  throw EConvertError("Пустое значение нельзя преобразовать в число");
}

// The rvalue overload moves the held string out, leaving this value's string moved-from; other
// kinds go to the const overload.
std::string FieldValue::ToString() && {
  if (auto* p = std::get_if<std::string>(&v_)) return std::move(*p);
  return static_cast<const FieldValue&>(*this).ToString();
}

std::string FieldValue::ToString() const& {
  if (auto* p = std::get_if<std::string>(&v_)) return *p;
  if (auto* p = std::get_if<long long>(&v_)) return std::to_string(*p);
  // Doubles are rendered by NumberText with 15 digits, bools as "True"/"False", and null as an
  // empty string.
  if (auto* p = std::get_if<double>(&v_)) return NumberText(*p, 15);
  if (auto* p = std::get_if<bool>(&v_)) return *p ? "True" : "False";
  return std::string();
}

// ---------------------------------------------------------------- TField

TField::TField(TFieldType type, std::string name, int size)
    : FieldName(std::move(name)), dataType_(type), size_(size) {}

TField::~TField() = default;

void TField::SetSize(int size) {
  // The owning dataset checks that it is inactive before the size changes; a field with no dataset
  // is resized freely.
  if (dataSet_) dataSet_->CheckInactive();
  size_ = size;
}

int TField::GetDisplayWidth() const {
  if (DisplayWidth > 0) return DisplayWidth;
  switch (dataType_) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
      return size_ > 0 ? size_ : 20;
    case TFieldType::ftSmallint:
      return 6;
    case TFieldType::ftWord:
      return 5;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      return 11;
    case TFieldType::ftLargeint:
      return 20;
    case TFieldType::ftBoolean:
      return 5;
    case TFieldType::ftDate:
      return 10;
    case TFieldType::ftTime:
      return 8;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
      return 19;
    default:
      return 10;
  }
}

FieldValue TField::Value() const {
  if (!dataSet_) return FieldValue();
  return dataSet_->ReadField(*this);
}

void TField::SetValue(const FieldValue& v) {
  if (!dataSet_)
    throw EDatabaseError(Format("Поле '%s' не принадлежит набору данных", DisplayName().c_str()));
  // Null skips Coerce, so clearing never runs a subclass conversion. Every other value is
  // normalized first, so conversion and range errors are thrown here before anything is stored.
  dataSet_->WriteField(*this, v.IsNull() ? v : Coerce(v));
}

FieldValue TField::OldValue() const {
  if (!dataSet_) return FieldValue();
  // OldValue and NewValue read the same field with the dataset in its old-value or new-value
  // state.
  return dataSet_->ReadFieldIn(*this, TDataSetState::dsOldValue);
}

FieldValue TField::NewValue() const {
  if (!dataSet_) return FieldValue();
  return dataSet_->ReadFieldIn(*this, TDataSetState::dsNewValue);
}

FieldValue TField::Coerce(const FieldValue& v) const { return v; }

std::string TField::FormatText(const FieldValue& v, bool) const { return v.ToString(); }

// Formats a value supplied by the caller rather than the current one; null gives an empty string.
std::string TField::AsStringOf(FieldValue v) const {
  return v.IsNull() ? std::string() : FormatText(v, false);
}

void TField::SetAsString(const std::string& s) { SetValue(FieldValue(s)); }

int TField::AsInteger() const {
  long long v = AsLargeInt();
  // Reads through AsLargeInt and narrows it; a stored value outside int throws ERangeError.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) throw ERangeError();
  return static_cast<int>(v);
}

void TField::SetAsInteger(int v) { SetValue(FieldValue(v)); }

long long TField::AsLargeInt() const {
  FieldValue v = Value();
  // Null reads as 0; text that does not parse, or a double out of range, throws through ToInt64.
  return v.IsNull() ? 0 : v.ToInt64();
}

void TField::SetAsLargeInt(long long v) { SetValue(FieldValue(v)); }

double TField::AsFloat() const {
  FieldValue v = Value();
  return v.IsNull() ? 0.0 : v.ToDouble();
}

void TField::SetAsFloat(double v) { SetValue(FieldValue(v)); }

TDateTime TField::AsDateTime() const {
  FieldValue v = Value();
  if (v.IsNull()) return 0;
  // Only numbers are dates here: a day number or a date-time double. Null is day 0, and bool or
  // text throws.
  if (v.IsInt() || v.IsFloat()) return v.ToDouble();
  throw CannotConvert(*this, "дату");
}

void TField::SetAsDateTime(TDateTime v) { SetValue(FieldValue(v)); }

bool TField::AsBoolean() const {
  FieldValue v = Value();
  if (v.IsNull()) return false;
  if (v.IsBool()) return v.Bool();
  // Any nonzero number is true; text throws.
  if (v.IsInt()) return v.Int() != 0;
  if (v.IsFloat()) return v.Float() != 0;
  throw CannotConvert(*this, "логическое значение");
}

std::string TField::Text() const {
  FieldValue v = Value();
  std::string t = v.IsNull() ? std::string() : FormatText(v, false);
  // OnGetText may rewrite the edit text (Text) or the display text (DisplayText). It takes a
  // mutable field, hence the const_cast.
  if (OnGetText) OnGetText(const_cast<TField&>(*this), t, false);
  return t;
}

std::string TField::DisplayText() const {
  FieldValue v = Value();
  std::string t = v.IsNull() ? std::string() : FormatText(v, true);
  if (OnGetText) OnGetText(const_cast<TField&>(*this), t, true);
  return t;
}

void TField::SetText(const std::string& text) {
  // When OnSetText is set it replaces the parsing entirely, so SetAsString is not called.
  if (OnSetText)
    OnSetText(*this, text);
  else
    SetAsString(text);
}

void TField::FocusControl() {
  // Tells the dataset's listeners to focus the control bound to this field.
  if (dataSet_) dataSet_->DataEvent(TDataEvent::deFocusControl, this);
}

// ---------------------------------------------------------------- text

TStringField::TStringField(std::string name, int size)
    : TField(TFieldType::ftString, std::move(name), size > 0 ? size : 20) {}

// Returns the plain text form of the value and ignores any format; null also gives an empty string
// here.
std::string TStringField::AsStringOf(FieldValue v) const { return std::move(v).ToString(); }

void TStringField::SetAsString(const std::string& s) { SetValue(FieldValue(s)); }

// Unlike the base accessor, a number outside int reports the text as an invalid integer rather
// than throwing ERangeError.
int TStringField::AsInteger() const {
  long long n = AsLargeInt();
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
    throw InvalidInteger(AsString());
  return static_cast<int>(n);
}

// Blank text reads as 0; any other unparsable text throws InvalidInteger.
long long TStringField::AsLargeInt() const {
  std::string s = AsString();
  long long n = 0;
  int r = ParseIntText(s, n);
  if (r < 0) throw InvalidInteger(s);
  return n;
}

double TStringField::AsFloat() const {
  std::string s = AsString();
  std::string_view t = Trim(s);
  if (t.empty()) return 0;
  double d;
  if (!ParseDouble(t, d)) throw InvalidFloat(s);
  return d;
}

// Blank text is day 0; otherwise ParseDMY must accept the whole string, or the not-a-date message
// is thrown.
TDateTime TStringField::AsDateTime() const {
  std::string s = AsString();
  if (Trim(s).empty()) return 0;
  auto d = ParseDMY(s);
  if (!d) throw EConvertError(NotADateMessage(s));
  return *d;
}

// Only the first character of the trimmed, upper-cased text decides. "yes" is true, "0.5" is
// false, and "maybe" throws.
bool TStringField::AsBoolean() const {
  std::string s = UpperCase(Trim(AsString()));
  if (s.empty()) return false;
  char c = s[0];
  if (c == 'T' || c == 'Y' || c == '1') return true;
  if (c == 'F' || c == 'N' || c == '0') return false;
  throw CannotConvert(*this, "логическое значение");
}

bool TStringField::StoresTextVerbatim() const {
  // Coerce below only cuts to the size, which the bulk load does too.
  return FieldNo() > 0 && !IsCalculated() && !ReadOnly && !OnValidate && !OnChange;
}

FieldValue TStringField::Coerce(const FieldValue& v) const {
  // Size counts characters. A 12-byte value of 6 characters with Size 5 is cut to 5 characters; a
  // 12-byte value of 5 characters stays whole.
  std::string s = v.ToString();
  // No more bytes than the size: no more characters either.
  if (Size() > 0 && s.size() > static_cast<std::size_t>(Size()) &&
      CharCount(s) > static_cast<std::size_t>(Size()))
    s = CutChars(s, Size());
  return FieldValue(std::move(s));
}

// ---------------------------------------------------------------- integers

TIntegerField::TIntegerField(std::string name) : TIntegerField(TFieldType::ftInteger, std::move(name)) {}

TIntegerField::TIntegerField(TFieldType type, std::string name) : TField(type, std::move(name)) {
  // Integer fields are right-justified by default.
  Alignment = TAlignment::taRightJustify;
}

TSmallintField::TSmallintField(std::string name) : TIntegerField(TFieldType::ftSmallint, std::move(name)) {}
TWordField::TWordField(std::string name) : TIntegerField(TFieldType::ftWord, std::move(name)) {}
TAutoIncField::TAutoIncField(std::string name) : TIntegerField(TFieldType::ftAutoInc, std::move(name)) {}
TLargeintField::TLargeintField(std::string name) : TIntegerField(TFieldType::ftLargeint, std::move(name)) {}

void TIntegerField::SetAsString(const std::string& s) {
  long long n = 0;
  int r = ParseIntText(s, n);
  // Blank text clears the field to null instead of storing 0; bad text throws before anything is
  // written.
  if (r == 0) {
    Clear();
    return;
  }
  if (r < 0) throw InvalidInteger(s);
  SetValue(FieldValue(n));
}

FieldValue TIntegerField::Coerce(const FieldValue& v) const {
  long long n = v.ToInt64();
  long long lo, hi;
  // The range depends on the type: ftWord takes 0..65535, so 70000 throws ERangeError.
  switch (DataType()) {
    case TFieldType::ftSmallint:
      lo = -32768;
      hi = 32767;
      break;
    case TFieldType::ftWord:
      lo = 0;
      hi = 65535;
      break;
    case TFieldType::ftLargeint:
      lo = std::numeric_limits<long long>::min();
      hi = std::numeric_limits<long long>::max();
      break;
    default:
      lo = std::numeric_limits<int>::min();
      hi = std::numeric_limits<int>::max();
      break;
  }
  // A nonzero MinValue or MaxValue replaces the type's range entirely. With MinValue 0 and
  // MaxValue 100 the range is 0..100, so -1 is refused.
  if (MinValue != 0 || MaxValue != 0) {
    lo = MinValue;
    hi = MaxValue;
  }
  if (n < lo || n > hi) throw ERangeError();
  return FieldValue(n);
}

std::string TIntegerField::FormatText(const FieldValue& v, bool display) const {
  long long n = v.ToInt64();
  const std::string& fmt = display ? DisplayFormat : EditFormat;
  // Formatting goes through a double when a display or edit format is set.
  if (!fmt.empty()) return FormatNumber(fmt, static_cast<double>(n));
  return std::to_string(n);
}

// ---------------------------------------------------------------- floats

TFloatField::TFloatField(std::string name) : TFloatField(TFieldType::ftFloat, std::move(name)) {}

TFloatField::TFloatField(TFieldType type, std::string name) : TField(type, std::move(name)) {
  Alignment = TAlignment::taRightJustify;
}

void TFloatField::SetAsString(const std::string& s) {
  std::string_view t = Trim(s);
  // Blank text clears the field to null.
  if (t.empty()) {
    Clear();
    return;
  }
  double d;
  // A typed decimal comma is accepted as the point.
  std::string norm(t);
  for (char& c : norm)
    if (c == ',') c = '.';
  if (!ParseDouble(norm, d)) throw InvalidFloat(s);
  SetValue(FieldValue(d));
}

FieldValue TFloatField::Coerce(const FieldValue& v) const { return FieldValue(v.ToDouble()); }

std::string TFloatField::FormatText(const FieldValue& v, bool display) const {
  double d = v.ToDouble();
  const std::string& fmt = display ? DisplayFormat : EditFormat;
  if (!fmt.empty()) return FormatNumber(fmt, d);
  // With no format the text has Precision significant digits, as NumberText renders them.
  return NumberText(d, Precision);
}

TCurrencyField::TCurrencyField(std::string name) : TFloatField(TFieldType::ftCurrency, std::move(name)) {}

std::string TCurrencyField::FormatText(const FieldValue& v, bool display) const {
  double d = v.ToDouble();
  const std::string& fmt = display ? DisplayFormat : EditFormat;
  if (!fmt.empty()) return FormatNumber(fmt, d);
  // Without a format, the display form groups thousands with two decimals (1234.5 shows
  // "1,234.50"), and the edit form uses Precision.
  return display ? FormatNumber("#,##0.00", d) : NumberText(d, Precision);
}

// ---------------------------------------------------------------- Boolean

TBooleanField::TBooleanField(std::string name) : TField(TFieldType::ftBoolean, std::move(name)) {
  // Boolean fields are centred.
  Alignment = TAlignment::taCenter;
}

void TBooleanField::SetAsString(const std::string& s) {
  std::string t(Trim(s));
  if (t.empty()) {
    Clear();
    return;
  }
  // DisplayValues holds "true-text;false-text", and either half matches without regard to case,
  // besides True/T/1 and False/F/0. With no ';' the false half is empty, which blank text cannot
  // reach because blank text was cleared above.
  auto semi = DisplayValues.find(';');
  std::string yes = DisplayValues.substr(0, semi);
  std::string no = semi == std::string::npos ? std::string() : DisplayValues.substr(semi + 1);
  if (SameText(t, yes) || SameText(t, "True") || SameText(t, "T") || t == "1") {
    SetValue(FieldValue(true));
  } else if (SameText(t, no) || SameText(t, "False") || SameText(t, "F") || t == "0") {
    SetValue(FieldValue(false));
  } else {
    throw EConvertError(
        Format("'%s' - неверное логическое значение для поля '%s'", t.c_str(), DisplayName().c_str()));
  }
}

FieldValue TBooleanField::Coerce(const FieldValue& v) const {
  // Coerce does not consult DisplayValues, only TRUE/T/1 and FALSE/F/0 after trimming and
  // upper-casing. A non-text kind other than bool, int or float reaches Text(), which throws.
  if (v.IsBool()) return v;
  if (v.IsInt()) return FieldValue(v.Int() != 0);
  if (v.IsFloat()) return FieldValue(v.Float() != 0);
  std::string t = UpperCase(Trim(v.Text()));
  if (t == "TRUE" || t == "T" || t == "1") return FieldValue(true);
  if (t == "FALSE" || t == "F" || t == "0") return FieldValue(false);
  throw EConvertError(
      Format("'%s' - неверное логическое значение для поля '%s'", v.Text().c_str(), DisplayName().c_str()));
}

std::string TBooleanField::FormatText(const FieldValue& v, bool) const {
  // With DisplayValues "Yes;No", true shows "Yes" and false "No". Without ';', true shows the
  // whole string and false shows an empty string.
  auto semi = DisplayValues.find(';');
  bool b = v.IsBool() ? v.Bool() : v.ToInt64() != 0;
  if (b) return DisplayValues.substr(0, semi);
  return semi == std::string::npos ? std::string() : DisplayValues.substr(semi + 1);
}

// ---------------------------------------------------------------- dates

TDateTimeField::TDateTimeField(std::string name) : TDateTimeField(TFieldType::ftDateTime, std::move(name)) {}
TDateTimeField::TDateTimeField(TFieldType type, std::string name) : TField(type, std::move(name)) {}
TDateField::TDateField(std::string name) : TDateTimeField(TFieldType::ftDate, std::move(name)) {}
TTimeField::TTimeField(std::string name) : TDateTimeField(TFieldType::ftTime, std::move(name)) {}

void TDateTimeField::SetAsString(const std::string& s) {
  // The untouched date mask ("  .  .    ") is the empty date.
  if (s.find_first_not_of(" ./-:") == std::string::npos) {
    // The empty date is stored as the value 0 and not as null: an integer for ftDate, a double for
    // the other types.
    SetValue(FieldValue(DataType() == TFieldType::ftDate ? FieldValue(0) : FieldValue(0.0)));
    return;
  }
  std::string t(Trim(s));
  std::string datePart = t, timePart;
  // The text before the first space is the date and the trimmed rest is the time.
  if (auto sp = t.find(' '); sp != std::string::npos) {
    datePart = t.substr(0, sp);
    timePart = std::string(Trim(std::string_view(t).substr(sp)));
  }
  auto d = ParseDMY(datePart);
  if (!d) throw EConvertError(NotADateMessage(s));
  double frac = 0;
  if (!timePart.empty()) {
    int h = 0, m = 0, sec = 0;
    char extra = 0;
    // %c catches trailing characters: "10:30" gives 2 and "10:30:15" gives 3, but "10:30:15x"
    // gives 4 and is refused. Seconds default to 0.
    int n = std::sscanf(timePart.c_str(), "%d:%d:%d%c", &h, &m, &sec, &extra);
    if (n < 2 || n > 3 || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59)
      throw EConvertError(NotADateMessage(s));
    // The time becomes a fraction of a day: 10:30 is 37800/86400 = 0.4375.
    frac = (h * 3600 + m * 60 + sec) / 86400.0;
  }
  // ftDate keeps only the day number and drops any time that was typed.
  if (DataType() == TFieldType::ftDate)
    SetValue(FieldValue(*d));
  else
    SetValue(FieldValue(*d + frac));
}

FieldValue TDateTimeField::Coerce(const FieldValue& v) const {
  if (v.IsText()) {
    std::string_view t = Trim(v.Text());
    if (t.empty()) return FieldValue(0.0);
    auto d = ParseDMY(t);
    if (!d) throw EConvertError(NotADateMessage(v.Text()));
    return FieldValue(static_cast<double>(*d));
  }
  return FieldValue(v.ToDouble());
}

FieldValue TDateField::Coerce(const FieldValue& v) const {
  FieldValue dt = TDateTimeField::Coerce(v);
  // Stores as an integer the day that DayOf gives for the coerced date-time.
  return FieldValue(static_cast<long long>(DayOf(dt.Float())));
}

std::string TDateTimeField::FormatText(const FieldValue& v, bool display) const {
  double d = v.ToDouble();
  // The edit form ignores DisplayFormat and always uses the default pattern below.
  std::string fmt = display ? DisplayFormat : std::string();
  if (fmt.empty()) {
    switch (DataType()) {
      case TFieldType::ftDate:
        fmt = "dd.mm.yyyy";
        break;
      case TFieldType::ftTime:
        fmt = "hh:nn:ss";
        break;
      default:
        // A date-time with no fraction shows only the date: 45000.0 shows the date, while 45000.5
        // adds "12:00:00".
        fmt = (d - std::floor(d)) == 0 ? "dd.mm.yyyy" : "dd.mm.yyyy hh:nn:ss";
        break;
    }
  }
  if (DataType() == TFieldType::ftTime) {
    // Times have no date part; show them even on day 0.
    return FormatDateTimePattern(fmt, d - std::floor(d) + 1.0);
  }
  return FormatDateTimePattern(fmt, d);
}

// ---------------------------------------------------------------- factory

std::unique_ptr<TField> CreateField(TFieldType type, const std::string& name, int size) {
  // The whole string family becomes TStringField, with size 20 when none is given, and ftTimeStamp
  // shares TDateTimeField. Any other type gives nullptr.
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftFixedWideChar: {
      auto f = std::make_unique<TStringField>(name, size > 0 ? size : 20);
      return f;
    }
    case TFieldType::ftSmallint:
      return std::make_unique<TSmallintField>(name);
    case TFieldType::ftInteger:
      return std::make_unique<TIntegerField>(name);
    case TFieldType::ftWord:
      return std::make_unique<TWordField>(name);
    case TFieldType::ftAutoInc:
      return std::make_unique<TAutoIncField>(name);
    case TFieldType::ftLargeint:
      return std::make_unique<TLargeintField>(name);
    case TFieldType::ftFloat:
      return std::make_unique<TFloatField>(name);
    case TFieldType::ftCurrency:
      return std::make_unique<TCurrencyField>(name);
    case TFieldType::ftBoolean:
      return std::make_unique<TBooleanField>(name);
    case TFieldType::ftDate:
      return std::make_unique<TDateField>(name);
    case TFieldType::ftTime:
      return std::make_unique<TTimeField>(name);
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
      return std::make_unique<TDateTimeField>(name);
    default:
      return nullptr;
  }
}

std::unique_ptr<TField> CreateField(const FieldDecl& decl) {
  auto f = CreateField(decl.type, decl.name, decl.size);
  // An unsupported type becomes an EDatabaseError naming the field and the type; the declared
  // origin, kind and display format are copied afterwards.
  if (!f)
    throw EDatabaseError(
        Format("Поле '%s': тип %s не поддерживается", decl.name.c_str(), FieldTypeName(decl.type)));
  f->Origin = decl.origin;
  f->FieldKind = decl.kind;
  f->DisplayFormat = decl.displayFormat;
  return f;
}

}  // namespace tilorm
