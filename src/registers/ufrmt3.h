// TFrmT3: the frame of registers of coupons 3-1 and 3-2 (.031, .032), the child's first year.
// For now it shows the common views only; the kind's fields, card group and
// rules come with the coupon 3 rules.
#pragma once
#include "registers/uCustFrame.h"

namespace tilorm {

class TFrmT3 : public TCustFrame {
  Q_OBJECT

 public:
  explicit TFrmT3(QWidget* parent = nullptr);

  static int ClassFrameId() { return 3; }
  int FrameId() const override { return ClassFrameId(); }
};

}  // namespace tilorm
