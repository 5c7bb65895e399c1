#include "registers/frame_childlist.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "registers/child_list.h"
#include "registers/coupon_table.h"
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
  grdChild->setMinimumHeight(grdChild->horizontalHeader()->sizeHint().height() +
                             grdChild->verticalHeader()->defaultSectionSize() * 4 + 8);
  grdChild->OnDeleteKey = [this] {
    TChildList* l = Children();
    if (!l || l->RowCount() == 0 || grdChild->IsEditingCell()) return;
    l->DeleteCurrentRow(Coupons()->Record());
  };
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
  reloading_ = true;
  try {
    LoadChildren(dbMain);
  } catch (...) {
    reloading_ = false;
    throw;
  }
  reloading_ = false;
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
  TCustFrame::PostRecord();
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
