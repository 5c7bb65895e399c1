#include "registers/ufrmt2.h"

namespace tilorm {

TFrmT2::TFrmT2(QWidget* parent) : TCustFrame(parent) { setObjectName("FrmT2"); }

}  // namespace tilorm
