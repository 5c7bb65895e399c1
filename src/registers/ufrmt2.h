// TFrmT2: the frame of registers of coupons 2 (.002), childbirth.
// For now it shows the common views only; the kind's fields, card group and
// rules come with the coupon 2 rules.
#pragma once
#include "registers/uCustFrame.h"

namespace tilorm {

class TFrmT2 : public TCustFrame {
  Q_OBJECT

 public:
  explicit TFrmT2(QWidget* parent = nullptr);

  static int ClassFrameId() { return 2; }
  int FrameId() const override { return ClassFrameId(); }
};

}  // namespace tilorm
