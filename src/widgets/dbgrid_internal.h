// What the pieces of the data grid (dbgrid*.cpp) share; no other file includes it.
#pragma once
#include <QWidget>

#include "widgets/dbgrid.h"

namespace tilorm {
namespace dbgrid_internal {

constexpr int kUpperRole = Qt::UserRole + 1;
constexpr int kTitleAlignRole = Qt::UserRole + 2;
constexpr int kIconSize = 16;

}  // namespace dbgrid_internal

class TGridFooter : public QWidget {
 public:
  explicit TGridFooter(TDBGrid* grid) : QWidget(grid), grid_(grid) {
    QFont f = font();
    f.setBold(true);
    setFont(f);
  }
  int Height() const { return QFontMetrics(font()).height() + 8; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  TDBGrid* grid_;
};

}  // namespace tilorm
