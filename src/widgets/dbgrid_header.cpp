// The grid's two-level column titles and its footer of sums.
#include <QPainter>

#include "widgets/dbgrid.h"
#include "widgets/dbgrid_internal.h"

namespace tilorm {

using dbgrid_internal::kTitleAlignRole;
using dbgrid_internal::kUpperRole;

// ================================================================ header

TTwoLevelHeader::TTwoLevelHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  // Clickable sections make the header report clicks on a title; with highlighting off, the
  // current column's title is drawn the same as the others.
  setSectionsClickable(true);
  setHighlightSections(false);
  setDefaultAlignment(Qt::AlignCenter);
}

// A None order clears the column to -1, and a negative column forces the order to None, so a
// marker is drawn only for a real column with a real order: (3, Ascending) marks column 3, while
// (3, None) and (-1, Ascending) both clear it.
void TTwoLevelHeader::SetSortMarker(int column, TSortOrder order) {
  sortColumn_ = order == TSortOrder::None ? -1 : column;
  sortOrder_ = sortColumn_ < 0 ? TSortOrder::None : order;
  viewport()->update();
}

// The upper title comes from the model's custom upper role and is empty when no model is set.
QString TTwoLevelHeader::Upper(int logical) const {
  return model() ? model()->headerData(logical, Qt::Horizontal, kUpperRole).toString() : QString();
}

QString TTwoLevelHeader::Lower(int logical) const {
  return model() ? model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

// The header holds two levels, each one text line plus 6 pixels of padding; a font 14 pixels high
// gives 2 * 20 = 40.
QSize TTwoLevelHeader::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  const QFontMetrics fm(font());
  s.setHeight(2 * (fm.height() + 6));
  return s;
}

// The style paints only the section's background, with no text and no built-in sort indicator; the
// text and the triangle are drawn here so they can fit in half a section.
void TTwoLevelHeader::DrawCell(QPainter* p, const QRect& r, const QString& text, Qt::Alignment align,
                               TSortOrder marker) const {
  QStyleOptionHeader opt;
  initStyleOption(&opt);
  opt.rect = r;
  opt.text.clear();
  opt.sortIndicator = QStyleOptionHeader::None;
  style()->drawControl(QStyle::CE_HeaderSection, &opt, p, this);
  // When a marker is drawn, the text keeps 12 pixels clear on the right; with r.right() at 100 the
  // triangle is centred at x 91 and spans 87 to 95.
  const int markerSpace = marker == TSortOrder::None ? 0 : 12;
  QRect tr = r.adjusted(4, 1, -4 - markerSpace, -1);
  p->setPen(palette().color(QPalette::ButtonText));
  // Only the horizontal part of the requested alignment is kept; the text is always centred
  // vertically and may wrap.
  p->drawText(tr, static_cast<int>((align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextWordWrap),
              text);
  if (marker != TSortOrder::None) {
    // Up for ascending, down for descending.
    const int cx = r.right() - 9, cy = r.center().y();
    QPolygon tri;
    if (marker == TSortOrder::Ascending)
      tri << QPoint(cx - 4, cy + 2) << QPoint(cx + 4, cy + 2) << QPoint(cx, cy - 3);
    else
      tri << QPoint(cx - 4, cy - 2) << QPoint(cx + 4, cy - 2) << QPoint(cx, cy + 3);
    // Save and restore keep antialiasing, the empty pen and the brush from leaking into the
    // painter the caller passed in.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(palette().color(QPalette::ButtonText));
    p->drawPolygon(tri);
    p->restore();
  }
}

void TTwoLevelHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const {
  if (!rect.isValid()) return;
  const QString up = Upper(logical), low = Lower(logical);
  const TSortOrder marker = logical == sortColumn_ ? sortOrder_ : TSortOrder::None;
  // Without a model the title is centred.
  auto align = static_cast<Qt::Alignment>(
      model() ? model()->headerData(logical, Qt::Horizontal, kTitleAlignRole).toInt() : Qt::AlignCenter);
  painter->save();
  // A column with no upper title is single-level: its lower title fills the whole height.
  if (up.isEmpty()) {
    DrawCell(painter, rect, low, align, marker);
    painter->restore();
    return;
  }
  // The lower title gets the bottom half, plus the spare pixel when the height is odd: a height of
  // 41 gives 20 above and 21 below.
  const int h = rect.height() / 2;
  DrawCell(painter, QRect(rect.x(), rect.y() + h, rect.width(), rect.height() - h), low, align, marker);
  // The upper title spans the neighbours that share it; each section paints
  // its own slice of the whole.
  int first = visualIndex(logical), last = first;
  // A neighbour joins the span only if it exists, is visible and has the very same upper title, so
  // a hidden column splits a shared title.
  auto same = [&](int visual) {
    int l = logicalIndex(visual);
    return l >= 0 && !isSectionHidden(l) && Upper(l) == up;
  };
  while (first > 0 && same(first - 1)) --first;
  while (last < count() - 1 && same(last + 1)) ++last;
  // The span runs from the first section's left edge to the last one's right edge in viewport
  // coordinates: sections at 100 (width 80) and 180 (width 60) give 100 to 240.
  const int x0 = sectionViewportPosition(logicalIndex(first));
  const int x1 = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
  // Every section draws the whole shared cell but clipped to its own upper slice, so the slices
  // join into one title without painting over neighbours.
  painter->setClipRect(QRect(rect.x(), rect.y(), rect.width(), h));
  DrawCell(painter, QRect(x0, rect.y(), x1 - x0, h), up, Qt::AlignHCenter, TSortOrder::None);
  painter->restore();
}

// ================================================================ footer

void TGridFooter::paintEvent(QPaintEvent*) {
  // Footer cells take their positions from the grid's horizontal header, so they stay lined up
  // with the columns as the grid scrolls or columns move.
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Button));
  QHeaderView* h = grid_->horizontalHeader();
  p.setPen(palette().color(QPalette::Mid));
  p.drawLine(0, 0, width(), 0);
  // Columns are walked in visual order; hidden ones and ones scrolled wholly out of view are
  // skipped.
  for (int v = 0; v < h->count(); ++v) {
    int l = h->logicalIndex(v);
    if (h->isSectionHidden(l)) continue;
    QRect r(h->sectionViewportPosition(l), 0, h->sectionSize(l), height());
    if (r.right() < 0 || r.left() > width()) continue;
    p.setPen(palette().color(QPalette::Mid));
    // Each visible column gets its right border drawn even when it has no sum.
    p.drawLine(r.right(), 0, r.right(), height());
    const QString t = grid_->FooterText(l);
    if (t.isEmpty()) continue;
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(r.adjusted(3, 1, -4, -1), Qt::AlignRight | Qt::AlignVCenter, t);
  }
}

}  // namespace tilorm
