#include "shell/shell_access.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>
#include <map>

namespace tilorm {
namespace {

// Marks a name this pass gave, so that a later pass may give it anew.
constexpr const char* kAutoName = "tilormAutoName";

QString Clean(QString text) {
  // The mnemonic marks and the colon are the label's looks, not its words.
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  text = text.simplified();
  while (text.endsWith(QLatin1Char(':'))) text.chop(1);
  return text.trimmed();
}

// The first widget a layout places, looking into nested layouts.
QWidget* FirstWidgetOf(QLayout* layout) {
  if (!layout) return nullptr;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* w = item->widget()) return w;
    if (QWidget* w = FirstWidgetOf(item->layout())) return w;
  }
  return nullptr;
}

bool IsInput(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QTextEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QCheckBox*>(w) ||
         qobject_cast<const QRadioButton*>(w);
}

bool IsTable(const QWidget* w) { return qobject_cast<const QAbstractItemView*>(w) != nullptr; }

// Inputs that are parts of another control (a combo box's or spin box's own
// line edit) are named through their owner.
bool IsPartOfAnother(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) || IsTable(p))
      return true;
  return false;
}

// The one input a wrapper (a control with its button beside it) holds.
QWidget* SoleInputIn(QWidget* wrapper) {
  if (IsInput(wrapper) || IsTable(wrapper)) return wrapper;
  QWidget* found = nullptr;
  for (QWidget* w : wrapper->findChildren<QWidget*>()) {
    if (!(IsInput(w) || IsTable(w)) || IsPartOfAnother(w)) continue;
    if (found) return nullptr;
    found = w;
  }
  return found;
}

bool MayName(const QWidget* w) { return w->accessibleName().isEmpty() || w->property(kAutoName).toBool(); }

void Give(QWidget* w, const QString& group, const QString& label) {
  if (label.isEmpty() || !MayName(w)) return;
  w->setAccessibleName(group.isEmpty() || group == label ? label : group + QStringLiteral(" — ") + label);
  w->setProperty(kAutoName, true);
}

}  // namespace

QString GroupTitleOf(const QWidget* control, const QWidget* root) {
  for (const QWidget* p = control->parentWidget(); p; p = p->parentWidget()) {
    if (auto* box = qobject_cast<const QGroupBox*>(p); box && !box->title().isEmpty())
      return Clean(box->title());
    // A page of a tab widget sits in the tab widget's own stack.
    if (const QWidget* stack = p->parentWidget())
      if (auto* tabs = qobject_cast<const QTabWidget*>(stack->parentWidget()))
        if (const int i = tabs->indexOf(const_cast<QWidget*>(p)); i >= 0) return Clean(tabs->tabText(i));
    if (auto* caption = qobject_cast<QLabel*>(FirstWidgetOf(p->layout()));
        caption && !caption->buddy() && caption != control && !caption->text().isEmpty() &&
        !caption->isAncestorOf(control))
      return Clean(caption->text());
    if (p == root) break;
  }
  return {};
}

void NameControls(QWidget* root) {
  if (!root) return;
  std::map<QWidget*, QString> labelled;
  for (QLabel* label : root->findChildren<QLabel*>()) {
    if (!label->buddy()) continue;
    if (QWidget* target = SoleInputIn(label->buddy())) labelled[target] = Clean(label->text());
  }
  QList<QWidget*> all = root->findChildren<QWidget*>();
  for (QWidget* w : all) {
    const bool input = IsInput(w) && !IsPartOfAnother(w);
    const bool table = IsTable(w) && !IsPartOfAnother(w);
    if (!input && !table) continue;
    const QString group = GroupTitleOf(w, root);
    QString label;
    if (auto it = labelled.find(w); it != labelled.end()) label = it->second;
    if (label.isEmpty()) label = Clean(w->toolTip());
    if (label.isEmpty())
      if (auto* e = qobject_cast<QLineEdit*>(w)) label = Clean(e->placeholderText());
    if (label.isEmpty())
      if (auto* e = qobject_cast<QPlainTextEdit*>(w)) label = Clean(e->placeholderText());
    if (label.isEmpty())
      if (auto* b = qobject_cast<QAbstractButton*>(w)) label = Clean(b->text());
    if (label.isEmpty() && table) label = group;
    Give(w, table && label == group ? QString() : group, label);
  }
}

}  // namespace tilorm
