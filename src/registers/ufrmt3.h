// TFrmT3: the frame of registers of coupons 3-1 and 3-2 (.031, .032), the
// child's first year. Adds to the common card the children's grid, which
// fills the card's lower part; the delivery date and the sick leave stay in
// the record but are not shown. Its checks and amounts are the widget-free
// coupon 3 rules, which tell 3-1 from 3-2 by the register code.
#pragma once
#include "registers/frame_childlist.h"

namespace tilorm {

class TFrmT3 : public TChildListFrame {
  Q_OBJECT

 public:
  explicit TFrmT3(QWidget* parent = nullptr);

  static int ClassFrameId() { return 3; }
  int FrameId() const override { return ClassFrameId(); }

  static std::vector<TGridColumn> Columns();
  static std::vector<TGridColumn> ChildColumns();
};

}  // namespace tilorm
