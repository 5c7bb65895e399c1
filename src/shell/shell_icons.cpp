/*
 * Draws the program's icons in code rather than loading image files. Each icon is a list of
 * drawing steps on a 32 x 32 grid, and Draw interprets those steps with one QPainter. RenderIcon
 * scales the grid to the requested pixel size. A Step holds an opcode, a colour and a vector of
 * numbers whose meaning depends on the opcode, and small helpers build the common kinds. The pen
 * and brush carry over from step to step, and path steps build one QPainterPath until DrawPath.
 * MakeIcon gathers four sizes, while AboutPicture paints directly on a 96-unit grid.
 */
#include "shell/shell_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tilorm {
namespace {

// Every icon is drawn on a 32 x 32 grid and scaled to the pixmap.
void Page(QPainter& p, QColor fill = Qt::white) {
  // The outline cuts the top-right corner from (20,2) to (27,9), leaving room for the fold drawn
  // below.
  QPainterPath path;
  path.moveTo(6, 2);
  path.lineTo(20, 2);
  path.lineTo(27, 9);
  path.lineTo(27, 30);
  path.lineTo(6, 30);
  path.closeSubpath();
  p.setPen(QPen(QColor(90, 90, 90), 1.5));
  p.setBrush(fill);
  p.drawPath(path);
  // The folded corner is a grey triangle over the cut. The pen stays set, so callers that draw
  // after Page inherit it unless they set their own.
  p.setBrush(QColor(220, 220, 220));
  p.drawPolygon(QPolygonF({QPointF(20, 2), QPointF(20, 9), QPointF(27, 9)}));
}

void Lines(QPainter& p, int from, int to, int x0 = 10, int x1 = 23) {
  p.setPen(QPen(QColor(120, 140, 170), 1.5));
  // Lines are inclusive of both ends, 4 units apart. For example, from 14 to 26 draws at y = 14,
  // 18, 22 and 26.
  for (int y = from; y <= to; y += 4) p.drawLine(x0, y, x1, y);
}

void Badge(QPainter& p, QColor color, const QPainterPath& mark) {
  p.setPen(QPen(color.darker(140), 1));
  p.setBrush(color);
  // The circle spans 15..31, so its centre is (23,23) with radius 8. WithBadge places its mark at
  // that same centre.
  p.drawEllipse(QRectF(15, 15, 16, 16));
  // A white 3-unit round-capped stroke. The brush is cleared so the mark path is stroked, not
  // filled.
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(mark);
}

// Two strokes of half-length r through c. With c = (23,23) and r = 4, they run 19..27 on each
// axis.
QPainterPath Plus(QPointF c, double r) {
  QPainterPath m;
  m.moveTo(c.x() - r, c.y());
  m.lineTo(c.x() + r, c.y());
  m.moveTo(c.x(), c.y() - r);
  m.lineTo(c.x(), c.y() + r);
  return m;
}

// The diagonals from c minus r to c plus r. With r = 3.5, one runs from (19.5,19.5) to
// (26.5,26.5).
QPainterPath Cross(QPointF c, double r) {
  QPainterPath m;
  m.moveTo(c.x() - r, c.y() - r);
  m.lineTo(c.x() + r, c.y() + r);
  m.moveTo(c.x() + r, c.y() - r);
  m.lineTo(c.x() - r, c.y() + r);
  return m;
}

QPainterPath Minus(QPointF c, double r) {
  QPainterPath m;
  m.moveTo(c.x() - r, c.y());
  m.lineTo(c.x() + r, c.y());
  return m;
}

// The back of the folder has a tab rising to y = 7. An open folder adds a lighter front flap,
// slanted so its top runs to x = 31.
void Folder(QPainter& p, bool open) {
  p.setPen(QPen(QColor(150, 110, 20), 1.5));
  p.setBrush(QColor(240, 200, 80));
  p.drawPolygon(QPolygonF(
      {QPointF(2, 7), QPointF(11, 7), QPointF(14, 10), QPointF(28, 10), QPointF(28, 27), QPointF(2, 27)}));
  if (open) {
    p.setBrush(QColor(250, 222, 120));
    p.drawPolygon(QPolygonF({QPointF(6, 14), QPointF(31, 14), QPointF(27, 27), QPointF(2, 27)}));
  }
}

void Text(QPainter& p, const QRectF& r, const QString& s, QColor color, int px, bool bold = true) {
  // Changes the painter's font and pen, and the change stays for any later steps of the same icon.
  QFont f = p.font();
  f.setPixelSize(px);
  f.setBold(bold);
  p.setFont(f);
  p.setPen(color);
  p.drawText(r, Qt::AlignCenter, s);
}

// One step of an icon's drawing. The pen and brush last until the next
// step that sets them; the path steps build a path that DrawPath draws.
enum class Op {
  Pen,  // color, n = {width}, with style, cap, join
  NoPen,
  Brush,  // color
  NoBrush,
  Rect,      // n = {x, y, w, h}
  Rounded,   // n = {x, y, w, h, radius}
  Ellipse,   // n = {x, y, w, h}
  Arc,       // n = {x, y, w, h, start, span} in degrees
  Line,      // n = {x1, y1, x2, y2}
  Polygon,   // n = {x1, y1, x2, y2, ...}
  Star,      // n = {cx, cy, outer, inner}: five points, one at the top
  MoveTo,    // n = {x, y}
  LineTo,    // n = {x, y}
  CubicTo,   // n = {c1x, c1y, c2x, c2y, x, y}
  DrawPath,  // draws the path built so far and starts a new one
  Page,      // a sheet with a folded corner, filled with color
  Lines,     // n = {from y, to y, x0, x1}: ruled lines 4 apart
  Folder,    // n = {open}
  Badge,     // color, n = {mark, cx, cy, r}: a round badge with a white mark
  Text,      // color, n = {x, y, w, h, pixel size}, text centred, bold
};

// Stored as a double in n[0] of a Badge step and cast back in Draw.
enum Mark { kPlus, kCross, kMinus };

// Fields a step does not use keep their defaults. Text is read only by Op::Text.
struct Step {
  Op op;
  QColor color = {};
  std::vector<double> n = {};
  Qt::PenStyle style = Qt::SolidLine;
  Qt::PenCapStyle cap = Qt::SquareCap;
  Qt::PenJoinStyle join = Qt::BevelJoin;
  const char* text = nullptr;
};

// The parameter order (cap, join, style) differs from the field order of Step (style, cap, join);
// the braces map them back by position.
Step Pen(QColor c, double width, Qt::PenCapStyle cap = Qt::SquareCap, Qt::PenJoinStyle join = Qt::BevelJoin,
         Qt::PenStyle style = Qt::SolidLine) {
  return {Op::Pen, c, {width}, style, cap, join};
}
Step BrushOf(QColor c) { return {Op::Brush, c}; }
Step Shape(Op op, std::vector<double> n) { return {Op(op), {}, std::move(n)}; }
Step Ruled(double from, double to, double x0 = 10, double x1 = 23) {
  return {Op::Lines, {}, {from, to, x0, x1}};
}
// The mark is always centred at (23,23), matching the circle Badge draws.
Step WithBadge(QColor c, Mark mark, double r) { return {Op::Badge, c, {double(mark), 23, 23, r}}; }
// All the pen fields are spelled out only to reach text, the last field.
Step Caption(QRectF r, const char* s, QColor c, int px) {
  return {Op::Text,      c, {r.x(), r.y(), r.width(), r.height(), double(px)}, Qt::SolidLine, Qt::SquareCap,
          Qt::BevelJoin, s};
}

struct IconRow {
  ShellIcon icon;
  std::vector<Step> steps;
};

// The table is built once on the first call. The local colours matter only for that first build.
const std::vector<IconRow>& Icons() {
  const QColor white = Qt::white;
  const QColor red(200, 40, 40);
  const QColor help(40, 100, 190);
  const auto round = Qt::RoundCap;
  // Brace steps such as {Op::Page, white} set just the opcode and colour. For example, New draws a
  // white page, ruled lines at y = 14..26, and a yellow star at (9,9) with outer radius 7 and
  // inner radius 3.
  static const std::vector<IconRow> icons = {
      {ShellIcon::New,
       {{Op::Page, white},
        Ruled(14, 26),
        Pen(QColor(200, 150, 0), 1),
        BrushOf(QColor(255, 210, 40)),
        Shape(Op::Star, {9, 9, 7, 3})}},
      {ShellIcon::Open, {{Op::Folder, {}, {1}}}},
      {ShellIcon::Close, {{Op::Folder, {}, {0}}, WithBadge(red, kCross, 3.5)}},
      {ShellIcon::Refresh,
       {Pen(QColor(30, 140, 60), 4, round),
        {Op::NoBrush},
        Shape(Op::Arc, {5, 5, 22, 22, 30, 150}),
        Shape(Op::Arc, {5, 5, 22, 22, 210, 150}),
        {Op::NoPen},
        BrushOf(QColor(30, 140, 60)),
        Shape(Op::Polygon, {22, 2, 30, 10, 20, 12}),
        Shape(Op::Polygon, {10, 30, 2, 22, 12, 20})}},
      {ShellIcon::Insert,
       {{Op::Page, white}, Ruled(8, 14, 10, 18), WithBadge(QColor(40, 160, 60), kPlus, 4)}},
      {ShellIcon::Post,
       {Pen(QColor(30, 150, 50), 5, round, Qt::RoundJoin),
        Shape(Op::MoveTo, {6, 17}),
        Shape(Op::LineTo, {13, 25}),
        Shape(Op::LineTo, {27, 7}),
        {Op::DrawPath}}},
      {ShellIcon::Delete, {{Op::Page, white}, Ruled(8, 14, 10, 18), WithBadge(red, kMinus, 4)}},
      // A sheet with an arrow turning back onto it: a deleted coupon returns.
      {ShellIcon::Restore,
       {{Op::Page, white},
        Ruled(8, 14, 10, 18),
        Pen(QColor(30, 140, 60), 3, round),
        {Op::NoBrush},
        Shape(Op::MoveTo, {18, 20}),
        Shape(Op::LineTo, {24, 20}),
        Shape(Op::CubicTo, {31, 20, 31, 29, 24, 29}),
        Shape(Op::LineTo, {17, 29}),
        {Op::DrawPath},
        {Op::NoPen},
        BrushOf(QColor(30, 140, 60)),
        Shape(Op::Polygon, {12, 20, 19, 14, 19, 26})}},
      // A turning-back arrow: the changes are undone.
      {ShellIcon::Cancel,
       {Pen(QColor(210, 90, 20), 4, round),
        {Op::NoBrush},
        Shape(Op::MoveTo, {9, 12}),
        Shape(Op::LineTo, {20, 12}),
        Shape(Op::CubicTo, {30, 12, 30, 27, 20, 27}),
        Shape(Op::LineTo, {11, 27}),
        {Op::DrawPath},
        {Op::NoPen},
        BrushOf(QColor(210, 90, 20)),
        Shape(Op::Polygon, {2, 12, 11, 4, 11, 20})}},
      {ShellIcon::Card,
       {Pen(QColor(70, 90, 130), 1.5), BrushOf(QColor(235, 242, 255)), Shape(Op::Rounded, {2, 5, 28, 22, 2}),
        BrushOf(QColor(150, 170, 210)), Shape(Op::Rect, {5, 9, 8, 10}), Ruled(10, 22, 16, 27)}},
      {ShellIcon::Print,
       {Pen(QColor(70, 70, 70), 1.5),
        BrushOf(white),
        Shape(Op::Rect, {9, 2, 14, 10}),
        BrushOf(QColor(150, 150, 160)),
        Shape(Op::Rounded, {2, 11, 28, 12, 2}),
        BrushOf(white),
        Shape(Op::Rect, {8, 19, 16, 11}),
        Ruled(23, 27, 11, 21),
        {Op::NoPen},
        BrushOf(QColor(60, 200, 60)),
        Shape(Op::Ellipse, {24, 14, 3, 3})}},
      // A diskette: the register is written out for the fund.
      {ShellIcon::Export,
       {Pen(QColor(20, 40, 90), 1.5), BrushOf(QColor(50, 90, 170)),
        Shape(Op::Polygon, {3, 3, 26, 3, 29, 6, 29, 29, 3, 29}), BrushOf(QColor(210, 215, 225)),
        Shape(Op::Rect, {9, 3, 14, 9}), BrushOf(QColor(50, 90, 170)), Shape(Op::Rect, {18, 5, 3, 5}),
        BrushOf(white), Shape(Op::Rect, {7, 17, 18, 12}), Ruled(21, 25, 9, 23)}},
      // The institution: a building with a red cross.
      {ShellIcon::Requisites,
       {Pen(QColor(90, 90, 90), 1.5),
        BrushOf(QColor(245, 240, 225)),
        Shape(Op::Rect, {3, 10, 26, 19}),
        BrushOf(QColor(180, 80, 60)),
        Shape(Op::Polygon, {1, 11, 16, 2, 31, 11}),
        BrushOf(QColor(140, 180, 220)),
        Shape(Op::Rect, {6, 14, 4, 4}),
        Shape(Op::Rect, {6, 21, 4, 4}),
        Shape(Op::Rect, {22, 14, 4, 4}),
        Shape(Op::Rect, {22, 21, 4, 4}),
        {Op::NoPen},
        BrushOf(QColor(220, 30, 30)),
        Shape(Op::Rect, {14, 13, 4, 12}),
        Shape(Op::Rect, {10, 17, 12, 4})}},
      {ShellIcon::Pack,
       {Pen(QColor(120, 85, 40), 1.5), BrushOf(QColor(215, 170, 110)), Shape(Op::Rect, {4, 10, 24, 19}),
        BrushOf(QColor(235, 195, 140)), Shape(Op::Polygon, {4, 10, 9, 3, 23, 3, 28, 10}),
        Pen(QColor(120, 85, 40), 2), Shape(Op::Line, {16, 10, 16, 29})}},
      {ShellIcon::About,
       {Pen(help.darker(130), 1), BrushOf(help), Shape(Op::Ellipse, {2, 2, 28, 28}),
        Caption(QRectF(2, 2, 28, 28), "i", white, 22)}},
      {ShellIcon::Help,
       {Pen(help.darker(130), 1), BrushOf(help), Shape(Op::Ellipse, {2, 2, 28, 28}),
        Caption(QRectF(2, 2, 28, 28), "?", white, 22)}},
      {ShellIcon::History,
       {{Op::Page, white},
        Ruled(8, 12, 10, 18),
        Pen(QColor(60, 60, 60), 1.5),
        BrushOf(QColor(255, 250, 210)),
        Shape(Op::Ellipse, {14, 14, 17, 17}),
        Pen(QColor(60, 60, 60), 2, round),
        Shape(Op::Line, {22.5, 22.5, 22.5, 17}),
        Shape(Op::Line, {22.5, 22.5, 27, 22.5})}},
      // A list with a tick: the register checked.
      {ShellIcon::Check,
       {{Op::Page, white},
        Ruled(8, 16, 10, 22),
        Pen(QColor(30, 150, 50), 4, round, Qt::RoundJoin),
        Shape(Op::MoveTo, {13, 23}),
        Shape(Op::LineTo, {18, 28}),
        Shape(Op::LineTo, {29, 15}),
        {Op::DrawPath}}},
      {ShellIcon::Xml,
       {{Op::Page, QColor(255, 252, 235)}, Caption(QRectF(4, 12, 26, 14), "xml", QColor(180, 60, 20), 10)}},
      // A coupon with a heart on it.
      {ShellIcon::App,
       {Pen(QColor(150, 60, 90), 1.5),
        BrushOf(QColor(255, 235, 240)),
        Shape(Op::Rounded, {2, 6, 28, 20, 3}),
        Pen(QColor(150, 60, 90), 1, Qt::SquareCap, Qt::BevelJoin, Qt::DashLine),
        Shape(Op::Line, {22, 7, 22, 25}),
        Shape(Op::MoveTo, {12, 23}),
        Shape(Op::CubicTo, {2, 16, 5, 8, 12, 12.5}),
        Shape(Op::CubicTo, {19, 8, 22, 16, 12, 23}),
        {Op::NoPen},
        BrushOf(QColor(215, 40, 80)),
        {Op::DrawPath}}},
  };
  return icons;
}

// Reads the first four numbers as x, y, width and height. Every step passed here has at least
// four.
QRectF RectOf(const std::vector<double>& n) { return QRectF(n[0], n[1], n[2], n[3]); }

void Draw(QPainter& p, ShellIcon which) {
  const auto& icons = Icons();
  auto it = std::find_if(icons.begin(), icons.end(), [&](const IconRow& r) { return r.icon == which; });
  // An icon missing from the table yields a blank, transparent pixmap rather than an error.
  if (it == icons.end()) return;
  QPainterPath path;
  for (const Step& s : it->steps) {
    const std::vector<double>& n = s.n;
    switch (s.op) {
      case Op::Pen:
        p.setPen(QPen(s.color, n[0], s.style, s.cap, s.join));
        break;
      case Op::NoPen:
        p.setPen(Qt::NoPen);
        break;
      case Op::Brush:
        p.setBrush(s.color);
        break;
      case Op::NoBrush:
        p.setBrush(Qt::NoBrush);
        break;
      case Op::Rect:
        p.drawRect(RectOf(n));
        break;
      case Op::Rounded:
        p.drawRoundedRect(RectOf(n), n[4], n[4]);
        break;
      case Op::Ellipse:
        p.drawEllipse(RectOf(n));
        break;
      case Op::Arc:
        // QPainter takes arc angles in sixteenths of a degree, counter-clockwise from three
        // o'clock. For example, 30 becomes 480 and a span of 150 becomes 2400.
        p.drawArc(RectOf(n), int(n[4]) * 16, int(n[5]) * 16);
        break;
      case Op::Line:
        p.drawLine(QPointF(n[0], n[1]), QPointF(n[2], n[3]));
        break;
      case Op::Polygon: {
        QPolygonF poly;
        // Numbers are taken in x, y pairs; an odd trailing number would be ignored.
        for (std::size_t i = 0; i + 1 < n.size(); i += 2) poly << QPointF(n[i], n[i + 1]);
        p.drawPolygon(poly);
        break;
      }
      case Op::Star: {
        QPolygonF star;
        // Ten vertices alternate outer and inner radius, 36 degrees apart. They start at minus 90
        // degrees, which is the top because y grows downward: i = 0 gives (cx, cy - outer).
        for (int i = 0; i < 10; ++i) {
          double a = 3.14159265 / 5 * i - 3.14159265 / 2;
          double r = i % 2 ? n[3] : n[2];
          star << QPointF(n[0] + r * std::cos(a), n[1] + r * std::sin(a));
        }
        p.drawPolygon(star);
        break;
      }
      case Op::MoveTo:
        path.moveTo(n[0], n[1]);
        break;
      case Op::LineTo:
        path.lineTo(n[0], n[1]);
        break;
      case Op::CubicTo:
        path.cubicTo(n[0], n[1], n[2], n[3], n[4], n[5]);
        break;
      case Op::DrawPath:
        p.drawPath(path);
        // The path is reset so a later DrawPath does not repeat shapes already drawn.
        path = QPainterPath();
        break;
      case Op::Page:
        Page(p, s.color);
        break;
      case Op::Lines:
        // The numbers are truncated to int, so fractional rule positions are not kept.
        Lines(p, int(n[0]), int(n[1]), int(n[2]), int(n[3]));
        break;
      case Op::Folder:
        Folder(p, n[0] != 0);
        break;
      case Op::Badge: {
        const QPointF c(n[1], n[2]);
        const auto mark = static_cast<Mark>(int(n[0]));
        // Any mark other than plus or cross falls through to minus.
        QPainterPath m = mark == kPlus ? Plus(c, n[3]) : mark == kCross ? Cross(c, n[3]) : Minus(c, n[3]);
        Badge(p, s.color, m);
        break;
      }
      case Op::Text:
        // The text is read as Latin-1, which fits the one-letter ASCII captions in the table.
        Text(p, RectOf(n), QString::fromLatin1(s.text), s.color, int(n[4]));
        break;
    }
  }
}

}  // namespace

