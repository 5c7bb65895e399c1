// The frame's deleted coupons: the list and bringing one back.
#include "registers/uCustFrame_deleted.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/messages.h"
#include "registers/uCustFrame.h"
#include "widgets/qtext.h"

namespace tilorm {

// Returns an empty list both when the database is inactive or no coupon set is open and when
// nothing is deleted, so callers cannot tell these cases apart; otherwise it delegates to
// DeletedCoupons.
std::vector<DeletedCoupon> TCustFrame::DeletedCouponList() {
  if (!dbMain.Active() || !coupons_) return {};
  return DeletedCoupons(*coupons_);
}

void TCustFrame::ShowDeletedCoupons() {
  // Returns without showing anything when QuerySaveChanges reports false, so the list is only read
  // after that check succeeds.
  if (!dbMain.Active() || !QuerySaveChanges()) return;
  std::vector<DeletedCoupon> list = DeletedCouponList();
  // An empty list gets an explanatory message instead of an empty dialog.
  if (list.empty()) {
    InfoBox("В реестре нет удалённых талонов: их не удаляли, или реестр с тех пор упакован.");
    return;
  }
  // The list is moved into the dialog, which keeps a reference to this frame for restores and
  // re-reads, so the frame must outlive the modal exec.
  TDlgDeleted dlg(*this, std::move(list), this);
  dlg.exec();
}

void TCustFrame::RestoreDeletedCoupon(int recNo) {
  if (!dbMain.Active() || !coupons_) return;
  try {
    // On failure the totals and status are refreshed and the exception is rethrown; StateChanged
    // is emitted only after a successful restore.
    RestoreCoupon(*coupons_, recNo);
  } catch (...) {
    // Others' changes may have come in with the check.
    RecalcTotals();
    ShowStatus();
    // Rethrowing lets the caller see the refusal after the display is already up to date.
    throw;
  }
  RecalcTotals();
  ShowStatus();
  emit StateChanged();
}

// ---------------------------------------------------------------- TDlgDeleted

TDlgDeleted::TDlgDeleted(TCustFrame& frame, std::vector<DeletedCoupon> coupons, QWidget* parent)
    : QDialog(parent), frame_(frame), coupons_(std::move(coupons)) {
  setObjectName("dlgDeleted");
  setWindowTitle(QStringLiteral("Удалённые талоны"));
  auto* lay = new QVBoxLayout(this);
  lblNote = new QLabel(QStringLiteral("Удалённые талоны хранятся в файле реестра до его упаковки. "
                                      "Выберите талон и нажмите «Восстановить»."),
                       this);
  lblNote->setWordWrap(true);
  lay->addWidget(lblNote);

  lvDeleted = new QTreeWidget(this);
  lvDeleted->setObjectName("lvDeleted");
  lvDeleted->setRootIsDecorated(false);
  lvDeleted->setUniformRowHeights(true);
  // Single selection keeps RestoreChosen acting on exactly one row.
  lvDeleted->setSelectionMode(QAbstractItemView::SingleSelection);
  lvDeleted->setHeaderLabels({QStringLiteral("Сертификат"), QStringLiteral("Ф.И.О."),
                              QStringLiteral("Дата выдачи"), QStringLiteral("К оплате")});
  lvDeleted->header()->setStretchLastSection(false);
  // Only the name column stretches; Fill sizes the other three to their contents.
  lvDeleted->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  lay->addWidget(lvDeleted, 1);

  auto* buttons = new QDialogButtonBox(this);
  btnRestore = buttons->addButton(QStringLiteral("&Восстановить"), QDialogButtonBox::ActionRole);
  btnRestore->setObjectName("btnRestore");
  // As the default button, Restore receives Enter.
  btnRestore->setDefault(true);
  btnClose = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
  btnClose->setObjectName("btnClose");
  lay->addWidget(buttons);
  connect(btnRestore, &QPushButton::clicked, this, &TDlgDeleted::RestoreChosen);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  // Enter reaches the default button; only the mouse's double-click is
  // taken here, so one Enter restores once.
  connect(lvDeleted, &QTreeWidget::doubleClicked, this, [this] { RestoreChosen(); });
  // Restore is enabled only while some row is current.
  connect(lvDeleted, &QTreeWidget::currentItemChanged, this,
          [this] { btnRestore->setEnabled(lvDeleted->currentItem() != nullptr); });

  Fill(0);
  resize(620, 360);
  lvDeleted->setFocus(Qt::OtherFocusReason);
}

// Clears the tree and adds one item per coupon in vector order, so a row index is also an index
// into coupons_. The selection is clamped to the last row: with 3 coupons, select 5 gives row 2.
// An empty list leaves no current item and disables Restore.
void TDlgDeleted::Fill(int select) {
  lvDeleted->clear();
  for (const DeletedCoupon& c : coupons_) {
    auto* item = new QTreeWidgetItem(lvDeleted, {Q(c.key), Q(c.name), Q(c.issued), Q(c.sum)});
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
  }
  for (int col : {0, 2, 3}) lvDeleted->resizeColumnToContents(col);
  if (!coupons_.empty())
    lvDeleted->setCurrentItem(lvDeleted->topLevelItem(std::clamp<int>(select, 0, int(coupons_.size()) - 1)));
  btnRestore->setEnabled(lvDeleted->currentItem() != nullptr);
}

void TDlgDeleted::RestoreChosen() {
  // With no current item the row is -1, and the bounds check below rejects it.
  const int row = lvDeleted->currentItem() ? lvDeleted->indexOfTopLevelItem(lvDeleted->currentItem()) : -1;
  if (row < 0 || row >= static_cast<int>(coupons_.size())) return;
  // The coupon's recNo, not the row, identifies the record to restore.
  RunGuarded([&] { frame_.RestoreDeletedCoupon(coupons_[static_cast<std::size_t>(row)].recNo); });
  // Read again whatever happened: others may have restored or deleted too.
  RunGuarded([&] { coupons_ = frame_.DeletedCouponList(); });
  // Reselecting the same row index moves the cursor to the next coupon; after restoring row 2 of
  // 3, the list has 2 and the clamp selects row 1.
  Fill(row);
  lvDeleted->setFocus(Qt::OtherFocusReason);
}

}  // namespace tilorm
