// Names a screen reader says for the inputs and tables of a built window.
// A label says «Номер» for the certificate, the passport and the policy
// alike; the name says which: the title of the control's group, a dash and
// its label («Полис — Номер»). Derived from the window as built, so a card
// or dialog laid out anew is named without a list kept beside it.
#pragma once
#include <QString>

class QWidget;

namespace tilorm {

// The group a control belongs to: the title of the nearest enclosing group
// box, or of the nearest enclosing panel that starts with a caption (a label
// that labels no control). "" when there is none below `root`.
QString GroupTitleOf(const QWidget* control, const QWidget* root);

// Names every input (edit, memo, list, check box, spin box) and every table
// under `root` that its builder left unnamed: from the label whose buddy it
// is (or whose buddy holds it), else from its hint or placeholder, else from
// its own text; tables from their group. Names given before by this pass are
// given again, so a window may be passed through more than once.
void NameControls(QWidget* root);

}  // namespace tilorm
