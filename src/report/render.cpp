#include "report/render.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <cstdio>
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
// screen zoomed) the font grows and shrinks with the page.
class FontCache {
 public:
  const QFont& Get(const TReportTemplate* t, int style, double factor) {
    auto key = std::make_tuple(t, style, factor);
    auto it = fonts_.find(key);
    if (it == fonts_.end()) {
      QFont f = MakeReportFont(t->styles.at(static_cast<std::size_t>(style)));
      f.setPointSizeF(f.pointSizeF() * factor);
      it = fonts_.emplace(key, f).first;
    }
    return it->second;
  }

 private:
  std::map<std::tuple<const TReportTemplate*, int, double>, QFont> fonts_;
};

void Render(QPainter& p, const TPreparedDoc& doc, const TPage& pg, double k, FontCache& fonts) {
  const TReportTemplate& t = doc.TemplateOf(pg);
  p.save();
  const double dpi = p.device() ? p.device()->logicalDpiY() : 72;
  const double factor = k * 25.4 / dpi;
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  for (const TPageItem& it : pg.items) {
    if (it.kind == TPageItem::Line) {
      QPen pen(Qt::black, it.lineWidth * k);
      pen.setCapStyle(Qt::SquareCap);
      p.setPen(pen);
      p.drawLine(QPointF(it.x * k, it.y * k), QPointF((it.x + it.w) * k, (it.y + it.h) * k));
      continue;
    }
    const TTextStyle& s = t.styles.at(it.style);
    const QRectF r(it.x * k, it.y * k, it.w * k, it.h * k);
    if (s.frame) {
      QPen pen(Qt::black, s.frameWidth * k);
      pen.setCapStyle(Qt::SquareCap);
      p.setPen(pen);
      if (s.frame & fsTop) p.drawLine(r.topLeft(), r.topRight());
      if (s.frame & fsBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
      if (s.frame & fsLeft) p.drawLine(r.topLeft(), r.bottomLeft());
      if (s.frame & fsRight) p.drawLine(r.topRight(), r.bottomRight());
    }
    if (it.text.empty()) continue;
    p.setPen(Qt::black);
    p.setFont(fonts.Get(&t, it.style, factor));
    const QRectF inner = r.adjusted(s.padding * k, kTextVPad * k, -s.padding * k, -kTextVPad * k);
    p.drawText(inner, Flags(s), QString::fromStdString(it.pageCount ? ShownText(it) : it.text));
  }
  p.restore();
}

}  // namespace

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
