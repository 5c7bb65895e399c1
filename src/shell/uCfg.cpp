/*
 * Builds and runs the requisites dialog, which edits the institution, fund and contract settings
 * of TDM. The table kCfgFields drives BuildPages, which makes one widget per row, names it with a
 * two-character prefix plus its settings key and appends it to fields_ in table order; KeyOf
 * recovers the key from that name. Fill reads each setting into its widget and records the shown
 * text in filled_, and Save uses that record to skip untouched fields before writing the settings
 * file. Text is fitted to code page 1251 as it is typed, and TMemoEdit counts each line break as
 * two characters of its limit.
 */
#include "shell/uCfg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>
#include <memory>

#include "core/messages.h"
#include "core/scope.h"
#include "core/text.h"
#include "shell/shell_access.h"
#include "shell/uDM.h"

namespace tilorm {
namespace {

// Contract date: optional digits, "." between them, blanks shown as spaces,
// so an empty date reads "  .  .    ".
constexpr const char* kDateMask = "00.00.0000; ";
// Fields longer than this get the full width of the page.
constexpr int kShortField = 20;

QString ToQt(const std::string& s) { return QString::fromStdString(s); }

// Replaces what the settings file's code page lacks as the user types, so
// the field shows what will be saved.
void FitWhileTyping(QLineEdit* e) {
  // textEdited comes only from the user's typing, so the setText below does not start this lambda
  // again.
  QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& text) {
    std::string fitted = FitToCodePage(text.toStdString(), CodePage::Cp1251);
    QString q = ToQt(fitted);
    if (q == text) return;
    // The cursor moves by the difference in length between the fitted text and the typed text, and
    // never below 0.
    int pos = e->cursorPosition() + static_cast<int>(q.size() - text.size());
    // The fitted text is cut to the field's limit again, since fitting may have made it longer.
    e->setText(q.left(e->maxLength()));
    e->setCursorPosition(std::max(0, pos));
  });
}

}  // namespace

// --- TMemoEdit -------------------------------------------------------------

TMemoEdit::TMemoEdit(int maxLength, QWidget* parent) : QPlainTextEdit(parent), maxLength_(maxLength) {
  // Tab moves to the next field instead of going into the text.
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // textChanged also fires for setPlainText, so Enforce guards itself with busy_.
  connect(this, &QPlainTextEdit::textChanged, this, &TMemoEdit::Enforce);
}

std::string TMemoEdit::Text() const {
  QString t = toPlainText();
  // Stored text uses CR LF line breaks; the widget holds only LF.
  t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return t.toStdString();
}

void TMemoEdit::SetText(const std::string& crlfText) {
  QString t = ToQt(crlfText);
  // CR LF is replaced first; replacing a lone CR first would turn each CR LF into two breaks.
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  setPlainText(t);
}

QSize TMemoEdit::sizeHint() const {
  QSize s = QPlainTextEdit::sizeHint();
  // The height is three text lines plus the frame and 8 pixels of margin.
  s.setHeight(fontMetrics().lineSpacing() * 3 + 2 * frameWidth() + 8);
  return s;
}

void TMemoEdit::Enforce() {
  if (busy_) return;
  QString text = toPlainText();
  QString fitted = ToQt(FitToCodePage(text.toStdString(), CodePage::Cp1251));
  // A line break is stored as CR LF: two characters of the limit.
  QString cut;
  int count = 0;
  // Example: with a limit of 5, "ab\ncd" keeps a (1), b (2), the break (4) and c (5); d would make
  // 6, so the text becomes "ab\nc".
  for (QChar c : fitted) {
    int w = c == QLatin1Char('\n') ? 2 : 1;
    if (count + w > maxLength_) break;
    count += w;
    cut += c;
  }
  if (cut == text) return;
  // busy_ stays set until the end of this scope, so the textChanged signal from setPlainText
  // returns at once.
  ScopedValue busy(busy_, true);
  int pos = textCursor().position();
  setPlainText(cut);
  QTextCursor c = textCursor();
  // The cursor moves back by the number of characters removed and is kept between 0 and the new
  // length.
  c.setPosition(std::min<int>(std::max(0, pos + static_cast<int>(cut.size() - text.size())),
                              static_cast<int>(cut.size())));
  setTextCursor(c);
}

// --- TDlgCfg ----------------------------------------------------------------

int OwnershipIndex(const std::string& stored) {
  // Matches a fragment of the stored text, so any wording that contains it picks the same entry;
  // any other text gives index 2.
  if (stored.find("Гос") != std::string::npos) return 0;
  if (stored.find("Мун") != std::string::npos) return 1;
  return 2;
}

std::string TDlgCfg::KeyOf(const QWidget* control) {
  // Widget names are a two-character prefix ("e_" or "c_") followed by the key; mid(2) drops the
  // prefix.
  return SettingKey(control->objectName().mid(2).toStdString());
}

