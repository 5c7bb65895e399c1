// Field values and the field classes of the dataset base.
//
// A field reads and writes one value of the dataset's current record (or of
// the record the dataset's state selects: the record being calculated, the
// old values while editing, a display row …). Values in memory: text as UTF-8,
// whole numbers as 64-bit integers, floats and money as doubles, dates as whole
// day numbers (held as integers), date-times as days plus the day fraction.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/dates.h"
#include "core/numtext.h"
#include "storage/fieldtype.h"

namespace tilorm {

class TDataSet;
class TField;

// A field value or null. Constructors are explicit about the kind so that a
// text literal never turns into a Boolean.
class FieldValue {
 public:
  FieldValue() = default;
  FieldValue(std::nullptr_t) {}
  FieldValue(const char* s) : v_(std::string(s ? s : "")) {}
  FieldValue(std::string s) : v_(std::move(s)) {}
  FieldValue(std::string_view s) : v_(std::string(s)) {}
  FieldValue(int v) : v_(static_cast<long long>(v)) {}
  FieldValue(unsigned v) : v_(static_cast<long long>(v)) {}
  FieldValue(long v) : v_(static_cast<long long>(v)) {}
  FieldValue(long long v) : v_(v) {}
  FieldValue(double v) : v_(v) {}
  FieldValue(bool v) : v_(v) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
  bool IsText() const { return std::holds_alternative<std::string>(v_); }
  bool IsInt() const { return std::holds_alternative<long long>(v_); }
  bool IsFloat() const { return std::holds_alternative<double>(v_); }
  bool IsBool() const { return std::holds_alternative<bool>(v_); }

  // Accessors of the held kind; calling the wrong one throws EConvertError.
  const std::string& Text() const;
  long long Int() const;
  double Float() const;
  bool Bool() const;

  // Numeric value of an integer, float or Boolean (1/0); text is parsed
  // ("." as the decimal point). Throws EConvertError when there is none.
  double ToDouble() const;
  long long ToInt64() const;
  // The same, or nothing for null and for what holds no number.
  std::optional<double> TryDouble() const;
  std::optional<long long> TryInt64() const;
  // Plain text form ("" for null; floats with up to 15 significant digits).
  std::string ToString() const&;
  // The same, taking a held text instead of copying it.
  std::string ToString() &&;

  bool operator==(const FieldValue& o) const { return v_ == o.v_; }

 private:
  std::variant<std::monostate, std::string, long long, double, bool> v_;
};

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// One column as the storage describes it at open (the DBF engine derives a
// TDFieldDef from it with the column's type letter).
struct TFieldDef {
  std::string name;
  TFieldType dataType = TFieldType::ftUnknown;
  int size = 0;
  bool required = false;
  int fieldNo = 0;  // 1-based
  virtual ~TFieldDef() = default;
};

using TFieldNotify = std::function<void(TField&)>;
// display: true for the display text, false for the edit text.
using TFieldGetText = std::function<void(TField&, std::string& text, bool display)>;
using TFieldSetText = std::function<void(TField&, const std::string& text)>;

class TField {
 public:
  TField(TFieldType type, std::string name, int size = 0);
  virtual ~TField();
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  // Published properties.
  std::string FieldName;
  std::string DisplayLabel;   // empty: the field name
  std::string Origin;         // for N columns "w.d" (width.decimals)
  std::string DisplayFormat;  // numbers: "0.00", "#,##0"; dates: "dd.mm.yyyy"
  std::string EditFormat;     // numbers only; empty: plain text
  std::string EditMask;       // used by the data-aware controls
  bool ReadOnly = false;
  bool Required = false;
  bool Visible = true;
  int DisplayWidth = 0;  // characters; 0: a default from the type and size
  TAlignment Alignment = TAlignment::taLeftJustify;
  TFieldKind FieldKind = TFieldKind::fkData;

  TFieldGetText OnGetText;
  TFieldSetText OnSetText;
  TFieldNotify OnChange;
  TFieldNotify OnValidate;  // before a value is stored; throw to refuse it

  TFieldType DataType() const { return dataType_; }
  int Size() const { return size_; }
  void SetSize(int size);  // only while the dataset is closed
  // Field number of the bound column (1-based); 0 when unbound; -1 for
  // calculated fields.
  int FieldNo() const { return fieldNo_; }
  bool IsCalculated() const { return FieldKind == TFieldKind::fkCalculated; }
  const std::string& DisplayName() const { return DisplayLabel.empty() ? FieldName : DisplayLabel; }
  int GetDisplayWidth() const;
  TDataSet* DataSet() const { return dataSet_; }
  // Position in the dataset's field list.
  int Index() const { return index_; }
  // True for a field the dataset created from the storage's column list at
  // open; such fields are destroyed again at close.
  bool AutoCreated() const { return autoCreated_; }

  // The raw value as the current state selects it.
  FieldValue Value() const;
  void SetValue(const FieldValue& v);
  bool IsNull() const { return Value().IsNull(); }
  void Clear() { SetValue(FieldValue()); }
  // The value of the record as it was when editing started / as edited.
  FieldValue OldValue() const;
  FieldValue NewValue() const;

