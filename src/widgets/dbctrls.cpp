/*
 * Data-aware Qt widgets (a line edit, a date edit, a combo box, a check box, a memo and a label)
 * each own a TFieldDataLink and bind to one dataset field through its callbacks for data, active,
 * editing and update changes and for focus requests. The first keystroke starts the dataset's edit
 * through the link. The typed text is then normalized for case, code page and length, and may be
 * completed from a TCompletionValues list ranked by use. The text is written to the field by
 * CommitEdit when focus leaves the control, or by OnUpdateData while the record is saved.
 * updating_ flags keep text set by code from being handled as typing. TCardNavigator filters key
 * presses on an ordered control list to move focus with Enter, Up and Down.
 */
#include "widgets/dbctrls.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>

#include "widgets/qtext.h"

namespace tilorm {

std::string FitTyped(const std::string& text, CodePage cp, int maxChars) {
  // The text is fitted to the code page first, then cut to maxChars characters; 0 or less means no
  // limit.
  std::string t = FitToCodePage(text, cp);
  if (maxChars > 0 && CharCount(t) > static_cast<std::size_t>(maxChars)) t = CutChars(t, maxChars);
  return t;
}

namespace {

bool IsTextField(TField* f) { return f && IsTextType(f->DataType()); }

// The field's text for the control: the edit text while the control has
// the focus and the field can be typed into, the display text otherwise.
QString FieldTextFor(TFieldDataLink& link, bool focused) {
  TField* f = link.Field();
  if (!f) return {};
  try {
    // The editable text is shown only to a focused, modifiable control; otherwise the display text
    // is shown. Any exception while reading gives empty text.
    return Q(focused && link.CanModify() ? f->Text() : f->DisplayText());
  } catch (const std::exception&) {
    return {};
  }
}

void GreyBase(QWidget* w, bool on) {
  QPalette pal = w->palette();
  // When on, the base colour takes the window colour so the control looks greyed; when off, the
  // default base colour returns.
  pal.setColor(QPalette::Base, on ? w->palette().color(QPalette::Window) : QPalette().color(QPalette::Base));
  w->setPalette(pal);
}

// Ctrl+Right takes the next word of a completion offered (or, in an empty
// control, of the value used most); where nothing is offered it moves the
// cursor by a word as usual.
bool IsTakeWordKey(const QKeyEvent& event) {
  // The keypad modifier is stripped so that Ctrl+Right on the numeric keypad counts too.
  return event.key() == Qt::Key_Right && (event.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

}  // namespace

// ================================================================ completion

void TCompletionValues::Add(const QString& value, int times) {
  const QString text = value.trimmed();
  if (text.isEmpty() || times <= 0) return;
  // Keys are trimmed and uppercased, so "smith" and "Smith " count as one value; the first
  // spelling seen is kept as its text.
  const QString key = text.toUpper();
  auto it = values_.find(key);
  if (it == values_.end()) {
    // At kMaxValues new values are dropped, but existing ones still gain uses.
    if (Size() >= kMaxValues) return;
    it = values_.emplace(key, Value{text, 0}).first;
  }
  it->second.uses += times;
}

void TCompletionValues::Clear() { values_.clear(); }

QString TCompletionValues::Complete(const QString& typed) const {
  if (typed.isEmpty()) return {};
  const QString key = typed.toUpper();
  // A text that is a value itself stays as it is («Иванова» is not made
  // «Иванова-Петрова»).
  if (values_.count(key)) return {};
  const Value* best = nullptr;
  // values_ is ordered by key, so every key starting with the typed text follows lower_bound
  // contiguously. Keys equal in length to the typed text are skipped, and among equal use counts
  // the earliest key wins.
  for (auto it = values_.lower_bound(key); it != values_.end() && it->first.startsWith(key); ++it) {
    if (it->first.size() == key.size()) continue;
    if (!best || it->second.uses > best->uses) best = &it->second;
  }
  // The clerk's own letters stay as typed; the rest comes from the value.
  return best ? typed + best->text.mid(typed.size()) : QString();
}

QString TCompletionValues::Offer(const QString& typed) const {
  // With nothing typed, the most used value overall is offered.
  if (!typed.isEmpty()) return Complete(typed);
  const Value* best = nullptr;
  for (const auto& [key, value] : values_)
    if (!best || value.uses > best->uses) best = &value;
  return best ? best->text : QString();
}

QString NextWordOfOffer(const QString& offered, const QString& typed) {
  // The prefix test ignores case because Complete keeps the clerk's own letters as typed.
  if (offered.size() <= typed.size() || !offered.startsWith(typed, Qt::CaseInsensitive)) return {};
  qsizetype end = typed.size();
  while (end < offered.size() && !offered[end].isSpace()) ++end;
  while (end < offered.size() && offered[end].isSpace()) ++end;
  // For offered "New York City": typed "New" yields only " ", and typed "New " yields "York ".
  return offered.mid(typed.size(), end - typed.size());
}

// ================================================================ link

void TFieldDataLink::SetFieldName(const std::string& name) {
  fieldName_ = name;
  Resolve();
  // Controls refresh at once to show the newly named field.
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::Resolve() {
  TDataSet* ds = DataSet();
  // field_ is null while inactive or unnamed, which is why callers check Field().
  field_ = Active() && ds && !fieldName_.empty() ? ds->FindField(fieldName_) : nullptr;
}

bool TFieldDataLink::CanModify() const {
  TDataSet* ds = DataSet();
  return field_ && ds && Active() && !field_->ReadOnly && !field_->IsCalculated() && ds->CanModify();
}

bool TFieldDataLink::StartEdit() {
  if (Editing()) return true;
  if (!CanModify()) return false;
  bool ok = false;
  // ok stays false unless Edit runs under RunGuarded and returns true.
  RunGuarded([&] { ok = Edit(); });
  return ok;
}

void TFieldDataLink::ActiveChanged() {
  Resolve();
  if (OnActiveChange) OnActiveChange();
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange();
}

void TFieldDataLink::DataSetChanged() {
  // The field is looked up again because the dataset's fields may have changed.
  Resolve();
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::RecordChanged(TField* field) {
  // A null field means the whole record changed.
  if ((!field || field == field_) && OnDataChange) OnDataChange();
}

void TFieldDataLink::UpdateData() {
  if (OnUpdateData) OnUpdateData();
}

void TFieldDataLink::FocusControl(TField* field) {
  if (field && field == field_ && OnFocusControl) OnFocusControl();
}

// ================================================================ edit

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent) {
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnActiveChange = [this] { ApplyReadOnly(); };
  link_.OnEditingChange = [this] { ApplyReadOnly(); };
  link_.OnUpdateData = [this] {
    // Called while the record is being saved: a refusal ends the save.
    if (modified_ && Field()) {
      CheckTyped();
      Field()->SetText(S(FieldTextOfControl()));
      modified_ = false;
    }
  };
  link_.OnFocusControl = [this] { setFocus(); };
  connect(this, &QLineEdit::textEdited, this, &TDBEdit::OnTextEdited);
  ApplyReadOnly();
}

// Detaching stops the link calling the callbacks, which capture this, after destruction.
TDBEdit::~TDBEdit() { link_.SetDataSource(nullptr); }

void TDBEdit::SetMaxChars(int n) {
  maxChars_ = std::max(n, 0);
  explicitMax_ = true;
  // Under a mask the mask governs the length; 32767 is QLineEdit's usual maximum.
  if (inputMask().isEmpty()) setMaxLength(maxChars_ > 0 ? maxChars_ : 32767);
}

void TDBEdit::SetEditMask(const QString& mask) {
  setInputMask(mask);
  ShowField();
}

void TDBEdit::SetDigitsOnly(int n) {
  setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(n)), this));
  // This also marks the limit as explicit, so the field's size will not replace it.
  SetMaxChars(n);
}

void TDBEdit::SetReadOnlyGreyed(bool on) {
  greyed_ = on;
  // NoFocus also keeps the navigator off it, because CanFocus requires Tab focus.
  setFocusPolicy(on ? Qt::NoFocus : Qt::StrongFocus);
  GreyBase(this, on);
  ApplyReadOnly();
}

void TDBEdit::ApplyReadOnly() {
  TDataSet* ds = link_.DataSet();
  const bool open = link_.Active() && Field() && ds;
  // The control is editable only when it is not greyed, is linked to an active dataset with a
  // field, and that field can be modified.
  setReadOnly(greyed_ || !open || !link_.CanModify());
}

// Under a mask displayText keeps the separators and blanks in place, so the field gets text in the
// mask's layout.
QString TDBEdit::FieldTextOfControl() const { return inputMask().isEmpty() ? text() : displayText(); }

void TDBEdit::ShowField() {
  // Field()->SetText inside CommitEdit raises data changes; the control is not reset mid-commit,
  // and CommitEdit redisplays afterwards.
  if (committing_) return;
  updating_ = true;
  TField* f = Field();
  // The field's size becomes the limit only when SetMaxChars was never called.
  if (f && !explicitMax_ && IsTextField(f)) {
    maxChars_ = f->Size();
    if (inputMask().isEmpty()) setMaxLength(maxChars_ > 0 ? maxChars_ : 32767);
  }
  setText(FieldTextFor(link_, hasFocus()));
  modified_ = false;
  // This sets the baseline that later typing must exceed before completion is offered.
  lastTypedLength_ = static_cast<int>(text().size());
  TypingRestarted();
  updating_ = false;
  ApplyReadOnly();
}

void TDBEdit::OnTextEdited(const QString& typed) {
  if (updating_) return;
  int pos = cursorPosition();
  if (!link_.Editing()) {
    // Starting the edit rereads the record into the controls; the text just
    // typed is put back afterwards.
    if (!link_.StartEdit()) {
      ShowField();
      return;
    }
    // Restores the typed text and cursor that starting the edit overwrote.
    updating_ = true;
    setText(typed);
    setCursorPosition(pos);
    updating_ = false;
  }
  modified_ = true;
  std::string t = S(typed);
  if (charCase_ == TEditCharCase::Upper) t = UpperCase(t);
  if (charCase_ == TEditCharCase::LatinCode) t = LatinOfRussianKeys(t);
  if (inputMask().isEmpty()) t = FitTyped(t, codePage_, maxChars_);
  // The text is rewritten only when normalizing changed it. For example, 12 characters typed
  // against a limit of 10 leave the cursor at 10.
  if (Q(t) != typed) {
    updating_ = true;
    if (inputMask().isEmpty()) {
      setText(Q(t));
    } else {
      // Keep the mask's blanks where they are.
      QString d = displayText();
      QString u = Q(UpperCase(S(d)));
      setText(u);
    }
    setCursorPosition(std::min(pos, static_cast<int>(text().size())));
    updating_ = false;
  }
  // The length is captured before CompleteTyped moves the baseline.
  const int before = lastTypedLength_;
  CompleteTyped();
  // OnFilled fires only when typing added characters at the end and no offered rest is selected,
  // so a shown completion holds it back.
  if (OnFilled && typed.size() > before && !hasSelectedText() && cursorPosition() >= text().size() &&
      Filled())
    OnFilled();
}

bool TDBEdit::Filled() const {
  if (!inputMask().isEmpty()) return hasAcceptableInput() && cursorPosition() >= displayText().size();
  // IsWhole can declare the text complete before the length limit is reached.
  if (IsWhole && IsWhole(text())) return true;
  return maxChars_ > 0 && text().size() >= maxChars_;
}

void TDBEdit::CompleteTyped() {
  const QString typed = text();
  const int before = lastTypedLength_;
  lastTypedLength_ = static_cast<int>(typed.size());
  // Only a text that grew at its end is completed: Backspace and Delete
  // take the offered rest away again.
  if (!completion_ || !inputMask().isEmpty() || typed.size() <= before || hasSelectedText() ||
      cursorPosition() != typed.size())
    return;
  QString full = completion_->Complete(typed);
  if (full.isEmpty()) return;
  // The completion is fitted to the same limit; if that leaves it no longer than the typed text,
  // nothing is offered.
  full = Q(FitTyped(S(full), codePage_, maxChars_));
  if (full.size() <= typed.size()) return;
  updating_ = true;
  setText(full);
  // The negative length selects backwards. For example, typed "smi" and full "smithson" give
  // setSelection(8, -5), which selects "thson" with the cursor after "smi", so the next key
  // replaces the offer.
  setSelection(static_cast<int>(full.size()), static_cast<int>(typed.size() - full.size()));
  updating_ = false;
}

bool TDBEdit::TakeNextWord() {
  if (!completion_ || !inputMask().isEmpty() || isReadOnly()) return false;
  // The clerk's own text is what stands before the offered (selected) rest.
  const bool offerShown = hasSelectedText();
  if (offerShown ? selectionEnd() != text().size() : cursorPosition() != text().size()) return false;
  const QString typed = offerShown ? text().left(selectionStart()) : text();
  // With an offer shown, the word comes from the selected rest; otherwise it comes from Offer,
  // which gives the most used value when the control is empty.
  const QString word = NextWordOfOffer(offerShown ? text() : completion_->Offer(typed), typed);
  if (word.isEmpty()) return false;
  // Typed as if by the clerk: the edit starts and the rest is offered again.
  setSelection(static_cast<int>(typed.size()), static_cast<int>(text().size() - typed.size()));
  insert(word);
  return true;
}

void TDBEdit::TypeOver(const QString& value) {
  // The value is refused only when the control is read-only and the field cannot be modified.
  if (isReadOnly() && !link_.CanModify()) return;
  // The value given is taken whole, not completed further.
  auto completion = std::move(completion_);
  selectAll();
  insert(value);
  // The completion source is moved out so that CompleteTyped finds none during the insert, then it
  // is put back.
  completion_ = std::move(completion);
  lastTypedLength_ = static_cast<int>(text().size());
}

bool TDBEdit::CommitEdit() {
  // committing_ blocks re-entry while the field's SetText raises callbacks.
  if (!modified_ || !Field() || committing_) return true;
  committing_ = true;
  bool ok = RunGuarded([this] {
    // EAbort, or a throw from CheckTyped, makes RunGuarded report failure, leaving the typed text
    // for correction.
    if (!link_.Editing() && !link_.StartEdit()) throw EAbort();
    CheckTyped();
    Field()->SetText(S(FieldTextOfControl()));
  });
  committing_ = false;
  if (ok) ShowField();
  return ok;
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
  // Characters listed in ignored_ are swallowed.
  if (!event->text().isEmpty() && !ignored_.isEmpty() && ignored_.contains(event->text())) {
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape && modified_) {
    // Escape drops the typed text and shows the field's value again, which also clears modified_.
    ShowField();
    selectAll();
    event->accept();
    return;
  }
  if (IsTakeWordKey(*event) && TakeNextWord()) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TDBEdit::focusInEvent(QFocusEvent* event) {
  // Pending typed text is not overwritten when focus comes back.
  if (!modified_) ShowField();
  QLineEdit::focusInEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A popup or another window taking the focus is not leaving the control.
  if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
  if (!modified_) {
    // Losing focus switches to the display text.
    ShowField();
    return;
  }
  if (!CommitEdit()) {
    // The refocus is deferred with a zero timer, so it runs after the current focus change
    // completes.
    QTimer::singleShot(0, this, [this] {
      setFocus(Qt::OtherFocusReason);
      selectAll();
    });
  }
}

TDBDateEdit::TDBDateEdit(QWidget* parent) : TDBEdit(parent) { SetEditMask(QStringLiteral("99.99.9999; ")); }

void TDBDateEdit::focusInEvent(QFocusEvent* event) {
  TDBEdit::focusInEvent(event);
  // A click would put the cursor where it landed: the press that follows
  // selects instead.
  selectOnClick_ = event->reason() == Qt::MouseFocusReason;
  // Keyboard entry selects the whole date so that typing replaces it.
  if (!selectOnClick_) selectAll();
}

void TDBDateEdit::mousePressEvent(QMouseEvent* event) {
  TDBEdit::mousePressEvent(event);
  if (selectOnClick_) {
    selectOnClick_ = false;
    selectAll();
  }
}

void TDBDateEdit::keyPressEvent(QKeyEvent* event) {
  const QString t = event->text();
  // A digit typed with the cursor past the mask's end is noted in overflow_.
  if (t.size() == 1 && t.at(0).isDigit()) {
    const int length = static_cast<int>(displayText().size());
    if (hasSelectedText() && selectionStart() == 0 && selectedText().size() >= length)
      overflow_ = false;  // the whole date is typed anew
    else if (!hasSelectedText() && cursorPosition() >= length)
      overflow_ = true;  // the mask has no room: the digit would be lost
  }
  TDBEdit::keyPressEvent(event);
}

void TDBDateEdit::CheckTyped() const {
  if (!overflow_) return;
  // Told once: the clerk sees the date and may keep it.
  const_cast<TDBDateEdit*>(this)->overflow_ = false;
  throw Exception(Format(kOverflow, S(displayText()).c_str()));
}

// ================================================================ combo box

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnFocusControl = [this] { setFocus(); };
  // activated comes only from the user's choice, not from setCurrentIndex.
  connect(this, qOverload<int>(&QComboBox::activated), this, &TDBComboBox::Choose);
}

TDBComboBox::~TDBComboBox() { link_.SetDataSource(nullptr); }

void TDBComboBox::SetItems(const std::vector<std::pair<std::string, std::string>>& items) {
  // updating_ keeps Choose from reacting while the items are rebuilt.
  updating_ = true;
  clear();
  values_.clear();
  for (const auto& [text, value] : items) {
    addItem(Q(text));
    values_.push_back(value);
  }
  updating_ = false;
  ShowField();
}

void TDBComboBox::SetTextItems(const std::vector<std::string>& items) {
  std::vector<std::pair<std::string, std::string>> v;
  // Each text doubles as its stored value.
  for (const auto& s : items) v.emplace_back(s, s);
  SetItems(v);
}

std::string TDBComboBox::ValueOf(int index) const {
  return index >= 0 && index < static_cast<int>(values_.size()) ? values_[index] : std::string();
}

void TDBComboBox::ShowField() {
  updating_ = true;
  int index = -1;
  if (TField* f = Field()) {
    std::string v;
    try {
      // The trimmed field value is matched against the stored values; the last match wins, and no
      // match gives -1, which shows nothing.
      v = std::string(Trim(f->AsString()));
    } catch (const std::exception&) {
      // A value that cannot be read shows as empty.
    }
    for (std::size_t i = 0; i < values_.size(); ++i)
      if (values_[i] == v) index = static_cast<int>(i);
  }
  setCurrentIndex(index);
  setEnabled(link_.Active() && Field());
  updating_ = false;
}

void TDBComboBox::Choose(int index) {
  if (updating_) return;
  // If the edit cannot start, the field's value is shown again.
  if (!link_.StartEdit()) {
    ShowField();
    return;
  }
  RunGuarded([&] {
    if (Field()) Field()->SetAsString(ValueOf(index));
  });
  // Redisplay shows whatever the field actually accepted.
  ShowField();
}

void TDBComboBox::wheelEvent(QWheelEvent* event) {
  // Scrolling the card must not change a list it passes over.
  if (hasFocus())
    QComboBox::wheelEvent(event);
  else
    event->ignore();
}

// ================================================================ check box

TDBCheckBox::TDBCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnFocusControl = [this] { setFocus(); };
  connect(this, &QCheckBox::clicked, this, &TDBCheckBox::Toggle);
}

