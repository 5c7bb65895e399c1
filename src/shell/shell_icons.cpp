#include "shell/shell_icons.h"

#include <QPainter>

#include <cmath>
#include <QPainterPath>

namespace tilorm {
namespace {

// Every icon is drawn on a 32 x 32 grid and scaled to the pixmap.
void Page(QPainter& p, QColor fill = Qt::white) {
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
  p.setBrush(QColor(220, 220, 220));
  p.drawPolygon(QPolygonF({QPointF(20, 2), QPointF(20, 9), QPointF(27, 9)}));
}

void Lines(QPainter& p, int from, int to, int x0 = 10, int x1 = 23) {
  p.setPen(QPen(QColor(120, 140, 170), 1.5));
  for (int y = from; y <= to; y += 4) p.drawLine(x0, y, x1, y);
}

void Badge(QPainter& p, QColor color, const QPainterPath& mark) {
  p.setPen(QPen(color.darker(140), 1));
  p.setBrush(color);
  p.drawEllipse(QRectF(15, 15, 16, 16));
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(mark);
}

QPainterPath Plus(QPointF c, double r) {
  QPainterPath m;
  m.moveTo(c.x() - r, c.y());
  m.lineTo(c.x() + r, c.y());
  m.moveTo(c.x(), c.y() - r);
  m.lineTo(c.x(), c.y() + r);
  return m;
}

QPainterPath Cross(QPointF c, double r) {
  QPainterPath m;
  m.moveTo(c.x() - r, c.y() - r);
  m.lineTo(c.x() + r, c.y() + r);
  m.moveTo(c.x() + r, c.y() - r);
  m.lineTo(c.x() - r, c.y() + r);
  return m;
}

void Folder(QPainter& p, bool open) {
  p.setPen(QPen(QColor(150, 110, 20), 1.5));
  p.setBrush(QColor(240, 200, 80));
  p.drawPolygon(QPolygonF({QPointF(2, 7), QPointF(11, 7), QPointF(14, 10), QPointF(28, 10),
                           QPointF(28, 27), QPointF(2, 27)}));
  if (open) {
    p.setBrush(QColor(250, 222, 120));
    p.drawPolygon(QPolygonF({QPointF(6, 14), QPointF(31, 14), QPointF(27, 27), QPointF(2, 27)}));
  }
}

void Text(QPainter& p, const QRectF& r, const QString& s, QColor color, int px, bool bold = true) {
  QFont f = p.font();
  f.setPixelSize(px);
  f.setBold(bold);
  p.setFont(f);
  p.setPen(color);
  p.drawText(r, Qt::AlignCenter, s);
}

void Draw(QPainter& p, ShellIcon which) {
  switch (which) {
    case ShellIcon::New: {
      Page(p);
      Lines(p, 14, 26);
      p.setPen(QPen(QColor(200, 150, 0), 1));
      p.setBrush(QColor(255, 210, 40));
      QPolygonF star;
      for (int i = 0; i < 10; ++i) {
        double a = 3.14159265 / 5 * i - 3.14159265 / 2;
        double r = i % 2 ? 3.0 : 7.0;
        star << QPointF(9 + r * std::cos(a), 9 + r * std::sin(a));
      }
      p.drawPolygon(star);
      break;
    }
    case ShellIcon::Open:
      Folder(p, true);
      break;
    case ShellIcon::Close:
      Folder(p, false);
      Badge(p, QColor(200, 40, 40), Cross(QPointF(23, 23), 3.5));
      break;
    case ShellIcon::Refresh: {
      QPen pen(QColor(30, 140, 60), 4, Qt::SolidLine, Qt::RoundCap);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(5, 5, 22, 22), 30 * 16, 150 * 16);
      p.drawArc(QRectF(5, 5, 22, 22), 210 * 16, 150 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(30, 140, 60));
      p.drawPolygon(QPolygonF({QPointF(22, 2), QPointF(30, 10), QPointF(20, 12)}));
      p.drawPolygon(QPolygonF({QPointF(10, 30), QPointF(2, 22), QPointF(12, 20)}));
      break;
    }
    case ShellIcon::Insert:
      Page(p);
      Lines(p, 8, 14, 10, 18);
      Badge(p, QColor(40, 160, 60), Plus(QPointF(23, 23), 4));
      break;
    case ShellIcon::Post: {
      QPainterPath m;
      m.moveTo(6, 17);
      m.lineTo(13, 25);
      m.lineTo(27, 7);
      p.setPen(QPen(QColor(30, 150, 50), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(m);
      break;
    }
    case ShellIcon::Delete: {
      Page(p);
      Lines(p, 8, 14, 10, 18);
      QPainterPath m;
      m.moveTo(19, 23);
      m.lineTo(27, 23);
      Badge(p, QColor(200, 40, 40), m);
      break;
    }
    case ShellIcon::Cancel: {
      // A turning-back arrow: the changes are undone.
      p.setPen(QPen(QColor(210, 90, 20), 4, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      QPainterPath m;
      m.moveTo(9, 12);
      m.lineTo(20, 12);
      m.cubicTo(30, 12, 30, 27, 20, 27);
      m.lineTo(11, 27);
      p.drawPath(m);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(210, 90, 20));
      p.drawPolygon(QPolygonF({QPointF(2, 12), QPointF(11, 4), QPointF(11, 20)}));
      break;
    }
    case ShellIcon::Card:
      p.setPen(QPen(QColor(70, 90, 130), 1.5));
      p.setBrush(QColor(235, 242, 255));
      p.drawRoundedRect(QRectF(2, 5, 28, 22), 2, 2);
      p.setBrush(QColor(150, 170, 210));
      p.drawRect(QRectF(5, 9, 8, 10));
      Lines(p, 10, 22, 16, 27);
      break;
    case ShellIcon::Print:
      p.setPen(QPen(QColor(70, 70, 70), 1.5));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(9, 2, 14, 10));
      p.setBrush(QColor(150, 150, 160));
      p.drawRoundedRect(QRectF(2, 11, 28, 12), 2, 2);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(8, 19, 16, 11));
      Lines(p, 23, 27, 11, 21);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(60, 200, 60));
      p.drawEllipse(QRectF(24, 14, 3, 3));
      break;
    case ShellIcon::Export:
      // A diskette: the register is written out for the fund.
      p.setPen(QPen(QColor(20, 40, 90), 1.5));
      p.setBrush(QColor(50, 90, 170));
      p.drawPolygon(QPolygonF({QPointF(3, 3), QPointF(26, 3), QPointF(29, 6), QPointF(29, 29),
                               QPointF(3, 29)}));
      p.setBrush(QColor(210, 215, 225));
      p.drawRect(QRectF(9, 3, 14, 9));
      p.setBrush(QColor(50, 90, 170));
      p.drawRect(QRectF(18, 5, 3, 5));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(7, 17, 18, 12));
      Lines(p, 21, 25, 9, 23);
      break;
    case ShellIcon::Requisites:
      // The institution: a building with a red cross.
      p.setPen(QPen(QColor(90, 90, 90), 1.5));
      p.setBrush(QColor(245, 240, 225));
      p.drawRect(QRectF(3, 10, 26, 19));
      p.setBrush(QColor(180, 80, 60));
      p.drawPolygon(QPolygonF({QPointF(1, 11), QPointF(16, 2), QPointF(31, 11)}));
      p.setBrush(QColor(140, 180, 220));
      for (int x : {6, 22}) {
        p.drawRect(QRectF(x, 14, 4, 4));
        p.drawRect(QRectF(x, 21, 4, 4));
      }
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(220, 30, 30));
      p.drawRect(QRectF(14, 13, 4, 12));
      p.drawRect(QRectF(10, 17, 12, 4));
      break;
    case ShellIcon::Pack:
      p.setPen(QPen(QColor(120, 85, 40), 1.5));
      p.setBrush(QColor(215, 170, 110));
      p.drawRect(QRectF(4, 10, 24, 19));
      p.setBrush(QColor(235, 195, 140));
      p.drawPolygon(QPolygonF({QPointF(4, 10), QPointF(9, 3), QPointF(23, 3), QPointF(28, 10)}));
      p.setPen(QPen(QColor(120, 85, 40), 2));
      p.drawLine(16, 10, 16, 29);
      break;
    case ShellIcon::About:
    case ShellIcon::Help: {
      QColor c(40, 100, 190);
      p.setPen(QPen(c.darker(130), 1));
      p.setBrush(c);
      p.drawEllipse(QRectF(2, 2, 28, 28));
      Text(p, QRectF(2, 2, 28, 28), which == ShellIcon::About ? "i" : "?", Qt::white, 22);
      break;
    }
    case ShellIcon::History:
      Page(p);
      Lines(p, 8, 12, 10, 18);
      p.setPen(QPen(QColor(60, 60, 60), 1.5));
      p.setBrush(QColor(255, 250, 210));
      p.drawEllipse(QRectF(14, 14, 17, 17));
      p.setPen(QPen(QColor(60, 60, 60), 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(22.5, 22.5), QPointF(22.5, 17));
      p.drawLine(QPointF(22.5, 22.5), QPointF(27, 22.5));
      break;
    case ShellIcon::Xml:
      Page(p, QColor(255, 252, 235));
      Text(p, QRectF(4, 12, 26, 14), "xml", QColor(180, 60, 20), 10);
      break;
    case ShellIcon::App: {
      // A coupon with a heart on it.
      p.setPen(QPen(QColor(150, 60, 90), 1.5));
      p.setBrush(QColor(255, 235, 240));
      p.drawRoundedRect(QRectF(2, 6, 28, 20), 3, 3);
      p.setPen(QPen(QColor(150, 60, 90), 1, Qt::DashLine));
      p.drawLine(22, 7, 22, 25);
      QPainterPath h;
      h.moveTo(12, 23);
      h.cubicTo(2, 16, 5, 8, 12, 12.5);
      h.cubicTo(19, 8, 22, 16, 12, 23);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(215, 40, 80));
      p.drawPath(h);
      break;
    }
  }
}

}  // namespace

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
  for (int s : {16, 24, 32, 48}) icon.addPixmap(RenderIcon(which, s));
  return icon;
}

QPixmap AboutPicture(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 96.0, size / 96.0);
  QLinearGradient g(0, 0, 96, 96);
  g.setColorAt(0, QColor(255, 228, 236));
  g.setColorAt(1, QColor(230, 240, 255));
  p.setPen(QPen(QColor(170, 120, 150), 2));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(2, 2, 92, 92), 12, 12);
  // Three coupons of a certificate, fanned out.
  const QColor coupons[] = {QColor(200, 225, 255), QColor(210, 245, 215), QColor(255, 240, 200)};
  for (int i = 0; i < 3; ++i) {
    p.save();
    p.translate(48, 60);
    p.rotate(-18 + 18 * i);
    p.setPen(QPen(QColor(110, 110, 130), 1.5));
    p.setBrush(coupons[i]);
    p.drawRoundedRect(QRectF(-26, -20, 52, 32), 3, 3);
    p.setPen(QPen(QColor(110, 110, 130), 1, Qt::DashLine));
    p.drawLine(QPointF(14, -19), QPointF(14, 11));
    p.restore();
  }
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