  std::string AsString() const { return AsStringOf(Value()); }
  // What AsString gives for a value already read from this field.
  virtual std::string AsStringOf(FieldValue v) const;
  virtual void SetAsString(const std::string& s);
  virtual int AsInteger() const;
  virtual void SetAsInteger(int v);
  virtual long long AsLargeInt() const;
  virtual void SetAsLargeInt(long long v);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double v);
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime v);
  virtual bool AsBoolean() const;

  // Edit text (what a control shows while editing) and display text; both
  // go through OnGetText when it is set.
  std::string Text() const;
  std::string DisplayText() const;
  // Typed text: OnSetText when set, otherwise the field's text parser.
  void SetText(const std::string& text);

  // Asks the data-aware controls bound to this field to take the focus.
  void FocusControl();

  // Whether a text assigned to this field reaches its column as it is, but
  // for the code page and the cut to the size: a stored text field that
  // nothing watches (no OnValidate, no OnChange) and that may be written.
  // A bulk load then puts the column's bytes in itself. A field class that
  // reshapes what it is given says no.
  virtual bool StoresTextVerbatim() const { return false; }

 protected:
  // Converts an assigned value to this field's stored kind; throws
  // EConvertError when it cannot.
  virtual FieldValue Coerce(const FieldValue& v) const;
  // Default edit / display texts of a non-null value.
  virtual std::string FormatText(const FieldValue& v, bool display) const;

 private:
  friend class TDataSet;
  TFieldType dataType_;
  int size_;
  int fieldNo_ = 0;
  int index_ = -1;
  int calcIndex_ = -1;  // slot in a record buffer's calculated area
  bool autoCreated_ = false;
  TDataSet* dataSet_ = nullptr;
};

class TStringField : public TField {
 public:
  explicit TStringField(std::string name, int size = 20);
  std::string AsStringOf(FieldValue v) const override;
  void SetAsString(const std::string& s) override;
  int AsInteger() const override;
  long long AsLargeInt() const override;
  double AsFloat() const override;
  TDateTime AsDateTime() const override;
  bool AsBoolean() const override;
  bool StoresTextVerbatim() const override;

 protected:
  FieldValue Coerce(const FieldValue& v) const override;
};

// Whole numbers; the range is checked on assignment.
class TIntegerField : public TField {
 public:
  explicit TIntegerField(std::string name);
  void SetAsString(const std::string& s) override;
  long long MinValue = 0, MaxValue = 0;  // both 0: the type's own range

 protected:
  TIntegerField(TFieldType type, std::string name);
  FieldValue Coerce(const FieldValue& v) const override;
  std::string FormatText(const FieldValue& v, bool display) const override;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(std::string name);
};

class TWordField : public TIntegerField {
 public:
  explicit TWordField(std::string name);
};

class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(std::string name);
};

class TLargeintField : public TIntegerField {
 public:
  explicit TLargeintField(std::string name);
};

class TFloatField : public TField {
 public:
  explicit TFloatField(std::string name);
  void SetAsString(const std::string& s) override;
  int Precision = 15;  // significant digits of the plain text form

 protected:
  TFloatField(TFieldType type, std::string name);
  FieldValue Coerce(const FieldValue& v) const override;
  std::string FormatText(const FieldValue& v, bool display) const override;
};

// Money; displayed with two decimals unless a display format says otherwise.
class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(std::string name);

 protected:
  std::string FormatText(const FieldValue& v, bool display) const override;
};

class TBooleanField : public TField {
 public:
  explicit TBooleanField(std::string name);
  void SetAsString(const std::string& s) override;
  // "true text;false text" for AsString and display.
  std::string DisplayValues = "True;False";

 protected:
  FieldValue Coerce(const FieldValue& v) const override;
  std::string FormatText(const FieldValue& v, bool display) const override;
};

// Date-times: days from 30.12.1899 plus the day fraction.
class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(std::string name);
  // Empty text, or text holding nothing but blanks and the separators of
  // the date mask, gives the empty date 0; anything else must be a date
  // ("'%s' не дата." otherwise).
  void SetAsString(const std::string& s) override;

 protected:
  TDateTimeField(TFieldType type, std::string name);
  FieldValue Coerce(const FieldValue& v) const override;
  std::string FormatText(const FieldValue& v, bool display) const override;
};

// Dates: whole day numbers; a date below 1 is empty.
class TDateField : public TDateTimeField {
 public:
  explicit TDateField(std::string name);

 protected:
  FieldValue Coerce(const FieldValue& v) const override;
};

class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(std::string name);
};

// Creates the field class that belongs to a data type; nullptr for types that
// cannot be exposed (ftUnknown, blobs).
std::unique_ptr<TField> CreateField(TFieldType type, const std::string& name, int size);
// A field from its declaration (name, type, size, Origin, kind, display
// format); text fields declared without a size get 20.
std::unique_ptr<TField> CreateField(const FieldDecl& decl);

}  // namespace tilorm
