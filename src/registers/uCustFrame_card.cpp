// TCustFrame's card: the bound controls of the common fields, their groups
// and the amount beside the certificate.
#include <QAbstractItemView>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <type_traits>
#include <variant>

#include "core/messages.h"
#include "core/text.h"
#include "registers/coupon_common.h"
#include "registers/coupon_table.h"
#include "registers/layouts.h"
#include "registers/uCustFrame.h"
#include "widgets/dbctrls.h"
#include "widgets/qtext.h"

namespace tilorm {

namespace {

QLabel* BoldLabel(const QString& text, QWidget* parent = nullptr) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

// Scrolls the card so that the control (and its label on the left) is
// seen; a control taller than the view shows its top.
void KeepInView(QScrollArea& scroll, QWidget& control) {
  QWidget* content = scroll.widget();
  if (!content || !scroll.isVisible()) return;
  const QRect r(control.mapTo(content, QPoint(0, 0)), control.size());
  const int margin = 12;
  const QRect view(QPoint(scroll.horizontalScrollBar()->value(), scroll.verticalScrollBar()->value()),
                   scroll.viewport()->size());
  if (r.top() - margin < view.top() || r.height() + 2 * margin > view.height())
    scroll.verticalScrollBar()->setValue(r.top() - margin);
  else if (r.bottom() + margin > view.bottom())
    scroll.verticalScrollBar()->setValue(r.bottom() + margin - view.height() + 1);
  if (r.right() + margin > view.right())
    scroll.horizontalScrollBar()->setValue(r.right() + margin - view.width() + 1);
  if (r.left() - margin < scroll.horizontalScrollBar()->value())
    scroll.horizontalScrollBar()->setValue(std::max(r.left() - margin, 0));
}

}  // namespace

QGridLayout* TCustFrame::AddCardGroup(QGridLayout* parent, int row, int column, const QString& title) {
  auto* box = new QWidget;
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 6);
  v->setSpacing(4);
  v->addWidget(BoldLabel(title, box));
  auto* g = new QGridLayout;
  g->setContentsMargins(10, 0, 0, 0);
  g->setHorizontalSpacing(8);
  g->setVerticalSpacing(3);
  g->setColumnStretch(1, 1);
  // The labels of a card column line up; the right column's are short, so
  // the card keeps within a 1024-pixel screen.
  const QFontMetrics fm(font());
  g->setColumnMinimumWidth(0, fm.horizontalAdvance(column == 0 ? QStringLiteral("Дата постановки на учет")
                                                               : QStringLiteral("Дата выдачи")) +
                                  8);
  v->addLayout(g);
  parent->addWidget(box, row, column, Qt::AlignTop);
  return g;
}

