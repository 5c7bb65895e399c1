// The grid's cell editor, and the grid's side of editing a cell.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

#include "core/messages.h"
#include "core/text.h"
#include "widgets/dbgrid.h"
#include "widgets/qtext.h"

namespace tilorm {

namespace {

// The editor of a cell: a list for a column with values to pick from, else a
// line edit with the column's mask or the field's length. The first change
// typed starts the edit of the record, as the card's controls do.
class TGridEditDelegate : public QStyledItemDelegate {
 public:
  explicit TGridEditDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    const TGridColumn& col = grid_->Columns()[index.column()];
    TField* f = grid_->Model()->ColumnField(index.column());
    if (!col.pickList.isEmpty()) {
      auto* cb = new QComboBox(parent);
      cb->setFrame(false);
      cb->addItems(col.pickList);
      QObject::connect(cb, &QComboBox::activated, cb, [this, cb] { StartEdit(cb); });
      return cb;
    }
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    QString mask = col.editMask;
    if (mask.isEmpty() && f && f->DataType() == TFieldType::ftDate) mask = QStringLiteral("99.99.9999; ");
    if (!mask.isEmpty())
      e->setInputMask(mask);
    else if (f && f->DataType() == TFieldType::ftString && f->Size() > 0)
      e->setMaxLength(f->Size());
    const auto filter = col.typedFilter;
    const bool masked = !mask.isEmpty();
    QObject::connect(e, &QLineEdit::textEdited, e, [this, e, filter, masked](const QString& typed) {
      if (!StartEdit(e)) return;
      QString t = masked ? typed : Q(FitToCodePage(S(typed), CodePage::Cp866));
      if (filter) t = filter(t);
      if (t != typed) {
        const int pos = e->cursorPosition();
        e->setText(t);
        e->setCursorPosition(std::min(pos, static_cast<int>(t.size())));
      }
      e->setModified(true);
    });
    return e;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* cb = qobject_cast<QComboBox*>(editor)) {
      if (!cb->property("touched").toBool()) cb->setCurrentIndex(std::max(cb->findText(text), 0));
    } else if (auto* e = qobject_cast<QLineEdit*>(editor)) {
      // What the user typed stays while the record changes around it.
      if (!e->isModified()) e->setText(text);
    }
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* cb = qobject_cast<QComboBox*>(editor)) {
      model->setData(index, cb->currentText(), Qt::EditRole);
    } else if (auto* e = qobject_cast<QLineEdit*>(editor)) {
      if (!e->isModified()) return;
      model->setData(index, e->inputMask().isEmpty() ? e->text() : e->displayText(), Qt::EditRole);
    }
  }

 protected:
  // Up and Down leave a line editor for the row above or below, as they
  // would move in the grid; Insert leaves it for a new row.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* e = qobject_cast<QLineEdit*>(object);
      auto* key = static_cast<QKeyEvent*>(event);
      const int k = key->key();
      // Ctrl+Tab leaves the grid: the editor closes first, taking its text.
      if (e && (k == Qt::Key_Tab || k == Qt::Key_Backtab) && (key->modifiers() & Qt::ControlModifier)) {
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
        grid_->CloseCellEditor(e, true);
        grid_->setFocus(Qt::OtherFocusReason);
        QCoreApplication::sendEvent(grid_, &copy);
        return true;
      }
      // A half-filled mask (an empty date) is no reason to keep the editor
      // open: the field's own text conversion judges what was typed.
      if (e && !e->inputMask().isEmpty() &&
          (k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Return || k == Qt::Key_Enter)) {
        emit commitData(e);
        emit closeEditor(e, k == Qt::Key_Tab       ? QAbstractItemDelegate::EditNextItem
                            : k == Qt::Key_Backtab ? QAbstractItemDelegate::EditPreviousItem
                                                   : QAbstractItemDelegate::NoHint);
        return true;
      }
      if (e && (k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_Insert) &&
          !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
        grid_->CloseCellEditor(e, true);
        grid_->setFocus(Qt::OtherFocusReason);
        QCoreApplication::sendEvent(grid_, &copy);
        return true;
      }
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  // Starts the edit of the current record; a refusal (shown) closes the
  // editor without taking its text.
  bool StartEdit(QWidget* editor) const {
    editor->setProperty("touched", true);
    TDataSet* ds = grid_->Model()->DataSet();
    if (!ds || ds->IsEditing()) return true;
    if (RunGuarded([ds] { ds->Edit(); }) && ds->IsEditing()) return true;
    QPointer<QWidget> guard(editor);
    QTimer::singleShot(0, grid_, [this, guard] {
      if (guard) grid_->CloseCellEditor(guard, false);
    });
    return false;
  }

  TDBGrid* grid_;
};

}  // namespace

void TDBGrid::SetEditing(bool on) {
  model_->SetEditable(on);
  if (on) {
    if (!editDelegate_) editDelegate_ = new TGridEditDelegate(this);
    setItemDelegate(editDelegate_);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::DoubleClicked);
  } else {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
  }
}

void TDBGrid::SetColumnEditMask(int column, const QString& mask) { model_->SetColumnEditMask(column, mask); }

void TDBGrid::CloseCellEditor(QWidget* editor, bool commit) {
  if (commit) commitData(editor);
  closeEditor(editor, QAbstractItemDelegate::NoHint);
}

QWidget* TDBGrid::CellEditor() const {
  if (state() != QAbstractItemView::EditingState) return nullptr;
  // The open editor is a child of the viewport holding the focus.
  QWidget* w = QApplication::focusWidget();
  while (w && w->parentWidget() != viewport()) w = w->parentWidget();
  if (w) return w;
  for (QObject* o : viewport()->children())
    if (auto* c = qobject_cast<QWidget*>(o); c && c->isVisible()) return c;
  return nullptr;
}

void TDBGrid::CommitCellEditor() {
  if (QWidget* e = CellEditor()) CloseCellEditor(e, true);
}

void TDBGrid::CancelCellEditor() {
  if (QWidget* e = CellEditor()) CloseCellEditor(e, false);
}

}  // namespace tilorm