TDBCheckBox::~TDBCheckBox() { link_.SetDataSource(nullptr); }

void TDBCheckBox::ShowField() {
  updating_ = true;
  bool on = false;
  if (TField* f = Field()) {
    try {
      // The box is checked only on an exact match with ValueChecked; ValueUnchecked, empty or any
      // other value shows unchecked.
      on = std::string(Trim(f->AsString())) == ValueChecked;
    } catch (const std::exception&) {
      // A value that cannot be read shows as unchecked.
    }
  }
  setChecked(on);
  setEnabled(link_.Active() && Field());
  updating_ = false;
}

void TDBCheckBox::Toggle(bool checked) {
  if (updating_) return;
  if (!link_.StartEdit()) {
    ShowField();
    return;
  }
  RunGuarded([&] {
    if (Field()) Field()->SetAsString(checked ? ValueChecked : ValueUnchecked);
  });
  ShowField();
}

// ================================================================ memo

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent) {
  // Tab moves the focus instead of inserting a tab.
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnActiveChange = [this] { setReadOnly(!link_.CanModify()); };
  link_.OnUpdateData = [this] {
    if (modified_ && Field()) {
      // The text is fitted the same way as typed text, so the stored value respects Limit().
      Field()->SetText(FitTyped(S(toPlainText()), codePage_, Limit()));
      modified_ = false;
    }
  };
  link_.OnFocusControl = [this] { setFocus(); };
  connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::OnChanged);
}