QLineEdit* TDlgCfg::AddLine(QFormLayout* form, const char* label, const char* key, int maxLength) {
  auto* e = new QLineEdit(this);
  e->setObjectName(QStringLiteral("e_") + QString::fromLatin1(key));
  e->setMaxLength(maxLength);
  if (maxLength <= kShortField) {
    // Short fields are sized to their length: maxLength + 2 digit widths plus 12 pixels, at least
    // 60, so INN (12) gets the width of 14 digits.
    int w = e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (maxLength + 2) + 12;
    e->setFixedWidth(std::max(w, 60));
  }
  FitWhileTyping(e);
  form->addRow(QString::fromUtf8(label), e);
  // fields_ keeps the table's order; Fill, Save and filled_ all index by it.
  fields_.push_back(e);
  return e;
}

TMemoEdit* TDlgCfg::AddMemo(QFormLayout* form, const char* label, const char* key, int maxLength) {
  auto* e = new TMemoEdit(maxLength, this);
  e->setObjectName(QStringLiteral("e_") + QString::fromLatin1(key));
  form->addRow(QString::fromUtf8(label), e);
  fields_.push_back(e);
  return e;
}

namespace {

// Every field in tab order: where it goes, its label, the settings key it
// edits and its length.
enum class Place { Institution, Fund, Contract };
enum class Kind { Line, Memo, Ownership, Date };
struct FieldRow {
  Place place;
  Kind kind;
  const char* label;
  const char* key;
  int maxLength;
};
using P = Place;
using K = Kind;
// The first row of each place creates its page or group. Rows are added in table order, which is
// also the tab order and the fields_ order.
const FieldRow kCfgFields[] = {
    {P::Institution, K::Line, "ИНН:", "INN", 12},
    {P::Institution, K::Line, "Рег№(ЖУВ):", "REG_NUM", 10},
    {P::Institution, K::Line, "КПП:", "KPP", 9},
    {P::Institution, K::Line, "ОГРН:", "OGRN", 15},
    {P::Institution, K::Memo, "Название:", "NAME", 200},
    {P::Institution, K::Memo, "Адрес:", "ADRES", 200},
    {P::Institution, K::Ownership, "Тип:", "Type", 0},
    {P::Institution, K::Line, "Глав. врач (ФИО):", "GDOCTER", 40},
    {P::Institution, K::Line, "Глав. бух. (ФИО):", "GBUH", 40},
    {P::Institution, K::Line, "Расч. счет:", "ACC", 20},
    {P::Institution, K::Line, "Наименование банка:", "BNAME", 200},
    {P::Institution, K::Line, "БИК:", "BIC", 10},
    {P::Institution, K::Line, "К. сч.:", "KACC", 20},
    {P::Fund, K::Line, "ИНН:", "FINN", 12},
    {P::Fund, K::Line, "КПП:", "FKPP", 9},
    {P::Fund, K::Line, "Название:", "FNAME", 200},
    {P::Fund, K::Line, "Адрес:", "FADRES", 200},
    {P::Fund, K::Line, "Расч. счет:", "FACC", 20},
    {P::Fund, K::Line, "Наименование банка:", "FBNAME", 200},
    {P::Fund, K::Line, "БИК:", "FBIC", 10},
    {P::Fund, K::Line, "К. сч.:", "FKACC", 20},
    {P::Contract, K::Line, "Номер:", "NDOC", 10},
    {P::Contract, K::Date, "Дата:", "DDOC", 0},
};

}  // namespace

