#include "registers/ufrmt3.h"

namespace tilorm {

TFrmT3::TFrmT3(QWidget* parent) : TCustFrame(parent) { setObjectName("FrmT3"); }

}  // namespace tilorm
