// Drawing a page: ruled lines as fewer strokes with the same ink (never a
// gap bridged, never two widths joined), and texts where a plain item by
// item drawing puts them.
#include "report/render.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <tuple>
#include <vector>

#include "report/measure.h"
#include "report/report.h"

using namespace tilorm;

namespace {

std::vector<TRule> Sorted(std::vector<TRule> rs) {
  std::sort(rs.begin(), rs.end(), [](const TRule& a, const TRule& b) {
    return std::tie(a.width, a.y1, a.x1, a.y2, a.x2) < std::tie(b.width, b.y1, b.x1, b.y2, b.x2);
  });
  return rs;
}

// Every rule drawn on its own, with square caps, as a page draws them, at a
// scale where the thinnest is two pixels wide (thinner ones are blended, and
// a side drawn twice would come out darker than one drawn once).
QImage Ink(const std::vector<TRule>& rules) {
  const double k = 10;  // px per mm
  QImage img(1400, 700, QImage::Format_Grayscale8);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  for (const TRule& r : rules) {
    QPen pen(Qt::black, r.width * k);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    p.drawLine(QPointF(r.x1 * k, r.y1 * k), QPointF(r.x2 * k, r.y2 * k));
  }
  return img;
}

// The frames of a table's cells: rows of `widths` wide cells, each cell
// with all four sides, as a register's page has them.
std::vector<TRule> Table(double x, double y, const std::vector<double>& widths, int rows, double h) {
  std::vector<TRule> rs;
  for (int row = 0; row < rows; ++row) {
    double l = x;
    const double t = y + row * h, b = t + h;
    for (double w : widths) {
      const double r = l + w;
      rs.push_back({l, t, r, t, 0.2});
      rs.push_back({l, b, r, b, 0.2});
      rs.push_back({l, t, l, b, 0.2});
      rs.push_back({r, t, r, b, 0.2});
      l = r;
    }
  }
  return rs;
}

}  // namespace