TDlgCfg::TDlgCfg(TDM& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName("DlgCfg");
  setWindowTitle(QStringLiteral("Реквизиты ЛПУ"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  BuildPages();
  BuildButtons();

  // Settings are loaded before Fill so that the fields show the file's current values.
  dm_.LoadSettings();
  Fill();
  pgCfg->setCurrentIndex(0);
  // The clerk starts typing in the first field, not on the page tabs.
  fields_.front()->setFocus();
  setLocale(QLocale::c());
  NameControls(this);
}

// The pages and the contract group, filled from kCfgFields.
void TDlgCfg::BuildPages() {
  pgCfg = new QTabWidget(this);
  pgCfg->setObjectName("pgCfg");

  auto makePage = [this](const QString& title) {
    auto* page = new QWidget(pgCfg);
    auto* form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pgCfg->addTab(page, title);
    return form;
  };

  QFormLayout* forms[3] = {};
  QGroupBox* contract = nullptr;
  for (const FieldRow& row : kCfgFields) {
    // A reference into forms, so the layout made for the first row of a place is kept for the rest
    // of its rows.
    QFormLayout*& form = forms[static_cast<int>(row.place)];
    if (!form) {
      switch (row.place) {
        case Place::Institution:
          form = makePage(QStringLiteral("Реквизиты ЛПУ"));
          break;
        case Place::Fund:
          form = makePage(QStringLiteral("Реквизиты ЖУВ"));
          break;
        case Place::Contract:
          contract = new QGroupBox(QStringLiteral("Договор на оказание мед. услуг:"), this);
          form = new QFormLayout(contract);
          form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
          break;
      }
    }
    switch (row.kind) {
      case Kind::Line:
        AddLine(form, row.label, row.key, row.maxLength);
        break;
      case Kind::Memo:
        AddMemo(form, row.label, row.key, row.maxLength);
        break;
      case Kind::Ownership:
        c_Type = new QComboBox(this);
        c_Type->setObjectName(QStringLiteral("c_") + QString::fromLatin1(row.key));
        for (const char* t : kOwnershipTypes) c_Type->addItem(QString::fromUtf8(t));
        form->addRow(QString::fromUtf8(row.label), c_Type);
        fields_.push_back(c_Type);
        break;
      case Kind::Date:
        e_DDOC = new QLineEdit(this);
        e_DDOC->setObjectName(QStringLiteral("e_") + QString::fromLatin1(row.key));
        e_DDOC->setInputMask(QString::fromLatin1(kDateMask));
        // Wide enough for the masked date with one digit to spare, plus 16 pixels.
        e_DDOC->setFixedWidth(e_DDOC->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 16);
        form->addRow(QString::fromUtf8(row.label), e_DDOC);
        fields_.push_back(e_DDOC);
        break;
    }
  }
  // The contract group sits on the fund page, below the fund fields, because its rows come last.
  forms[static_cast<int>(Place::Fund)]->addRow(contract);
}

// Save and Close under the pages; long lines widen the dialog.
void TDlgCfg::BuildButtons() {
  btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
  btnSave->setObjectName("btnSave");
  btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
  btnClose->setObjectName("btnClose");
  btnSave->setDefault(true);
  connect(btnSave, &QPushButton::clicked, this, [this] {
    // A file that cannot be written keeps the dialog open with what was typed.
    if (RunGuarded([this] { Save(); })) accept();
  });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnSave);
  buttons->addWidget(btnClose);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(pgCfg);
  lay->addLayout(buttons);
  // The dialog takes exactly the layout's size and cannot be resized.
  lay->setSizeConstraint(QLayout::SetFixedSize);
  for (QWidget* w : fields_)
    if (auto* e = qobject_cast<QLineEdit*>(w); e && e->maxLength() > kShortField) e->setMinimumWidth(420);
}

QWidget* TDlgCfg::Field(const std::string& key) const {
  for (QWidget* w : fields_)
    if (KeyOf(w) == SettingKey(key)) return w;
  return nullptr;
}

std::string TDlgCfg::FieldText(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w))
    // A masked field is stored as shown, blanks included.
    return (e->inputMask().isEmpty() ? e->text() : e->displayText()).toStdString();
  if (auto* m = qobject_cast<const TMemoEdit*>(w)) return m->Text();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText().toStdString();
  return {};
}

void TDlgCfg::Fill() {
  filled_.clear();
  for (QWidget* w : fields_) {
    std::string value = dm_.GetSetting(KeyOf(w));
    if (auto* e = qobject_cast<QLineEdit*>(w))
      e->setText(ToQt(value));
    else if (auto* m = qobject_cast<TMemoEdit*>(w))
      m->SetText(value);
    else if (auto* c = qobject_cast<QComboBox*>(w))
      c->setCurrentIndex(OwnershipIndex(value));
    // The recorded value is the text as shown, after the field's cut to length or the combo's
    // choice, not the stored value.
    filled_.push_back(FieldText(w));
  }
}

void TDlgCfg::Save() {
  // A field shows a stored value cut to its length (or, for the ownership,
  // as one of its three texts): one the clerk did not touch keeps the
  // stored value as it was. Keys the file lacks are written as shown.
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const std::string text = FieldText(fields_[i]);
    if (text == filled_[i] && dm_.HasSetting(KeyOf(fields_[i]))) continue;
    dm_.SetSetting(KeyOf(fields_[i]), FitToCodePage(text, CodePage::Cp1251));
  }
  // If SaveSettings throws, filled_ is left as it was.
  dm_.SaveSettings();
  filled_.clear();
  // filled_ now matches what was saved, so a second Save compares against it.
  for (QWidget* w : fields_) filled_.push_back(FieldText(w));
}

bool TDlgCfg::Execute(TDM& dm, QWidget* parent) {
  // The dialog is deleted on return; the result is true only when it was accepted, which the Save
  // button does after Save completes.
  auto dlg = std::make_unique<TDlgCfg>(dm, parent);
  return dlg->exec() == QDialog::Accepted;
}

}  // namespace tilorm
