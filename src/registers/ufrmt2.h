// TFrmT2: the frame of registers of coupons 2 (.002), childbirth. Adds to
// the common card the date of delivery, the mother's outcome, the number of
// her children and the newborns' grid; its checks and amounts are the
// widget-free coupon 2 rules.
#pragma once
#include "registers/frame_childlist.h"

namespace tilorm {

class TFrmT2 : public TChildListFrame {
  Q_OBJECT

 public:
  explicit TFrmT2(QWidget* parent = nullptr);

  static int ClassFrameId() { return 2; }
  int FrameId() const override { return ClassFrameId(); }

  static std::vector<TGridColumn> Columns();
  static std::vector<TGridColumn> ChildColumns();

  TDBEdit* e_DIAG = nullptr;
  TDBEdit* e_BQNT = nullptr;
};

}  // namespace tilorm
