#include "report/render.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <list>
#include <map>
#include <tuple>

#include "core/errors.h"
#include "core/messages.h"
#include "core/text.h"
#include "report/measure.h"
#include "report/preview.h"

namespace tilorm {

namespace {

QPageLayout LayoutOf(const TReportTemplate& t) {
  const double w = t.landscape ? t.pageHeight : t.pageWidth;
  const double h = t.landscape ? t.pageWidth : t.pageHeight;
  return QPageLayout(
      QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::FuzzyOrientationMatch),
      t.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
      QPageLayout::Millimeter);
}

int Flags(const TTextStyle& s) {
  int f = Qt::TextDontClip;
  switch (s.align) {
    case THAlign::Center:
      f |= Qt::AlignHCenter;
      break;
    case THAlign::Right:
      f |= Qt::AlignRight;
      break;
    default:
      f |= Qt::AlignLeft;
      break;
  }
  switch (s.valign) {
    case TVAlign::Middle:
      f |= Qt::AlignVCenter;
      break;
    case TVAlign::Bottom:
      f |= Qt::AlignBottom;
      break;
    default:
      f |= Qt::AlignTop;
      break;
  }
  return f;
}

// Fonts of the styles at the drawing's scale: a size in points is a length
// on the page, so on a device whose pixels are not the painter's scale (a
// screen zoomed) the font grows and shrinks with the page. Styles that differ
// only in alignment or frame share one font, so a row of cells does not
// change fonts from cell to cell.
class FontCache {
 public:
  struct Font {
    QFont font;
    // Of one line on the device last drawn on, px.
    const QPaintDevice* device = nullptr;
    double ascent = 0, height = 0;
  };

  Font& Get(const TReportTemplate* t, int style, double factor) {
    auto key = std::make_tuple(t, style, factor);
    auto it = styles_.find(key);
    if (it == styles_.end()) {
      QFont f = MakeReportFont(t->styles.at(static_cast<std::size_t>(style)));
      f.setPointSizeF(f.pointSizeF() * factor);
      auto same = std::find_if(fonts_.begin(), fonts_.end(), [&](const Font& x) { return x.font == f; });
      if (same == fonts_.end()) same = fonts_.insert(fonts_.end(), Font{f});
      it = styles_.emplace(key, &*same).first;
    }
    return *it->second;
  }

 private:
  std::list<Font> fonts_;
  std::map<std::tuple<const TReportTemplate*, int, double>, Font*> styles_;
};

// Coordinates closer than this, mm, are one: the sides of neighbouring
// cells are sums of floats that differ in the last bits.
constexpr double kSameMm = 0.001;

// Merges rules of one direction into `out`: they run from `from` to `to`
// and keep `across`.
void MergeRun(std::vector<TRule>& rs, double TRule::*from, double TRule::*to, double TRule::*across,
              double same, std::vector<TRule>& out) {
  struct Keyed {
    double width;
    long long line;  // `across` in steps of `same`
    const TRule* r;
  };
  std::vector<Keyed> ks;
  ks.reserve(rs.size());
  for (TRule& r : rs) {
    if (r.*to < r.*from) std::swap(r.*from, r.*to);
    ks.push_back({r.width, std::llround(r.*across / same), &r});
  }
  std::sort(ks.begin(), ks.end(), [from](const Keyed& a, const Keyed& b) {
    return std::tie(a.width, a.line, a.r->*from) < std::tie(b.width, b.line, b.r->*from);
  });
  for (std::size_t i = 0; i < ks.size();) {
    TRule cur = *ks[i].r;
    std::size_t j = i + 1;
    for (; j < ks.size() && ks[j].width == ks[i].width && ks[j].line == ks[i].line &&
           ks[j].r->*from <= cur.*to + same;
         ++j)
      cur.*to = std::max(cur.*to, ks[j].r->*to);
    out.push_back(cur);
    i = j;
  }
}

// Draws the rules a pen at a time.
void DrawRules(QPainter& p, const std::vector<TRule>& rules) {
  std::vector<const TRule*> order;
  order.reserve(rules.size());
  for (const TRule& r : rules) order.push_back(&r);
  std::stable_sort(order.begin(), order.end(),
                   [](const TRule* a, const TRule* b) { return a->width < b->width; });
  std::vector<QLineF> lines;
  for (std::size_t i = 0; i < order.size();) {
    const double width = order[i]->width;
    lines.clear();
    for (; i < order.size() && order[i]->width == width; ++i)
      lines.emplace_back(order[i]->x1, order[i]->y1, order[i]->x2, order[i]->y2);
    QPen pen(Qt::black, width);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
  }
}

// A text of one line in letters of the font's own alphabets, which the
// font draws with its own metrics, without a fallback font's.
bool OneLineOfPlainLetters(const QString& text) {
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (!((u >= 0x20 && u < 0x7f) || (u >= 0x400 && u < 0x480) || u == 0x2116)) return false;
  }
  return true;
}