TEST(Rules, MergeWhatMeetsAndKeepsTheRest) {
  struct Case {
    const char* what;
    std::vector<TRule> in, out;
  };
  const std::vector<Case> cases = {
      {"a side two cells share", {{0, 0, 10, 0, 0.2}, {0, 0, 10, 0, 0.2}}, {{0, 0, 10, 0, 0.2}}},
      {"sides end to end", {{10, 5, 20, 5, 0.2}, {0, 5, 10, 5, 0.2}}, {{0, 5, 20, 5, 0.2}}},
      {"drawn right to left", {{10, 5, 0, 5, 0.2}, {20, 5, 10, 5, 0.2}}, {{0, 5, 20, 5, 0.2}}},
      {"overlapping", {{0, 5, 12, 5, 0.2}, {8, 5, 20, 5, 0.2}, {2, 5, 4, 5, 0.2}}, {{0, 5, 20, 5, 0.2}}},
      {"a gap stays",
       {{0, 5, 10, 5, 0.2}, {10.5, 5, 20, 5, 0.2}},
       {{0, 5, 10, 5, 0.2}, {10.5, 5, 20, 5, 0.2}}},
      {"other widths stay apart",
       {{0, 5, 10, 5, 0.2}, {10, 5, 20, 5, 0.5}},
       {{0, 5, 10, 5, 0.2}, {10, 5, 20, 5, 0.5}}},
      {"other heights stay apart",
       {{0, 5, 10, 5, 0.2}, {10, 6, 20, 6, 0.2}},
       {{0, 5, 10, 5, 0.2}, {10, 6, 20, 6, 0.2}}},
      {"a column of cells",
       {{3, 10, 3, 15, 0.2}, {3, 0, 3, 5, 0.2}, {3, 5, 3, 10, 0.2}},
       {{3, 0, 3, 15, 0.2}}},
      {"ends that differ in the last bits",
       {{0, 5, 10.0000005, 5, 0.2}, {10, 5.0000005, 20, 5.0000005, 0.2}},
       {{0, 5, 20, 5, 0.2}}},
      {"a slanted line as it is",
       {{0, 0, 10, 10, 0.2}, {0, 0, 10, 10, 0.2}},
       {{0, 0, 10, 10, 0.2}, {0, 0, 10, 10, 0.2}}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Sorted(MergeRules(c.in, 0.001)), Sorted(c.out)) << c.what;
}

TEST(Rules, ATableBecomesOneLinePerRuleWithTheSameInk) {
  const std::vector<double> widths = {8, 18, 17, 62, 17};
  std::vector<TRule> rules = Table(10, 20, widths, 6, 5);
  // A heading above the table, a rule under the last row, and a frame
  // elsewhere on the page that touches nothing.
  rules.push_back({10, 10, 132, 10, 0.5});
  rules.push_back({10, 50, 132, 50, 0.5});
  const auto lone = Table(20, 60, {30}, 1, 4);
  rules.insert(rules.end(), lone.begin(), lone.end());

  const std::vector<TRule> merged = MergeRules(rules, 0.001);
  // 7 row lines, 6 column lines, 2 thick rules and the lone frame's 4.
  EXPECT_EQ(merged.size(), 7u + 6u + 2u + 4u);
  EXPECT_TRUE(Ink(merged) == Ink(rules));
}

// A page of framed cells, texts and rules paints as it does drawn item by
// item (every side on its own, every text laid out into its cell), at the
// scales of a preview (where thin lines are blended) and of a printer.
TEST(PageDrawing, PaintsAsDrawnItemByItem) {
  TReport r;
  r.SetTemplate(ParseReportTemplate(R"(<report>
      <page size="A5" margins="10 10 10 10"/>
      <style name="cell" size="8" frame="all" wrap="1" padding="0.7"/>
      <style name="thick" frame="all" frame-width="0.5" align="center" valign="middle"/>
      <style name="under" frame="b" align="right" valign="bottom"/>
      <style name="mid" size="7" valign="middle"/>
      <style name="low" size="10" bold="1" valign="bottom"/>
      <band type="title" height="120">
        <text x="0" y="0" w="30" h="8" style="thick">№ п/п</text>
        <text x="30" y="0" w="50" h="8" style="thick">Ф.И.О.</text>
        <text x="0" y="8" w="30" h="7.3" style="cell">В 0000123</text>
        <text x="30" y="8" w="50" h="7.3" style="cell">Иванова Анна Петровна</text>
        <text x="0" y="15.3" w="30" h="12" style="cell">Константинопольская Анна</text>
        <text x="30" y="15.3" w="50" h="12" style="cell">«Ёлка» — ВВ 7700012345</text>
        <text x="90" y="8" w="20.7" h="6" style="under">11000.00</text>
        <text x="0" y="32" w="60" h="9" style="mid">Срок, нед.: 30 (с 01.03.2007)</text>
        <text x="60" y="32" w="50" h="9" style="low">Итого: 26667000.00</text>
        <text x="0" y="60" w="40" h="6" style="thick">  12.04.2008  </text>
        <text x="40" y="60" w="40" h="6" style="under">№ 5 от [' ok  ']</text>
        <text x="80" y="60" w="30" h="6" style="thick">СНИЛС</text>
        <line x="0" y="45" w="110" h="0" width="0.3"/>
        <line x="0" y="50" w="60" h="25" width="0.2"/>
      </band>
    </report>)",
                                    "rules.frf"));
  TReportJob job;
  job.Add(r);
  const TPreparedDoc doc = job.Prepare();
  ASSERT_EQ(doc.pages.size(), 1u);
  const TReportTemplate& t = doc.TemplateOf(doc.pages[0]);
  for (double k : {2.0, 3.5, 5.0, 7.3, 12.0}) {
    QImage want(static_cast<int>(148 * k), static_cast<int>(210 * k), QImage::Format_RGB32);
    want.fill(Qt::white);
    QImage got = want;
    {
      QPainter p(&want);
      p.setRenderHint(QPainter::Antialiasing, false);
      const double factor = k * 25.4 / want.logicalDpiY();
      // Rules before texts: where a text's blended edge meets a blended
      // line the rounding depends on which came first.
      for (const TPageItem& it : doc.pages[0].items) {
        const bool line = it.kind == TPageItem::Line;
        const TTextStyle& s = t.styles.at(it.style);
        QPen pen(Qt::black, (line ? it.lineWidth : s.frameWidth) * k);
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        if (line) {
          p.drawLine(QPointF(it.x * k, it.y * k), QPointF((it.x + it.w) * k, (it.y + it.h) * k));
          continue;
        }
        const QRectF c(it.x * k, it.y * k, it.w * k, it.h * k);
        if (s.frame & fsTop) p.drawLine(c.topLeft(), c.topRight());
        if (s.frame & fsBottom) p.drawLine(c.bottomLeft(), c.bottomRight());
        if (s.frame & fsLeft) p.drawLine(c.topLeft(), c.bottomLeft());
        if (s.frame & fsRight) p.drawLine(c.topRight(), c.bottomRight());
      }
      p.setPen(Qt::black);
      for (const TPageItem& it : doc.pages[0].items) {
        if (it.kind != TPageItem::Text) continue;
        const TTextStyle& s = t.styles.at(it.style);
        QFont f = MakeReportFont(s);
        f.setPointSizeF(f.pointSizeF() * factor);
        p.setFont(f);
        const int h = s.align == THAlign::Center  ? Qt::AlignHCenter
                      : s.align == THAlign::Right ? Qt::AlignRight
                                                  : Qt::AlignLeft;
        const int v = s.valign == TVAlign::Middle   ? Qt::AlignVCenter
                      : s.valign == TVAlign::Bottom ? Qt::AlignBottom
                                                    : Qt::AlignTop;
        const QRectF c(it.x * k, it.y * k, it.w * k, it.h * k);
        p.drawText(c.adjusted(s.padding * k, kTextVPad * k, -s.padding * k, -kTextVPad * k),
                   Qt::TextDontClip | h | v, QString::fromStdString(it.text));
      }
    }
    {
      QPainter p(&got);
      RenderPage(p, doc, 0, k);
    }
    EXPECT_TRUE(got == want) << "at " << k << " px/mm";
  }
}