TDBMemo::~TDBMemo() { link_.SetDataSource(nullptr); }

int TDBMemo::Limit() const {
  // An explicit maxChars_ wins, then a text field's size; 0 means no limit.
  if (maxChars_ > 0) return maxChars_;
  TField* f = Field();
  return IsTextField(f) ? f->Size() : 0;
}

void TDBMemo::SetVisibleLines(int n) {
  const QFontMetrics fm(font());
  // The height covers n lines, the frame on both sides, both document margins and 2 spare pixels.
  setFixedHeight(fm.lineSpacing() * n + 2 * frameWidth() +
                 static_cast<int>(2 * document()->documentMargin()) + 2);
}

void TDBMemo::ShowField() {
  updating_ = true;
  QString t;
  if (TField* f = Field()) {
    try {
      t = Q(f->AsString());
    } catch (const std::exception&) {
      // A value that cannot be read shows as empty.
    }
  }
  // Setting the text only when it differs keeps the cursor from being reset needlessly.
  if (t != toPlainText()) setPlainText(t);
  modified_ = false;
  lastLength_ = static_cast<int>(toPlainText().size());
  setReadOnly(!link_.CanModify());
  updating_ = false;
}

void TDBMemo::OnChanged() {
  if (updating_) return;
  const QString typed = toPlainText();
  const int pos = textCursor().position();
  if (!link_.Editing()) {
    if (!link_.StartEdit()) {
      ShowField();
      return;
    }
    updating_ = true;
    setPlainText(typed);
    updating_ = false;
  }
  modified_ = true;
  std::string t = S(typed);
  // Line breaks become spaces, so the stored text is a single line; pasted text is handled in
  // insertFromMimeData.
  std::replace(t.begin(), t.end(), '\n', ' ');
  std::replace(t.begin(), t.end(), '\r', ' ');
  t = FitTyped(t, codePage_, Limit());
  updating_ = true;
  if (Q(t) != toPlainText()) setPlainText(Q(t));
  QTextCursor c = textCursor();
  c.setPosition(std::min(pos, static_cast<int>(toPlainText().size())));
  setTextCursor(c);
  updating_ = false;
  CompleteTyped(lastLength_);
}

