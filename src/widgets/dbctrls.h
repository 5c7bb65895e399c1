// Data-aware controls: each one edits one field of its data source's current
// record. A control shows the field's display text, and its edit text while
// it has the focus; typing starts an edit of the record, and the typed text
// goes into the field when the focus leaves or the record is saved. A text
// the field refuses (a date that is not one) shows its message and keeps the
// focus in the control with the text as typed.
//
// Characters the file's code page lacks are mapped as the user types, so what
// the screen shows is what the file will hold.
#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "storage/dataset.h"

namespace tilorm {

// The link of one control to one field.
class TFieldDataLink : public TDataLink {
 public:
  void SetFieldName(const std::string& name);
  const std::string& FieldName() const { return fieldName_; }
  // The bound field while the dataset is open, else nullptr.
  TField* Field() const { return field_; }
  // The field may be typed into now (or after starting an edit).
  bool CanModify() const;
  // Starts an edit when needed; a refusal (a locked record) shows its
  // message and answers false.
  bool StartEdit();

  std::function<void()> OnDataChange;  // show the field's value
  std::function<void()> OnUpdateData;  // write the control's pending text
  std::function<void()> OnActiveChange;
  std::function<void()> OnEditingChange;
  std::function<void()> OnFocusControl;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void DataSetChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;
  void FocusControl(TField* field) override;

 private:
  void Resolve();
  std::string fieldName_;
  TField* field_ = nullptr;
};

// Values a text control offers while the clerk types: the most frequent
// value that starts with the typed text (letters compared without case).
// Shared by the controls of one field; filled by whoever reads the values.
class TCompletionValues {
 public:
  // Adds `times` uses of the value (blank values are left out).
  void Add(const QString& value, int times = 1);
  void Clear();
  int Size() const { return static_cast<int>(values_.size()); }
  // The best value longer than `typed` that starts with it; empty if none.
  QString Complete(const QString& typed) const;
  // What Ctrl+Right offers: the completion of `typed`, and for an empty
  // text the most used value.
  QString Offer(const QString& typed) const;
  // A field's distinct values are kept up to this many.
  static constexpr int kMaxValues = 5000;

 private:
  struct Value {
    QString text;
    int uses = 0;
  };
  // By the upper-cased text, so that a prefix is one range.
  std::map<QString, Value> values_;
};

// The part of `offered` (a completion of `typed`) that Ctrl+Right takes:
// the rest of the current word and the blanks after it. Empty when the
// offer does not go on from `typed`.
QString NextWordOfOffer(const QString& offered, const QString& typed);

// Upper: capitals as typed. LatinCode: a code in Latin capitals, keys typed
// with the Russian layout on giving the letters of the US layout.
enum class TEditCharCase { Normal, Upper, LatinCode };

// What the controls share: binding, the code page, read-only greying.
class TDBControl {
 public:
  virtual ~TDBControl() = default;
  void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataField(const std::string& name) { link_.SetFieldName(name); }
  const std::string& DataField() const { return link_.FieldName(); }
  TField* Field() const { return link_.Field(); }

 protected:
  TFieldDataLink link_;
  CodePage codePage_ = CodePage::Cp866;
};

// Line edit. Optional: maximum length in characters (0: the field's size
// for text fields), capitals as typed, an input mask, digits only, keys
// that are ignored.
class TDBEdit : public QLineEdit, public TDBControl {
  Q_OBJECT

 public:
  explicit TDBEdit(QWidget* parent = nullptr);
  ~TDBEdit() override;

  void SetMaxChars(int n);
  void SetCharCase(TEditCharCase c) { charCase_ = c; }
  // A Qt input mask ("99.99.9999; "); the text with the mask's separators
  // and blanks goes into the field.
  void SetEditMask(const QString& mask);
  // Only digits can be typed, at most `n` (the mask of a number column).
  void SetDigitsOnly(int n);
  void SetIgnoredChars(const QString& chars) { ignored_ = chars; }
  // Read-only, greyed and left out when moving with Tab.
  void SetReadOnlyGreyed(bool on);
  bool Modified() const { return modified_; }
  // Writes a pending typed text into the field; false (and the message
  // shown) when the field refused it.
  bool CommitEdit();
  // The text that goes into the field.
  QString FieldTextOfControl() const;
  // Replaces the control's text as if the clerk had typed it.
  void TypeOver(const QString& text);
  // The values completed as the clerk types (nullptr: none).
  void SetCompletion(std::shared_ptr<const TCompletionValues> values) { completion_ = std::move(values); }
  // Called when a typed character filled the control: every place of its
  // mask, or (without one) its maximum length, or what IsWhole accepts.
  std::function<void()> OnFilled;
  // Whether a text without a mask is complete before the maximum length.
  std::function<bool(const QString&)> IsWhole;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Throws when the typed text must not go into the field as it shows.
  virtual void CheckTyped() const {}
  // The text typed was replaced (shown from the field, or typed over).
  virtual void TypingRestarted() {}
  void ShowField();