QLabel* TCustFrame::AddCardRow(QGridLayout* group, const QString& label, QWidget* control) {
  const int row = group->rowCount();
  QLabel* l = nullptr;
  if (!label.isEmpty()) {
    l = new QLabel(label);
    l->setBuddy(control);
    group->addWidget(l, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    group->addWidget(control, row, 1, Qt::AlignLeft);
  } else {
    group->addWidget(control, row, 0, 1, 2, Qt::AlignLeft);
  }
  return l;
}

void TCustFrame::BindControl(QWidget* control, const std::string& field) {
  control->setObjectName(QString::fromStdString("e_" + field));
  if (auto* c = dynamic_cast<TDBControl*>(control)) {
    c->SetDataSource(&dsmain);
    c->SetDataField(field);
  }
}

void TCustFrame::AddCardControls(const std::vector<QWidget*>& controls) {
  cardControls_.insert(cardControls_.end(), controls.begin(), controls.end());
  Nav->SetControls(cardControls_);
  for (QWidget* w : controls) {
    w->installEventFilter(this);
    // A date, the SNILS and the certificate number are typed in full: the
    // last place filled moves on to the next field.
    if (auto* e = dynamic_cast<TDBEdit*>(w);
        e && (!e->inputMask().isEmpty() || SameText(e->DataField(), "NCERTIF")))
      e->OnFilled = [this, e] { Nav->Advance(e); };
    // So do a passport's series and number and a single policy's number,
    // whose lengths are fixed.
    if (auto* e = dynamic_cast<TDBEdit*>(w); e && WholeDigitCount(e->DataField(), 14, true) > 0) {
      e->IsWhole = [this, e](const QString& text) { return IsWholeNumber(*e, text); };
      e->OnFilled = [this, e] { Nav->Advance(e); };
    }
    // The text fields complete from the register's values.
    auto* c = dynamic_cast<TDBControl*>(w);
    const auto& fields = CompletedFields();
    for (std::size_t i = 0; c && i < fields.size(); ++i) {
      if (!SameText(c->DataField(), fields[i])) continue;
      if (auto* e = dynamic_cast<TDBEdit*>(w)) e->SetCompletion(completion_[i]);
      if (auto* m = dynamic_cast<TDBMemo*>(w)) m->SetCompletion(completion_[i]);
    }
  }
}

namespace {

std::map<std::string, std::string>& PreviousCoupon();

// No letter or digit: an empty text, or a mask's separators alone.
bool BlankText(const QString& text) {
  return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

QString ControlText(QWidget* w) {
  if (auto* e = dynamic_cast<TDBEdit*>(w)) return e->text();
  if (auto* m = dynamic_cast<TDBMemo*>(w)) return m->toPlainText();
  return QStringLiteral("?");  // lists and boxes always hold a value
}

}  // namespace

bool TCustFrame::IsWholeNumber(const TDBEdit& edit, const QString& text) const {
  long long docType = 0;
  bool seriesBlank = true;
  try {
    if (TField* f = dbMain.FindField("TDOC")) docType = f->AsInteger();
    if (e_SPOLICY) seriesBlank = BlankText(e_SPOLICY->text());
  } catch (const std::exception&) {
    return false;  // an unreadable document type fixes no length
  }
  const int want = WholeDigitCount(edit.DataField(), docType, seriesBlank);
  if (want == 0) return false;
  // Blanks may part the digits («45 01»); anything else is not a number.
  int digits = 0;
  for (QChar c : text) {
    if (c.isDigit())
      ++digits;
    else if (!c.isSpace())
      return false;
  }
  return digits == want;
}

bool TCustFrame::LeftBlankAgain(QWidget* control) const {
  auto* c = dynamic_cast<TDBControl*>(control);
  if (!c || !UsuallyLeftBlank(c->DataField(), FrameId()) || !BlankText(ControlText(control))) return false;
  // Only a field the coupon saved last left blank too: one the clerk fills
  // now and then is still stopped at.
  const auto& previous = PreviousCoupon();
  const auto it = previous.find(UpperCase(c->DataField()));
  return it != previous.end() && BlankText(Q(it->second));
}

QWidget* TCustFrame::CardControlOf(const std::string& field) const {
  for (QWidget* w : cardControls_)
    if (auto* c = dynamic_cast<TDBControl*>(w); c && SameText(c->DataField(), field)) return w;
  return nullptr;
}

void TCustFrame::FocusFinding(const RuleFinding& finding) {
  if (finding.childRow != 0 || finding.field.empty() || PageIndex() != 1) return;
  QWidget* w = CardControlOf(finding.field);
  if (w && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
    w->setFocus(Qt::OtherFocusReason);
}

bool TCustFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_F3 && (mods == Qt::NoModifier || mods == Qt::ShiftModifier) &&
        watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (std::find(cardControls_.begin(), cardControls_.end(), w) != cardControls_.end()) {
        // Shift+F3 takes the value and goes on as Enter would.
        if (TakePrevious(w) && mods == Qt::ShiftModifier) Nav->Move(w, 1, true);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the coupon saved last

namespace {

// Field name in capitals -> the value as the control shows it for editing.
std::map<std::string, std::string>& PreviousCoupon() {
  static std::map<std::string, std::string> values;
  return values;
}

}  // namespace

void TCustFrame::ForgetPreviousCoupon() { PreviousCoupon().clear(); }

void TCustFrame::RememberSaved() {
  auto& previous = PreviousCoupon();
  const auto& fields = CompletedFields();
  for (QWidget* w : cardControls_) {
    auto* c = dynamic_cast<TDBControl*>(w);
    TField* f = c ? c->Field() : nullptr;
    if (!f || f->IsCalculated()) continue;
    try {
      const bool typed = dynamic_cast<TDBEdit*>(w) != nullptr;
      previous[UpperCase(c->DataField())] = typed ? f->Text() : f->AsString();
      for (std::size_t i = 0; i < fields.size(); ++i)
        if (SameText(c->DataField(), fields[i])) completion_[i]->Add(Q(f->AsString()));
    } catch (const std::exception&) {
      // A value that cannot be read is not offered again.
    }
  }
}

bool TCustFrame::TakePrevious(QWidget* control) {
  auto* c = dynamic_cast<TDBControl*>(control);
  const auto& previous = PreviousCoupon();
  const auto it = c ? previous.find(UpperCase(c->DataField())) : previous.end();
  if (it == previous.end() || !control->isEnabled()) {
    // Nothing saved yet in this field since the program started.
    QApplication::beep();
    return false;
  }
  const QString value = Q(it->second);
  if (auto* e = dynamic_cast<TDBEdit*>(control)) {
    e->TypeOver(value);
  } else if (auto* m = dynamic_cast<TDBMemo*>(control)) {
    m->TypeOver(value);
  } else if (auto* box = dynamic_cast<TDBComboBox*>(control)) {
    for (int i = 0; i < box->count(); ++i)
      if (box->ValueOf(i) == it->second) {
        box->setCurrentIndex(i);
        emit box->activated(i);
      }
  } else if (auto* check = dynamic_cast<TDBCheckBox*>(control)) {
    if (check->isChecked() != (std::string(Trim(it->second)) == check->ValueChecked)) check->click();
  }
  return true;
}

// ---------------------------------------------------------------- completion

const std::vector<std::string>& TCustFrame::CompletedFields() {
  // Names and addresses repeat from coupon to coupon; surnames are left out,
  // where one that merely starts another («Петров», «Петрова») would be
  // offered the longer one.
  static const std::vector<std::string> fields = {"FNAME", "MNAME", "ADDRESS", "ODOC"};
  return fields;
}

const TCompletionValues* TCustFrame::CompletionOf(const std::string& field) const {
  const auto& fields = CompletedFields();
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (SameText(fields[i], field)) return completion_[i].get();
  return nullptr;
}

namespace {

// What the reading thread hands back.
struct CompletionRead {
  std::atomic<bool> cancel{false};
  std::vector<std::map<std::string, int>> counts;
};

}  // namespace

void TCustFrame::StartCompletionRead() {
  StopCompletionRead();
  for (auto& c : completion_) c->Clear();
  completionReady_ = false;
  if (!dbMain.Active()) return;
  auto state = std::make_shared<CompletionRead>();
  const std::string path = dbMain.TableName;
  // The register is read through a handle of its own, so the window's table
  // keeps its place; only the text of the completed fields is kept.
  completionReader_ = QThread::create([state, path] {
    const auto& fields = CompletedFields();
    std::vector<std::map<std::string, int>> counts(fields.size());
    try {
      TReadOnlyRegister reg(path);
      std::vector<TField*> found;
      for (const auto& name : fields) found.push_back(reg.table.FindField(name));
      for (reg.table.First(); !reg.table.Eof() && !state->cancel; reg.table.Next())
        for (std::size_t i = 0; i < found.size(); ++i) {
          if (!found[i]) continue;
          std::string v(Trim(found[i]->AsString()));
          if (v.empty()) continue;
          auto& m = counts[i];
          if (auto at = m.find(v); at != m.end())
            ++at->second;
          else if (m.size() < static_cast<std::size_t>(TCompletionValues::kMaxValues))
            m.emplace(std::move(v), 1);
        }
    } catch (const std::exception&) {
      // Without the register's values the fields complete from the coupons
      // saved here; the register itself reports its faults when used.
    }
    state->counts = std::move(counts);
  });
  completionCancel_ = std::shared_ptr<std::atomic<bool>>(state, &state->cancel);
  QThread* thread = completionReader_;
  connect(thread, &QThread::finished, this, [this, state, thread] {
    if (thread != completionReader_ || state->cancel) return;
    for (std::size_t i = 0; i < state->counts.size() && i < completion_.size(); ++i)
      for (const auto& [value, uses] : state->counts[i]) completion_[i]->Add(Q(value), uses);
    completionReady_ = true;
    completionReader_ = nullptr;
    completionCancel_.reset();
    thread->deleteLater();
  });
  thread->start(QThread::LowPriority);
}

void TCustFrame::StopCompletionRead() {
  if (!completionReader_) return;
  if (completionCancel_) *completionCancel_ = true;
  completionReader_->wait();
  delete completionReader_;
  completionReader_ = nullptr;
  completionCancel_.reset();
}

namespace {

// The groups of the common fields: their place on the card and title.
struct CardGroup {
  int row, column;
  const char* title;
};
const CardGroup kCardGroups[] = {
    {0, 0, "Сертификат"},
    {1, 0, "Получатель"},
    {1, 1, "Удостоверение личности"},
    {2, 0, "Страховой полис"},
    {3, 0, "Листок нетрудоспособности"},
    {2, 1, "Обменная карта"},
};
// One row of a group, in the card's focus order. The control's class is
// that of the member it fills; `chars` is its width in digits.
using Slot = std::variant<TDBEdit * TCustFrame::*, TDBDateEdit * TCustFrame::*, TDBMemo * TCustFrame::*,
                          TDBComboBox * TCustFrame::*>;
struct CardRow {
  int group;
  const char* label;
  const char* field;
  Slot slot;
  int chars;
  void (*fill)(TDBComboBox&, const QFontMetrics&) = nullptr;  // a list's items
  bool upper = false;
  const char* mask = nullptr;
  int maxChars = 0;
  int digitsOnly = 0;
  bool lookup = false;                       // the certificate lookup button beside it
  QLabel* TCustFrame::*labelSlot = nullptr;  // keeps the row's label
};
const CardRow kCardRows[] = {
    {.group = 0,
     .label = "Серия",
     .field = "SCERTIF",
     .slot = &TCustFrame::e_SCERTIF,
     .chars = 5,
     .fill =
         [](TDBComboBox& c, const QFontMetrics&) {
           std::vector<std::string> series;
           for (const char* s : CertificateSeries()) series.emplace_back(s);
           c.SetTextItems(series);
         }},
    {.group = 0,
     .label = "Номер",
     .field = "NCERTIF",
     .slot = &TCustFrame::e_NCERTIF,
     .chars = 9,
     .maxChars = 7,
     .lookup = true},
    {.group = 0, .label = "Дата выдачи", .field = "DCERTIF", .slot = &TCustFrame::e_DCERTIF, .chars = 11},
    {.group = 0,
     .label = "Дата постановки на учет",
     .field = "DREG",
     .slot = &TCustFrame::e_DREG,
     .chars = 11,
     .labelSlot = &TCustFrame::lbl_DREG},
    {.group = 1,
     .label = "СНИЛС",
     .field = "SNILS",
     .slot = &TCustFrame::e_SNILS,
     .chars = 15,
     .mask = "999-999-999 99; "},
    {.group = 1, .label = "Фамилия", .field = "LNAME", .slot = &TCustFrame::e_LNAME, .chars = 34},
    {.group = 1, .label = "Имя", .field = "FNAME", .slot = &TCustFrame::e_FNAME, .chars = 34},
    {.group = 1, .label = "Отчество", .field = "MNAME", .slot = &TCustFrame::e_MNAME, .chars = 34},
    {.group = 1, .label = "Дата рождения", .field = "BDATE", .slot = &TCustFrame::e_BDATE, .chars = 11},
    {.group = 1, .label = "Адрес", .field = "ADDRESS", .slot = &TCustFrame::e_ADDRESS, .chars = 40},
    {.group = 2,
     .label = "Название",
     .field = "TDOC",
     .slot = &TCustFrame::e_TDOC,
     .chars = 40,
     .fill =
         [](TDBComboBox& c, const QFontMetrics& fm) {
           std::vector<std::pair<std::string, std::string>> items;
           for (const DocumentType& d : DocumentTypes()) items.emplace_back(d.text, std::to_string(d.code));
           c.SetItems(items);
           c.setMinimumContentsLength(34);
           // The open list shows the longest document name whole.
           c.view()->setMinimumWidth(
               fm.horizontalAdvance(QStringLiteral(
                   "Свидетельство о регистрации ходатайства о признании иммигранта беженцем")) +
               40);
         }},
    {.group = 2, .label = "Серия", .field = "SDOC", .slot = &TCustFrame::e_SDOC, .chars = 12},
    {.group = 2, .label = "Номер", .field = "NDOC", .slot = &TCustFrame::e_NDOC, .chars = 12},
    {.group = 2, .label = "Дата выдачи", .field = "DDOC", .slot = &TCustFrame::e_DDOC, .chars = 11},
    {.group = 2, .label = "Выдано", .field = "ODOC", .slot = &TCustFrame::e_ODOC, .chars = 40},
    {.group = 3,
     .label = "Серия",
     .field = "SPOLICY",
     .slot = &TCustFrame::e_SPOLICY,
     .chars = 16,
     .upper = true},
    {.group = 3, .label = "Номер", .field = "NPOLICY", .slot = &TCustFrame::e_NPOLICY, .chars = 22},
    {.group = 4, .label = "Серия", .field = "SLEAF", .slot = &TCustFrame::e_SLEAF, .chars = 4, .upper = true},
    {.group = 4,
     .label = "Номер",
     .field = "NLEAF",
     .slot = &TCustFrame::e_NLEAF,
     .chars = 14,
     .digitsOnly = 12},
    {.group = 4, .label = "Дата выдачи", .field = "DLEAF", .slot = &TCustFrame::e_DLEAF, .chars = 11},
    {.group = 5, .label = "Номер", .field = "NCARD", .slot = &TCustFrame::e_NCARD, .chars = 12},
    {.group = 5, .label = "Дата выдачи", .field = "DCARD", .slot = &TCustFrame::e_DCARD, .chars = 11},
};

}  // namespace

void TCustFrame::BuildCard() {
  for (std::size_t i = 0; i < CompletedFields().size(); ++i)
    completion_.push_back(std::make_shared<TCompletionValues>());
  auto* outer = new QVBoxLayout(tsCard);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(tsCard);
  scroll->setObjectName("sbCard");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  content->setObjectName("pnlCard");
  scroll->setWidget(content);
  outer->addWidget(scroll);
  cardLayout_ = new QGridLayout(content);
  cardLayout_->setContentsMargins(10, 8, 10, 8);
  cardLayout_->setHorizontalSpacing(24);
  cardLayout_->setVerticalSpacing(4);

  const QFontMetrics fm(font());
  auto widthFor = [&](int chars) { return fm.horizontalAdvance(QLatin1Char('0')) * chars + 16; };

  std::vector<QWidget*> controls;
  QGridLayout* g = nullptr;
  int group = -1;
  for (const CardRow& row : kCardRows) {
    if (row.group != group) {
      if (group == 0) BuildAmount(widthFor(8));
      group = row.group;
      const CardGroup& where = kCardGroups[group];
      g = AddCardGroup(cardLayout_, where.row, where.column, QString::fromUtf8(where.title));
    }
    QWidget* control = std::visit(
        [&]<class T>(T* TCustFrame::*slot) -> QWidget* {
          auto* c = new T;
          this->*slot = c;
          if constexpr (std::is_same_v<T, TDBComboBox>) row.fill(*c, fm);
          if constexpr (std::is_same_v<T, TDBMemo>) c->SetVisibleLines(2);
          c->setFixedWidth(widthFor(row.chars));
          BindControl(c, row.field);
          if constexpr (std::is_same_v<T, TDBEdit>) {
            if (row.maxChars) c->SetMaxChars(row.maxChars);
            if (row.upper) c->SetCharCase(TEditCharCase::Upper);
            if (row.mask) c->SetEditMask(QString::fromUtf8(row.mask));
            if (row.digitsOnly) c->SetDigitsOnly(row.digitsOnly);
          }
          return c;
        },
        row.slot);
    controls.push_back(control);
    QLabel* label = nullptr;
    if (row.lookup) {
      label = AddCardRow(g, QString::fromUtf8(row.label), WithLookupButton(control));
      label->setBuddy(control);
    } else {
      label = AddCardRow(g, QString::fromUtf8(row.label), control);
    }
    if (row.labelSlot) this->*row.labelSlot = label;
  }

  kindArea_ = new QGridLayout;
  kindArea_->setContentsMargins(0, 0, 0, 0);
  kindArea_->setHorizontalSpacing(24);
  cardLayout_->addLayout(kindArea_, 4, 0, 1, 2);
  cardLayout_->setRowStretch(5, 1);
  cardLayout_->setColumnStretch(2, 1);

  Nav = new TCardNavigator(this);
  Nav->PassOver = [this](QWidget* w) { return LeftBlankAgain(w); };
  AddCardControls(controls);

  // Whatever moves the focus on the card (Enter, Tab, a click, an error
  // that points at its field), the control comes into view, so nothing is
  // typed into a field below the visible area.
  connect(qApp, &QApplication::focusChanged, scroll, [scroll, content](QWidget*, QWidget* now) {
    if (now && content->isAncestorOf(now)) KeepInView(*scroll, *now);
  });
}

QWidget* TCustFrame::WithLookupButton(QWidget* control) {
  btnLookup = new QToolButton;
  btnLookup->setObjectName("btnLookup");
  btnLookup->setText(QStringLiteral("..."));
  btnLookup->setToolTip(QStringLiteral("Справочник сертификатов"));
  btnLookup->setFocusPolicy(Qt::NoFocus);
  connect(btnLookup, &QToolButton::clicked, this, [this] {
    if (services_->certificateLookup) RunGuarded([this] { services_->certificateLookup(*this); });
  });
  auto* box = new QWidget;
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(2);
  h->addWidget(control);
  h->addWidget(btnLookup);
  return box;
}

void TCustFrame::BuildAmount(int width) {
  // The amount beside the certificate.
  auto* box = new QWidget;
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 4, 0, 0);
  lblSumCaption = BoldLabel(QStringLiteral("К оплате:"), box);
  lblSum = new TDBText(box);
  lblSum->setObjectName("lblSum");
  QFont f = lblSum->font();
  f.setBold(true);
  lblSum->setFont(f);
  lblSum->SetDataSource(&dsmain);
  lblSum->SetDataField("SUM");
  lblSum->setMinimumWidth(width);
  lblSum->OnShown = [this] { UpdateSumColour(); };
  h->addWidget(lblSumCaption);
  h->addWidget(lblSum);
  h->addStretch(1);
  cardLayout_->addWidget(box, 0, 1, Qt::AlignTop);
}

void TCustFrame::KindAreaFillsCard() {
  // Under both columns of groups, and down to the card's bottom. Spanning
  // the empty stretch column too would add its spacing to the card's
  // narrowest width.
  cardLayout_->removeItem(kindArea_);
  cardLayout_->addLayout(kindArea_, 4, 0, 1, 2);
  cardLayout_->setRowStretch(5, 0);
  cardLayout_->setRowStretch(4, 1);
}

}  // namespace tilorm