// Rules first, then texts: each kind drawn with one pen, and every stroke
// and pen change is content a PDF carries and a printer reads.
void Render(QPainter& p, const TPreparedDoc& doc, const TPage& pg, double k, FontCache& fonts) {
  const TReportTemplate& t = doc.TemplateOf(pg);
  p.save();
  const double dpi = p.device() ? p.device()->logicalDpiY() : 72;
  const double factor = k * 25.4 / dpi;
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  std::vector<TRule> rules;
  for (const TPageItem& it : pg.items) {
    if (it.kind == TPageItem::Line) {
      rules.push_back({it.x * k, it.y * k, (it.x + it.w) * k, (it.y + it.h) * k, it.lineWidth * k});
      continue;
    }
    const TTextStyle& s = t.styles.at(it.style);
    if (!s.frame) continue;
    const QRectF r(it.x * k, it.y * k, it.w * k, it.h * k);
    const double w = s.frameWidth * k;
    if (s.frame & fsTop) rules.push_back({r.left(), r.top(), r.right(), r.top(), w});
    if (s.frame & fsBottom) rules.push_back({r.left(), r.bottom(), r.right(), r.bottom(), w});
    if (s.frame & fsLeft) rules.push_back({r.left(), r.top(), r.left(), r.bottom(), w});
    if (s.frame & fsRight) rules.push_back({r.right(), r.top(), r.right(), r.bottom(), w});
  }
  // A line a pixel wide or thinner is blended, a side drawn twice darker
  // than one drawn once: on a screen they are drawn as they come, so that
  // the page looks as it always has.
  const auto thin = std::partition(rules.begin(), rules.end(), [](const TRule& r) { return r.width > 1; });
  std::vector<TRule> drawn = MergeRules({rules.begin(), thin}, kSameMm * k);
  drawn.insert(drawn.end(), thin, rules.end());
  DrawRules(p, drawn);

  p.setPen(Qt::black);
  const FontCache::Font* font = nullptr;
  for (const TPageItem& it : pg.items) {
    if (it.kind != TPageItem::Text || it.text.empty()) continue;
    const TTextStyle& s = t.styles.at(it.style);
    FontCache::Font& f = fonts.Get(&t, it.style, factor);
    if (&f != font) {
      p.setFont(f.font);
      font = &f;
      if (f.device != p.device()) {
        const QFontMetricsF fm(p.font());
        f.device = p.device();
        f.ascent = fm.ascent();
        f.height = fm.ascent() + fm.descent();
      }
    }
    const QRectF r(it.x * k, it.y * k, it.w * k, it.h * k);
    const QRectF inner = r.adjusted(s.padding * k, kTextVPad * k, -s.padding * k, -kTextVPad * k);
    const QString text = QString::fromStdString(it.pageCount ? ShownText(it) : it.text);
    if (s.align == THAlign::Left && OneLineOfPlainLetters(text)) {
      // Laid out already: one line from the left edge needs no breaking,
      // only its baseline.
      double y = inner.top();
      if (s.valign == TVAlign::Middle)
        y += (inner.height() - font->height) / 2;
      else if (s.valign == TVAlign::Bottom)
        y += inner.height() - font->height;
      p.drawText(QPointF(inner.left(), y + font->ascent), text);
    } else {
      p.drawText(inner, Flags(s), text);
    }
  }
  p.restore();
}

}  // namespace

