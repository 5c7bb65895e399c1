/*
 * Wires the stacked widget's index changes to PageChanged, names each added page and ignores
 * out-of-range page requests.
 */
#include "widgets/pagecontrol.h"

namespace tilorm {

TPageControl::TPageControl(QWidget* parent) : QStackedWidget(parent) {
  // Relays every change of the current index, whether it comes from SetActivePageIndex or from the
  // stack itself, as PageChanged.
  connect(this, &QStackedWidget::currentChanged, this, &TPageControl::PageChanged);
}

int TPageControl::AddPage(QWidget* page, const QString& name) {
  page->setObjectName(name);
  return addWidget(page);
}

void TPageControl::SetActivePageIndex(int index) {
  if (index < 0 || index >= count()) return;
  setCurrentIndex(index);
}

}  // namespace tilorm