// Scaling by size / 32 maps the grid onto the pixmap; for example, 24 px gives 0.75. The painter
// ends before the pixmap is returned.
QPixmap RenderIcon(ShellIcon which, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);
  Draw(p, which);
  return pm;
}

QIcon MakeIcon(ShellIcon which) {
  QIcon icon;
  // Four sizes are rendered so QIcon can pick the nearest one instead of scaling a single pixmap.
  for (int s : {16, 24, 32, 48}) icon.addPixmap(RenderIcon(which, s));
  return icon;
}

QPixmap AboutPicture(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // This picture uses a 96-unit grid. For example, 48 px scales it by 0.5.
  p.scale(size / 96.0, size / 96.0);
  QLinearGradient g(0, 0, 96, 96);
  g.setColorAt(0, QColor(255, 228, 236));
  g.setColorAt(1, QColor(230, 240, 255));
  p.setPen(QPen(QColor(170, 120, 150), 2));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(2, 2, 92, 92), 12, 12);
  // Three coupons of a certificate, fanned out.
  const QColor coupons[] = {QColor(200, 225, 255), QColor(210, 245, 215), QColor(255, 240, 200)};
  // Three coupons are turned -18, 0 and 18 degrees about (48,60). save and restore keep each
  // rotation from adding onto the next.
  for (int i = 0; i < 3; ++i) {
    p.save();
    p.translate(48, 60);
    p.rotate(-18 + 18 * i);
    p.setPen(QPen(QColor(110, 110, 130), 1.5));
    p.setBrush(coupons[i]);
    p.drawRoundedRect(QRectF(-26, -20, 52, 32), 3, 3);
    p.setPen(QPen(QColor(110, 110, 130), 1, Qt::DashLine));
    // The dashed line at x = 14 splits each coupon into two parts, as on the App icon.
    p.drawLine(QPointF(14, -19), QPointF(14, 11));
    p.restore();
  }
  // The heart is two cubic curves that meet at the bottom point (48,44) and the top notch (48,18).
  QPainterPath h;
  h.moveTo(48, 44);
  h.cubicTo(22, 26, 32, 6, 48, 18);
  h.cubicTo(64, 6, 74, 26, 48, 44);
  p.setPen(QPen(QColor(160, 20, 60), 1.5));
  p.setBrush(QColor(220, 40, 80));
  p.drawPath(h);
  return pm;
}

}  // namespace tilorm