 private:
  void OnTextEdited(const QString& text);
  void ApplyReadOnly();
  void CompleteTyped();
  bool TakeNextWord();
  bool Filled() const;
  std::shared_ptr<const TCompletionValues> completion_;
  int lastTypedLength_ = 0;
  int maxChars_ = 0;
  bool explicitMax_ = false;
  TEditCharCase charCase_ = TEditCharCase::Normal;
  QString ignored_;
  bool modified_ = false;
  bool greyed_ = false;
  bool updating_ = false;
  bool committing_ = false;
};

// Date entry: the mask "99.99.9999; " over dd.mm.yyyy; the untouched mask
// is the empty date, any other text must be a date ("'%s' не дата.").
// Entering the control, by key or by mouse, selects the whole date, so that
// typing replaces it; digits typed past the date's end make the date
// refused, since what it shows is not what was typed.
class TDBDateEdit : public TDBEdit {
  Q_OBJECT

 public:
  explicit TDBDateEdit(QWidget* parent = nullptr);
  static constexpr const char* kOverflow = "Набрано больше цифр, чем помещается в дату '%s'.";

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void CheckTyped() const override;
  void TypingRestarted() override { overflow_ = false; }

 private:
  bool selectOnClick_ = false;
  bool overflow_ = false;
};

// Drop-down list; every item stands for a stored value (its text, or a code).
class TDBComboBox : public QComboBox, public TDBControl {
  Q_OBJECT

 public:
  explicit TDBComboBox(QWidget* parent = nullptr);
  ~TDBComboBox() override;
  // Items shown, with the value each one stores.
  void SetItems(const std::vector<std::pair<std::string, std::string>>& items);
  // Items that store their own text.
  void SetTextItems(const std::vector<std::string>& items);
  std::string ValueOf(int index) const;

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  void ShowField();
  void Choose(int index);
  std::vector<std::string> values_;
  bool updating_ = false;
};

// Check box storing "1" when checked and "0" when not; the field's trimmed
// text is compared with those.
class TDBCheckBox : public QCheckBox, public TDBControl {
  Q_OBJECT

 public:
  explicit TDBCheckBox(const QString& caption, QWidget* parent = nullptr);
  ~TDBCheckBox() override;
  std::string ValueChecked = "1";
  std::string ValueUnchecked = "0";

 private:
  void ShowField();
  void Toggle(bool checked);
  bool updating_ = false;
};

// Multi-line edit of a single text field; line breaks become blanks, since
// the column holds one line.
class TDBMemo : public QPlainTextEdit, public TDBControl {
  Q_OBJECT

 public:
  explicit TDBMemo(QWidget* parent = nullptr);
  ~TDBMemo() override;
  void SetMaxChars(int n) { maxChars_ = n; }
  bool Modified() const { return modified_; }
  bool CommitEdit();
  // Rows of text the control shows without scrolling.
  void SetVisibleLines(int n);
  // Replaces the control's text as if the clerk had typed it.
  void TypeOver(const QString& text);
  void SetCompletion(std::shared_ptr<const TCompletionValues> values) { completion_ = std::move(values); }

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void ShowField();
  void OnChanged();
  int Limit() const;
  void CompleteTyped(int lengthBefore);
  bool TakeNextWord();
  std::shared_ptr<const TCompletionValues> completion_;
  int lastLength_ = 0;
  int maxChars_ = 0;
  bool modified_ = false;
  bool updating_ = false;
};

// A label showing a field's display text.
class TDBText : public QLabel, public TDBControl {
  Q_OBJECT

 public:
  explicit TDBText(QWidget* parent = nullptr);
  ~TDBText() override;
  // Runs after the text was shown (the frame recolours the amount).
  std::function<void()> OnShown;

 private:
  void ShowField();
};

// The card's keyboard: Enter and Down move the focus to the next control,
// Up to the previous one (the key is consumed); controls that cannot take
// the focus are skipped. Enter (and a control that moves on by itself) also
// passes over the controls PassOver names, fields the clerk leaves empty
// coupon after coupon; Down, Up and Tab stop at every control. Past the
// last control the focus goes to the control set with SetAfterLast (a
// child list), else back to the first.
// A control filled to its last place moves on by itself (Advance); an Enter
// pressed right after that is taken as that move, so a clerk used to
// pressing it never skips a field.
class TCardNavigator : public QObject {
  Q_OBJECT

 public:
  explicit TCardNavigator(QObject* parent = nullptr) : QObject(parent) {}
  // The controls in their tab order; the Tab order of the widgets is set too.
  void SetControls(const std::vector<QWidget*>& controls);
  // The first control that can take the focus, or nullptr.
  QWidget* First() const;
  QWidget* Last() const;
  void SetAfterLast(QWidget* w) { afterLast_ = w; }
  // passOver: leave out the controls PassOver names (the Enter move).
  void Move(QWidget* from, int direction, bool passOver = false);
  void Advance(QWidget* from);
  std::function<bool(QWidget*)> PassOver;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static bool CanFocus(QWidget* w);
  std::vector<QWidget*> controls_;
  QWidget* afterLast_ = nullptr;
  QWidget* advancedTo_ = nullptr;
};

// The text as the file will hold it: characters the code page lacks mapped,
// cut to `maxChars` characters (0: no limit).
std::string FitTyped(const std::string& text, CodePage cp, int maxChars);

}  // namespace tilorm