void TDBMemo::CompleteTyped(int lengthBefore) {
  const QString typed = toPlainText();
  lastLength_ = static_cast<int>(typed.size());
  QTextCursor c = textCursor();
  if (!completion_ || typed.size() <= lengthBefore || c.hasSelection() || c.position() != typed.size())
    return;
  QString full = completion_->Complete(typed);
  if (full.isEmpty()) return;
  full = Q(FitTyped(S(full), codePage_, Limit()));
  if (full.size() <= typed.size()) return;
  updating_ = true;
  // The rest is inserted at the end; then the anchor is put at the full end and the cursor back at
  // the typed end, selecting the offer.
  c.insertText(full.mid(typed.size()));
  c.setPosition(static_cast<int>(full.size()));
  c.setPosition(static_cast<int>(typed.size()), QTextCursor::KeepAnchor);
  setTextCursor(c);
  updating_ = false;
  // The baseline is the typed length, not the full one, so a key replacing the selection grows the
  // text again and completes anew.
  lastLength_ = static_cast<int>(typed.size());
}

bool TDBMemo::TakeNextWord() {
  if (!completion_ || isReadOnly()) return false;
  const QString all = toPlainText();
  QTextCursor c = textCursor();
  const bool offerShown = c.hasSelection();
  if ((offerShown ? c.selectionEnd() : c.position()) != all.size()) return false;
  const QString typed = offerShown ? all.left(c.selectionStart()) : all;
  const QString word = NextWordOfOffer(offerShown ? all : completion_->Offer(typed), typed);
  if (word.isEmpty()) return false;
  c.setPosition(static_cast<int>(typed.size()));
  c.setPosition(static_cast<int>(all.size()), QTextCursor::KeepAnchor);
  setTextCursor(c);
  insertPlainText(word);
  return true;
}

