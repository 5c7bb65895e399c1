#include "registers/frame_childlist.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "core/scope.h"
#include "registers/child_list.h"
#include "registers/coupon_table.h"
#include "widgets/dbctrls.h"
#include "widgets/dbgrid.h"
#include "widgets/pagecontrol.h"
#include "widgets/qtext.h"

namespace tilorm {

TChildListFrame::TChildListFrame(QWidget* parent) : TCustFrame(parent) {}

TChildListFrame::~TChildListFrame() { dsChild.SetDataSet(nullptr); }

TChildList* TChildListFrame::Children() const { return Coupons() ? Coupons()->Children() : nullptr; }

void TChildListFrame::SetupChildren(const QString& caption, std::vector<TGridColumn> columns, int row,
                                    int column, int columnSpan) {
  TChildList* list = Children();
  dsChild.SetDataSet(&list->mtChild);
  list->OnRecheckRow = [this] { grdChild->setFocus(Qt::OtherFocusReason); };

  auto* box = new QWidget;
  box->setObjectName("pnlChild");
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 4, 0, 2);
  v->setSpacing(4);
  lblChild = new QLabel(caption, box);
  QFont f = lblChild->font();
  f.setBold(true);
  lblChild->setFont(f);
  v->addWidget(lblChild);
  grdChild = new TDBGrid(box);
  grdChild->setObjectName("grdChild");
  grdChild->SetDataSource(&dsChild);
  for (TGridColumn& c : columns) c.sortable = false;
  grdChild->SetColumns(std::move(columns));
  grdChild->SetEditing(true);
  grdChild->SetFooterVisible(false);
  // Its columns scroll inside it: the list never widens the card.
  grdChild->setMinimumWidth(300);
  grdChild->setMinimumHeight(grdChild->horizontalHeader()->sizeHint().height() +
                             grdChild->verticalHeader()->defaultSectionSize() * 4 + 8);
  grdChild->OnDeleteKey = [this] {
    TChildList* l = Children();
    if (!l || l->RowCount() == 0 || grdChild->IsEditingCell()) return;
    l->DeleteCurrentRow(Coupons()->Record());
  };
  // Enter after the card's last field goes on into the list; Ctrl+Tab
  // leaves it for the card.
  grdChild->SetEmptyHint(QStringLiteral("Insert — добавить строку"));
  grdChild->installEventFilter(this);
  Nav->SetAfterLast(grdChild);
  v->addWidget(grdChild, 1);
  KindArea()->addWidget(box, row, column, 1, columnSpan);
  KindArea()->setRowStretch(row, 1);
  KindAreaFillsCard();
}

void TChildListFrame::LoadChildren(TDataSet& table) {
  TChildList* list = Children();
  if (!list) return;
  if (grdChild && grdChild->IsEditingCell()) grdChild->CancelCellEditor();
  MapRecord none;
  if (table.Active() && !table.IsEmpty())
    list->LoadChildren(Coupons()->Record());
  else
    list->LoadChildren(none);
}

void TChildListFrame::StoreChildren(TDataSet& table) {
  if (TChildList* list = Children()) list->StoreChildren(Coupons()->Record(), table.IsEditing());
}

void TChildListFrame::ReloadIfCardShown() {
  if (reloading_ || PageIndex() != 1 || !dbMain.Active() || dbMain.IsEditing()) return;
  ScopedValue reloading(reloading_, true);
  LoadChildren(dbMain);
}

void TChildListFrame::DbMainAfterScroll() {
  TCustFrame::DbMainAfterScroll();
  // The card always shows the children of its own coupon.
  ReloadIfCardShown();
}

void TChildListFrame::ToggleView() {
  const int before = PageIndex();
  TCustFrame::ToggleView();
  if (before == 0 && PageIndex() == 1) LoadChildren(dbMain);
}

void TChildListFrame::PostRecord() {
  // A value still in a cell's editor belongs to the coupon being saved.
  if (grdChild && grdChild->IsEditingCell()) grdChild->CommitCellEditor();
  // A row appended (Down on the last row, Insert) that nothing was typed
  // into is no child: it is dropped, not checked.
  if (TChildList* list = Children();
      list && list->mtChild.State() == TDataSetState::dsInsert && !list->mtChild.Modified())
    list->CancelRow();
  TCustFrame::PostRecord();
}

bool TChildListFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grdChild && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool back = key->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (mods & Qt::ControlModifier)) {
      if (grdChild->IsEditingCell()) grdChild->CommitCellEditor();
      // Forward wraps to the card's first control, back to its last.
      if (QWidget* w = back ? Nav->Last() : Nav->First())
        w->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
      return true;
    }
  }
  return TCustFrame::eventFilter(watched, event);
}

void TChildListFrame::FocusFinding(const RuleFinding& finding) {
  if (finding.childRow == 0 || !grdChild || PageIndex() != 1) {
    TCustFrame::FocusFinding(finding);
    return;
  }
  // The row at fault is the list's current one (its check left it being
  // edited); the cell of the field is chosen without moving to another row,
  // which would post the row again.
  const int row = grdChild->Model()->CurrentRow();
  const int column = grdChild->ColumnOfField(finding.field);
  if (row == finding.childRow - 1 && column >= 0)
    grdChild->setCurrentIndex(grdChild->Model()->index(row, column));
  grdChild->setFocus(Qt::OtherFocusReason);
}

void TChildListFrame::CancelRecord() {
  if (grdChild && grdChild->IsEditingCell()) grdChild->CancelCellEditor();
  if (TChildList* list = Children()) list->CancelRow();
  TCustFrame::CancelRecord();
  LoadChildren(dbMain);
}

bool TChildListFrame::IsEditing() const {
  const TChildList* list = Children();
  return TCustFrame::IsEditing() || (list && list->ChildrenModified());
}

void TChildListFrame::CertificateLookupDone(bool sourceHasChildren) {
  if (sourceHasChildren && dbMain.Active() && !dbMain.IsEmpty())
    Children()->LoadChildren(Coupons()->Record());
}

}  // namespace tilorm
