// TDlgDeleted: the list of a register's deleted coupons, from which the clerk
// brings one back («Восстановить», Enter or a double-click). The list is read
// again after each restore.
#pragma once
#include <QDialog>
#include <vector>

#include "registers/deleted_coupons.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tilorm {

class TCustFrame;

class TDlgDeleted : public QDialog {
  Q_OBJECT

 public:
  TDlgDeleted(TCustFrame& frame, std::vector<DeletedCoupon> coupons, QWidget* parent = nullptr);

  QTreeWidget* lvDeleted = nullptr;
  QPushButton* btnRestore = nullptr;
  QPushButton* btnClose = nullptr;
  QLabel* lblNote = nullptr;

  const std::vector<DeletedCoupon>& Coupons() const { return coupons_; }
  // Restores the chosen coupon; a refusal is shown and the list stays.
  void RestoreChosen();

 private:
  void Fill(int select);

  TCustFrame& frame_;
  std::vector<DeletedCoupon> coupons_;
};

}  // namespace tilorm