std::vector<TRule> MergeRules(std::vector<TRule> rules, double same) {
  same = std::max(same, 1e-9);  // a step to round the lines to
  std::vector<TRule> across, down, out;
  for (const TRule& r : rules) {
    if (std::abs(r.y1 - r.y2) <= same)
      across.push_back(r);
    else if (std::abs(r.x1 - r.x2) <= same)
      down.push_back(r);
    else
      out.push_back(r);
  }
  const std::size_t level = out.size();
  MergeRun(across, &TRule::x1, &TRule::x2, &TRule::y1, same, out);
  const std::size_t upright = out.size();
  MergeRun(down, &TRule::y1, &TRule::y2, &TRule::x1, same, out);
  // A merged rule keeps the other coordinate of its first end at both.
  for (std::size_t i = level; i < out.size(); ++i) {
    if (i < upright)
      out[i].y2 = out[i].y1;
    else
      out[i].x2 = out[i].x1;
  }
  return out;
}

void RenderPage(QPainter& p, const TPreparedDoc& doc, std::size_t page, double pxPerMm) {
  FontCache fonts;
  Render(p, doc, doc.pages.at(page), pxPerMm, fonts);
}

struct TPdfPages::Impl {
  explicit Impl(QIODevice& out) : w(&out) {}
  QPdfWriter w;
  QPainter p;
  FontCache fonts;
  std::size_t pages = 0;
};

TPdfPages::TPdfPages(QIODevice& out, const std::string& title) : d_(std::make_unique<Impl>(out)) {
  d_->w.setResolution(720);
  d_->w.setTitle(QString::fromStdString(title));
  d_->w.setCreator(QString::fromUtf8(kAppTitle));
}

TPdfPages::~TPdfPages() {
  if (d_->p.isActive()) d_->p.end();
}

void TPdfPages::Add(const TPreparedDoc& doc, const TPage& page) {
  // The writer takes the paper of the first page before it begins.
  d_->w.setPageLayout(LayoutOf(doc.TemplateOf(page)));
  if (d_->pages == 0) {
    if (!d_->p.begin(&d_->w)) throw Exception("Не удалось начать документ PDF");
  } else {
    d_->w.newPage();
  }
  ++d_->pages;
  Render(d_->p, doc, page, 720 / 25.4, d_->fonts);
}

void TPdfPages::Finish() {
  if (d_->pages == 0) throw Exception("Нет страниц для печати");
  if (!d_->p.end()) throw EWriteError();
}

void WritePdf(const TPreparedDoc& doc, QIODevice& out, const std::string& title) {
  if (doc.pages.empty()) throw Exception("Нет страниц для печати");
  TPdfPages pdf(out, title);
  for (const TPage& page : doc.pages) pdf.Add(doc, page);
  pdf.Finish();
}

void WriteJobPdf(const TReportJob& job, QIODevice& out, const std::string& title) {
  TJobLayout layout(job);
  TPdfPages pdf(out, title);
  layout.OnPage = [&pdf](const TPreparedDoc& doc, const TPage& page) { pdf.Add(doc, page); };
  layout.Finish();
  pdf.Finish();
}

void PrintDoc(QPrinter& printer, const TPreparedDoc& doc) {
  if (doc.pages.empty()) return;
  printer.setFullPage(true);
  QPainter p;
  FontCache fonts;
  // The print dialog's page range, counted from 1.
  std::size_t from = 0, to = doc.pages.size();
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    from = std::min<std::size_t>(static_cast<std::size_t>(printer.fromPage() - 1), doc.pages.size() - 1);
    to = std::clamp<std::size_t>(static_cast<std::size_t>(printer.toPage()), from + 1, doc.pages.size());
  }
  printer.setPageLayout(LayoutOf(doc.TemplateOf(doc.pages[from])));
  if (!p.begin(&printer)) throw Exception("Не удалось начать печать");
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) {
      printer.setPageLayout(LayoutOf(doc.TemplateOf(doc.pages[i])));
      printer.newPage();
    }
    // The printable area starts at the paper's corner with a full page.
    const double k = printer.resolution() / 25.4;
    Render(p, doc, doc.pages[i], k, fonts);
  }
  p.end();
}

void PreviewDoc(const TPreparedDoc& doc, QWidget* parent, PdfSaver savePdf, const std::string& jobTitle) {
  TReportPreview dlg(doc, parent, std::move(savePdf));
  dlg.SetJobTitle(QString::fromStdString(jobTitle));
  dlg.exec();
}

void PreviewJob(const TReportJob& job, QWidget* parent, PdfSaver savePdf, const std::string& jobTitle) {
  TReportPreview dlg(job, parent, std::move(savePdf));
  dlg.SetJobTitle(QString::fromStdString(jobTitle));
  dlg.exec();
}

}  // namespace tilorm