void TDBMemo::TypeOver(const QString& value) {
  // Unlike TDBEdit, the memo needs a modifiable field.
  if (!link_.CanModify()) return;
  auto completion = std::move(completion_);
  selectAll();
  insertPlainText(value);
  completion_ = std::move(completion);
  lastLength_ = static_cast<int>(toPlainText().size());
}

bool TDBMemo::CommitEdit() {
  if (!modified_ || !Field()) return true;
  bool ok = RunGuarded([this] {
    if (!link_.Editing() && !link_.StartEdit()) throw EAbort();
    Field()->SetText(FitTyped(S(toPlainText()), codePage_, Limit()));
  });
  if (ok) ShowField();
  return ok;
}

void TDBMemo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && modified_) {
    ShowField();
    event->accept();
    return;
  }
  if (IsTakeWordKey(*event) && TakeNextWord()) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
  // On failure the focus returns on the next event-loop pass.
  if (modified_ && !CommitEdit()) QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void TDBMemo::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) return;
  QString t = source->text();
  // Pasted or dropped line breaks become spaces, as typed ones do.
  t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  insertPlainText(t);
}

// ================================================================ label

TDBText::TDBText(QWidget* parent) : QLabel(parent) {
  link_.OnDataChange = [this] { ShowField(); };
}

