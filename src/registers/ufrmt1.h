// TFrmT1: the frame of registers of coupons 1 (.001), care during pregnancy.
// Adds to the common card the weeks of pregnancy and the two flags; its
// checks and amounts are the widget-free coupon 1 rules.
#pragma once
#include "registers/uCustFrame.h"

namespace tilorm {

class TFrmT1 : public TCustFrame {
  Q_OBJECT

 public:
  explicit TFrmT1(QWidget* parent = nullptr);

  static int ClassFrameId() { return 1; }
  int FrameId() const override { return ClassFrameId(); }

  // The table view's columns.
  static std::vector<TGridColumn> Columns();

  TDBEdit* e_cQTW1 = nullptr;
  TDBEdit* e_QTW2 = nullptr;
  TDBCheckBox* e_PREM = nullptr;
  TDBCheckBox* e_MULP = nullptr;
};

}  // namespace tilorm