TDBText::~TDBText() { link_.SetDataSource(nullptr); }

void TDBText::ShowField() {
  // A label always shows the display text and then notifies OnShown.
  setText(FieldTextFor(link_, false));
  if (OnShown) OnShown();
}

// ================================================================ navigator

void TCardNavigator::SetControls(const std::vector<QWidget*>& controls) {
  // Filters come off the old controls before the list is replaced; tab order follows the new list
  // order.
  for (QWidget* w : controls_) w->removeEventFilter(this);
  controls_ = controls;
  for (QWidget* w : controls_) w->installEventFilter(this);
  for (std::size_t i = 0; i + 1 < controls_.size(); ++i) QWidget::setTabOrder(controls_[i], controls_[i + 1]);
}

bool TCardNavigator::CanFocus(QWidget* w) {
  // A control qualifies only if it is visible within its window, enabled and accepts Tab focus.
  return w && w->isVisibleTo(w->window()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

QWidget* TCardNavigator::First() const {
  for (QWidget* w : controls_)
    if (CanFocus(w)) return w;
  return nullptr;
}

QWidget* TCardNavigator::Last() const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
    if (CanFocus(*it)) return *it;
  return nullptr;
}

void TCardNavigator::Advance(QWidget* from) {
  Move(from, 1, true);
  QWidget* now = QApplication::focusWidget();
  // advancedTo_ marks where Advance put the focus, so the Return that arrives there next is
  // swallowed by eventFilter.
  advancedTo_ = now != from ? now : nullptr;
}

void TCardNavigator::Move(QWidget* from, int direction, bool passOver) {
  const int n = static_cast<int>(controls_.size());
  auto it = std::find(controls_.begin(), controls_.end(), from);
  if (it == controls_.end() || n == 0) return;
  // Moving forward past the last control goes to afterLast_ when it is visible and enabled.
  const bool toAfterLast =
      direction > 0 && afterLast_ && afterLast_->isVisibleTo(afterLast_->window()) && afterLast_->isEnabled();
  const int start = static_cast<int>(it - controls_.begin());
  int i = start;
  // At most n steps, so a list where nothing can take focus ends after one wrap. For example, with
  // 3 controls, moving forward from index 2 wraps to 0.
  for (int step = 0; step < n; ++step) {
    if (toAfterLast && i + direction >= n) {
      afterLast_->setFocus(Qt::TabFocusReason);
      return;
    }
    i = (i + direction + n) % n;
    QWidget* w = controls_[i];
    // Enter skips controls PassOver names, never the starting one; Down and Up do not skip them.
    if (!CanFocus(w) || (passOver && w != from && PassOver && PassOver(w))) continue;
    w->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return;
  }
}

bool TCardNavigator::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && watched == advancedTo_) advancedTo_ = nullptr;
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* ke = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
  if (advancedTo_) {
    // Only a plain Return or Enter in the control just advanced to is swallowed; any key clears
    // the mark.
    const bool sameMove = watched == advancedTo_ && mods == Qt::NoModifier &&
                          (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter);
    advancedTo_ = nullptr;
    if (sameMove) return true;
  }
  // Keys with modifiers, such as Shift+Enter or Ctrl+Down, pass through untouched.
  if (mods != Qt::NoModifier) return false;
  int dir = 0;
  bool passOver = false;
  switch (ke->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      passOver = true;
      dir = 1;
      break;
    case Qt::Key_Down:
      dir = 1;
      break;
    case Qt::Key_Up:
      dir = -1;
      break;
    default:
      return false;
  }
  // Handled keys are consumed even when Move finds no target.
  Move(static_cast<QWidget*>(watched), dir, passOver);
  return true;
}

}  // namespace tilorm
