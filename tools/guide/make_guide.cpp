// make_guide: lays the clerk's guide out on A4 and writes it as PDF.
//
//   make_guide SOURCE.md OUT.pdf [VERSION [MARKS.ps]]
//
// SOURCE.md is Markdown as Qt's text document reads it. Its first lines
// starting with "% " form the title page (title, subtitle, further lines);
// "{version}" in them is replaced by VERSION. Pictures are named relative to
// the source's folder. Level 1 and 2 headings are numbered and listed in the
// contents; a level 1 heading starts a new page.
//
// Qt's PDF writer makes neither an outline nor links. MARKS.ps receives them
// as pdfmarks (the sections as bookmarks, each contents line as a link to its
// section) for a pass through Ghostscript that adds them to the PDF.
//
// Run with QT_QPA_PLATFORM=offscreen: no display is needed.
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kResolution = 300;             // dots per inch of the layout and the PDF
constexpr double kMarginMm = 20.0;           // every side of every page
constexpr double kMaxImageWidthShare = 1.0;  // of the text width
// Screenshots are shown smaller than on screen, so that a window fits the
// page; message boxes and small dialogs less so, or their text would be tiny.
constexpr double kImageScale = 0.75;
constexpr double kSmallImageScale = 0.95;
constexpr int kSmallImageWidth = 500;
// Each property marks a block the maker must find again after the layout.
constexpr int kHeadingIndex = QTextFormat::UserProperty + 1;
constexpr int kEntryIndex = QTextFormat::UserProperty + 2;

const char* const kBodyFamily = "DejaVu Sans";
const char* const kMonoFamily = "DejaVu Sans Mono";

// The painter works in the PDF's dots; the text document's format lengths
// (margins, tab stops, picture sizes) are in screen pixels of 1/96 inch,
// which its layout scales to the device.
double MmToDots(double mm) { return mm / 25.4 * kResolution; }
double MmToPx(double mm) { return mm / 25.4 * 96; }
double DotsToPx(double dots) { return dots * 96 / kResolution; }

struct Heading {
  int level = 0;
  QString number;  // "2.", "2.3."
  QString text;
  int page = 0;       // 1-based page of the whole PDF
  double top = 0;     // of the heading on its page, dots from the top
  int entryPage = 0;  // where its contents line is, as `page`
  QRectF entry;       // the contents line, dots from the page's top left
};

struct TitleBlock {
  QStringList lines;
};

// Splits off the "% " lines at the top.
TitleBlock TakeTitle(QString& source, const QString& version) {
  TitleBlock t;
  QStringList lines = source.split(QLatin1Char('\n'));
  int i = 0;
  while (i < lines.size() && lines[i].startsWith(QLatin1String("% "))) {
    t.lines << lines[i].mid(2).trimmed().replace(QLatin1String("{version}"), version);
    ++i;
  }
  lines = lines.mid(i);
  source = lines.join(QLatin1Char('\n'));
  return t;
}

QFont Font(const char* family, double pt, bool bold = false) {
  QFont f(QString::fromLatin1(family));
  f.setPointSizeF(pt);
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferOutline);
  return f;
}

// The guide's look: one body font, heading sizes, spacing, mono for code.
void Style(QTextDocument& doc) {
  doc.setDefaultFont(Font(kBodyFamily, 10.5));
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    QTextCursor c(b);
    QTextBlockFormat bf = b.blockFormat();
    const int level = bf.headingLevel();
    c.select(QTextCursor::BlockUnderCursor);
    if (level > 0) {
      const double sizes[] = {0, 17, 13.5, 11.5, 11};
      QTextCharFormat cf;
      cf.setFont(Font(kBodyFamily, sizes[std::min(level, 4)], true));
      if (level == 1) cf.setForeground(QColor(0x1f, 0x3a, 0x5f));
      QTextCursor whole(b);
      whole.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      whole.mergeCharFormat(cf);
      bf.setTopMargin(level == 1 ? 0 : MmToPx(5));
      bf.setBottomMargin(MmToPx(level == 1 ? 5 : 2));
      if (level == 1) bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    } else {
      bf.setTopMargin(MmToPx(1.2));
      bf.setBottomMargin(MmToPx(1.2));
      bf.setLineHeight(112, QTextBlockFormat::ProportionalHeight);
    }
    QTextCursor c2(b);
    c2.setBlockFormat(bf);
    // Code spans and blocks in the mono face at the body's size.
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      QTextFragment frag = it.fragment();
      QTextCharFormat f = frag.charFormat();
      if (f.fontFixedPitch() || f.fontFamilies().toStringList().contains(QLatin1String("monospace"))) {
        QTextCursor fc(&doc);
        fc.setPosition(frag.position());
        fc.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
        QTextCharFormat m;
        m.setFont(Font(kMonoFamily, 9.5));
        fc.mergeCharFormat(m);
      }
    }
  }
}

// Tables with single thin rules, a little air in the cells and a shaded
// first row.
void StyleTables(QTextDocument& doc) {
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    QTextTable* t = QTextCursor(b).currentTable();
    if (!t || t->cellAt(b.position()).row() != 0 || t->cellAt(b.position()).column() != 0) continue;
    QTextTableFormat f = t->format();
    f.setBorderCollapse(true);
    f.setBorder(0.8);
    f.setBorderBrush(QColor(0x88, 0x88, 0x88));
    f.setCellSpacing(0);
    f.setCellPadding(MmToPx(0.9));
    f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    f.setTopMargin(MmToPx(1.5));
    f.setBottomMargin(MmToPx(2));
    t->setFormat(f);
    f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    // A table that runs onto the next page repeats its titles there.
    f.setHeaderRowCount(1);
    t->setFormat(f);
    for (int row = 0; row < t->rows(); ++row)
      for (int col = 0; col < t->columns(); ++col) {
        QTextTableCell cell = t->cellAt(row, col);
        QTextTableCellFormat cf = cell.format().toTableCellFormat();
        cf.setBorder(0.8);
        cf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        cf.setBorderBrush(QColor(0x88, 0x88, 0x88));
        if (row == 0) cf.setBackground(QColor(0xe8, 0xed, 0xf3));
        cell.setFormat(cf);
      }
  }
}

// Numbers level 1 and 2 headings and collects them for the contents.
std::vector<Heading> NumberHeadings(QTextDocument& doc) {
  std::vector<Heading> out;
  int h1 = 0, h2 = 0;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const int level = b.blockFormat().headingLevel();
    if (level < 1 || level > 2) continue;
    Heading h;
    h.level = level;
    if (level == 1) {
      ++h1;
      h2 = 0;
      h.number = QString::number(h1) + QLatin1Char('.');
    } else {
      ++h2;
      h.number = QString::number(h1) + QLatin1Char('.') + QString::number(h2) + QLatin1Char('.');
    }
    h.text = b.text().trimmed();
    QTextCursor c(b);
    c.insertText(h.number + QLatin1Char(' '));
    QTextBlockFormat bf = b.blockFormat();
    bf.setProperty(kHeadingIndex, int(out.size()));
    c.setBlockFormat(bf);
    out.push_back(h);
  }
  return out;
}

// Pictures: loaded from the source's folder, scaled to fit the text width.
// Returns how many were placed.
int PlaceImages(QTextDocument& doc, const QString& baseDir, double textWidth) {
  int placed = 0;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      QTextFragment frag = it.fragment();
      if (!frag.charFormat().isImageFormat()) continue;
      QTextImageFormat img = frag.charFormat().toImageFormat();
      const QString name = img.name();
      QImage image(baseDir + QLatin1Char('/') + name);
      if (image.isNull()) {
        std::fprintf(stderr, "make_guide: no picture %s\n", qPrintable(name));
        std::exit(1);
      }
      doc.addResource(QTextDocument::ImageResource, QUrl(name), image);
      const double scale = image.width() < kSmallImageWidth ? kSmallImageScale : kImageScale;
      double w = image.width() * scale;
      double h = image.height() * scale;
      const double maxW = textWidth * kMaxImageWidthShare;
      if (w > maxW) {
        h *= maxW / w;
        w = maxW;
      }
      img.setWidth(w);
      img.setHeight(h);
      ++placed;
      QTextCursor c(&doc);
      c.setPosition(frag.position());
      c.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
      c.setCharFormat(img);
      // A paragraph holding only a picture is centred.
      if (b.length() - 1 == frag.length()) {
        QTextBlockFormat bf = b.blockFormat();
        bf.setAlignment(Qt::AlignHCenter);
        bf.setTopMargin(MmToPx(2));
        bf.setBottomMargin(MmToPx(1));
        bf.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
        QTextCursor(b).setBlockFormat(bf);
      }
    }
  }
  return placed;
}

// A paragraph right after a picture that is wholly italic is its caption.
void StyleCaptions(QTextDocument& doc) {
  bool afterPicture = false;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    bool allItalic = b.length() > 1;
    bool picture = false;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (f.isImageFormat()) picture = true;
      if (!f.fontItalic()) allItalic = false;
    }
    if (afterPicture && allItalic && !picture) {
      QTextBlockFormat bf = b.blockFormat();
      bf.setAlignment(Qt::AlignHCenter);
      bf.setTopMargin(0);
      bf.setBottomMargin(MmToPx(3));
      QTextCursor(b).setBlockFormat(bf);
      QTextCursor c(b);
      c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      QTextCharFormat cf;
      cf.setFontPointSize(9);
      cf.setForeground(QColor(0x44, 0x44, 0x44));
      c.mergeCharFormat(cf);
    }
    afterPicture = picture;
  }
}

// The contents at the top of the document: a title and one line a heading,
// its page number right-aligned. The numbers are filled in later.
void InsertContents(QTextDocument& doc, const std::vector<Heading>& headings, double textWidth) {
  // A block split off before the first heading takes the contents; the
  // heading keeps its own block, format and page break.
  QTextCursor c(&doc);
  c.movePosition(QTextCursor::Start);
  c.insertBlock();
  c.movePosition(QTextCursor::PreviousBlock);

  QTextBlockFormat title;
  title.setBottomMargin(MmToPx(6));
  QTextCharFormat titleChar;
  titleChar.setFont(Font(kBodyFamily, 17, true));
  titleChar.setForeground(QColor(0x1f, 0x3a, 0x5f));
  c.setBlockFormat(title);
  c.setBlockCharFormat(titleChar);
  c.setCharFormat(titleChar);
  c.insertText(QStringLiteral("Содержание"));
  for (std::size_t i = 0; i < headings.size(); ++i) {
    const Heading& h = headings[i];
    QTextBlockFormat e;
    e.setProperty(kEntryIndex, int(i));
    e.setTabPositions({QTextOption::Tab(textWidth - 1, QTextOption::RightTab)});
    e.setTopMargin(h.level == 1 ? MmToPx(2.2) : MmToPx(0.6));
    QTextCharFormat ec;
    ec.setFont(Font(kBodyFamily, h.level == 1 ? 10.5 : 10, h.level == 1));
    ec.setForeground(QColor(Qt::black));
    c.insertBlock(e, ec);
    // Sections are indented by spaces, not a margin: a margin would move
    // their tab stop off the page numbers' column.
    const QString indent = h.level == 1 ? QString() : QStringLiteral("\u2003\u2003");
    c.insertText(indent + h.number + QLatin1Char(' ') + h.text + QLatin1Char('\t') + QStringLiteral("000"),
                 ec);
  }
}

double PageHeight(const QTextDocument& doc) { return doc.pageSize().height(); }

// The page (0-based within the document) on which a block's first line sits.
int PageOfBlock(const QTextDocument& doc, const QTextBlock& b) {
  const QRectF r = doc.documentLayout()->blockBoundingRect(b);
  double y = r.top();
  if (QTextLayout* l = b.layout(); l && l->lineCount() > 0) y += l->lineAt(0).y();
  return int(y / PageHeight(doc));
}

int PageOfBlockEnd(const QTextDocument& doc, const QTextBlock& b) {
  const QRectF r = doc.documentLayout()->blockBoundingRect(b);
  double y = r.top();
  if (QTextLayout* l = b.layout(); l && l->lineCount() > 0) {
    QTextLine last = l->lineAt(l->lineCount() - 1);
    y += last.y() + last.height() / 2;
  }
  return int(y / PageHeight(doc));
}

bool HasImage(const QTextBlock& b) {
  for (auto it = b.begin(); !it.atEnd(); ++it)
    if (it.fragment().charFormat().isImageFormat()) return true;
  return false;
}

// A heading is kept with the block after it, and a picture with its caption:
// where they fall on different pages, the first goes to the next page too.
// Returns whether a break was added.
bool KeepWithNext(QTextDocument& doc) {
  doc.documentLayout()->documentSize();  // lays the document out
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    QTextBlock next = b.next();
    if (!next.isValid()) break;
    const bool heading = b.blockFormat().headingLevel() > 0;
    const bool picture = HasImage(b) && !HasImage(next) && next.blockFormat().alignment() == Qt::AlignHCenter;
    // A line that announces what follows ("Сообщения:") stays with it.
    const bool lead = !heading && !picture && b.text().trimmed().endsWith(QLatin1Char(':')) &&
                      !QTextCursor(b).currentTable() && !b.textList();
    if (!heading && !picture && !lead) continue;
    // What follows a heading or an announcing line is a table: its title row
    // alone at the foot of a page would say nothing, so the first row below
    // the titles counts.
    QTextBlock follow = next;
    if (QTextTable* t = QTextCursor(next).currentTable(); t && !picture && t->rows() > 1)
      follow = t->cellAt(1, 0).firstCursorPosition().block();
    if (PageOfBlockEnd(doc, b) != PageOfBlock(doc, follow)) {
      // A heading right above a picture goes with both.
      QTextBlock move = b;
      QTextBlock prev = b.previous();
      if (!heading && prev.isValid() && prev.blockFormat().headingLevel() > 0) move = prev;
      QTextBlockFormat bf = move.blockFormat();
      if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) continue;  // cannot help
      bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
      QTextCursor(move).setBlockFormat(bf);
      return true;
    }
  }
  return false;
}

// Finds each heading's page and writes it into its contents line. Returns
// whether any number changed.
bool FillContents(QTextDocument& doc, std::vector<Heading>& headings, int firstPage) {
  doc.documentLayout()->documentSize();
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const QVariant v = b.blockFormat().property(kHeadingIndex);
    if (!v.isValid()) continue;
    Heading& h = headings[v.toInt()];
    const int page = PageOfBlock(doc, b);
    h.page = firstPage + page;
    h.top = doc.documentLayout()->blockBoundingRect(b).top() - page * PageHeight(doc);
  }
  bool changed = false;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const QVariant v = b.blockFormat().property(kEntryIndex);
    if (!v.isValid()) continue;
    const QString text = b.text();
    const int tab = text.lastIndexOf(QLatin1Char('\t'));
    const QString want = QString::number(headings[v.toInt()].page);
    Heading& h = headings[v.toInt()];
    const int page = PageOfBlock(doc, b);
    h.entryPage = firstPage + page;
    h.entry = doc.documentLayout()->blockBoundingRect(b).translated(0, -page * PageHeight(doc));
    if (text.mid(tab + 1) == want) continue;
    QTextCursor c(b);
    c.setPosition(b.position() + tab + 1);
    c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
    c.insertText(want);
    changed = true;
  }
  return changed;
}

// A text as PostScript knows Unicode: UTF-16 big-endian in hex, marked so.
std::string PsText(const QString& s) {
  std::string out = "<FEFF";
  char buf[8];
  for (QChar c : s) {
    std::snprintf(buf, sizeof buf, "%04X", unsigned(c.unicode()));
    out += buf;
  }
  return out + ">";
}

// The outline (a level 1 section holds its level 2 sections, shown open) and
// one link a contents line, as pdfmarks in PDF points from the page's bottom
// left. Returns false when the file cannot be written.
bool WriteMarks(const std::string& path, const std::vector<Heading>& headings, const QString& title,
                double pageHeightDots) {
  const double k = 72.0 / kResolution;  // dots to points
  const double pageHeight = pageHeightDots * k;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  char buf[256];
  out << "[/Title " << PsText(title) << " /DOCINFO pdfmark\n";
  out << "[/PageMode /UseOutlines /Page 1 /View [/Fit] /DOCVIEW pdfmark\n";
  for (std::size_t i = 0; i < headings.size(); ++i) {
    const Heading& h = headings[i];
    int children = 0;
    if (h.level == 1)
      for (std::size_t j = i + 1; j < headings.size() && headings[j].level > 1; ++j) ++children;
    std::snprintf(buf, sizeof buf, " /Page %d /View [/XYZ null %.1f null]", h.page, pageHeight - h.top * k);
    out << "[";
    if (children > 0) out << "/Count " << children << " ";
    out << "/Title " << PsText(h.number + QLatin1Char(' ') + h.text) << buf << " /OUT pdfmark\n";
  }
  for (const Heading& h : headings) {
    std::snprintf(
        buf, sizeof buf,
        "[/SrcPg %d /Rect [%.1f %.1f %.1f %.1f] /Border [0 0 0] /Page %d /View [/XYZ null %.1f null] "
        "/Subtype /Link /ANN pdfmark\n",
        h.entryPage, h.entry.left() * k, pageHeight - h.entry.bottom() * k, h.entry.right() * k,
        pageHeight - h.entry.top() * k, h.page, pageHeight - h.top * k);
    out << buf;
  }
  out.close();
  return bool(out);
}

void DrawPageNumber(QPainter& p, const QRectF& page, int number) {
  p.save();
  p.setFont(Font(kBodyFamily, 9));
  p.setPen(QColor(0x55, 0x55, 0x55));
  const QRectF foot(0, page.height() - MmToDots(kMarginMm) + MmToDots(6), page.width(), MmToDots(6));
  p.drawText(foot, Qt::AlignHCenter | Qt::AlignTop, QString::number(number));
  p.restore();
}

void DrawTitlePage(QPainter& p, const QRectF& page, const TitleBlock& t) {
  p.save();
  const double left = MmToDots(kMarginMm + 5);
  const double width = page.width() - 2 * left;
  double y = page.height() * 0.30;
  p.setPen(QColor(0x1f, 0x3a, 0x5f));
  p.fillRect(QRectF(left, y - MmToDots(8), width, MmToDots(1.2)), QColor(0x1f, 0x3a, 0x5f));
  for (int i = 0; i < t.lines.size(); ++i) {
    const QFont f = i == 0 ? Font(kBodyFamily, 30, true) : Font(kBodyFamily, i == 1 ? 15 : 11);
    p.setFont(f);
    p.setPen(i == 0 ? QColor(0x1f, 0x3a, 0x5f) : QColor(0x22, 0x22, 0x22));
    const QRectF box(left, y, width, page.height());
    const QRectF used = p.boundingRect(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, t.lines[i]);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, t.lines[i]);
    y += used.height() + MmToDots(i == 0 ? 8 : 4);
  }
  p.restore();
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_guide SOURCE.md OUT.pdf [VERSION [MARKS.ps]]\n");
    return 2;
  }
  const QString sourcePath = QString::fromLocal8Bit(argv[1]);
  const QString outPath = QString::fromLocal8Bit(argv[2]);
  const QString version = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
  const char* marksPath = argc > 4 ? argv[4] : nullptr;

  QFile in(sourcePath);
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "make_guide: cannot read %s\n", argv[1]);
    return 1;
  }
  QString source = QString::fromUtf8(in.readAll());
  const TitleBlock title = TakeTitle(source, version);

  QPdfWriter writer(outPath + QStringLiteral(".part"));
  writer.setResolution(kResolution);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  writer.setTitle(title.lines.value(0));
  writer.setCreator(QStringLiteral("make_guide"));
  const QRectF page(0, 0, writer.width(), writer.height());
  const double margin = MmToDots(kMarginMm);
  const double textWidth = page.width() - 2 * margin;

  QTextDocument doc;
  doc.documentLayout()->setPaintDevice(&writer);
  doc.setMarkdown(source, QTextDocument::MarkdownDialectGitHub);
  Style(doc);
  StyleTables(doc);
  // A picture the Markdown reader dropped (it drops those without a
  // description) must not vanish from the guide unnoticed.
  const int wanted = int(source.count(QLatin1String("![")));
  const int placed = PlaceImages(doc, QFileInfo(sourcePath).absolutePath(), DotsToPx(textWidth));
  if (placed != wanted) {
    std::fprintf(stderr, "make_guide: %d of %d pictures placed; each needs a description: ![...](img/...)\n",
                 placed, wanted);
    return 1;
  }
  StyleCaptions(doc);
  std::vector<Heading> headings = NumberHeadings(doc);
  InsertContents(doc, headings, DotsToPx(textWidth));
  doc.setDocumentMargin(0);
  QTextFrameFormat root = doc.rootFrame()->frameFormat();
  root.setMargin(DotsToPx(margin));
  doc.rootFrame()->setFrameFormat(root);
  doc.setPageSize(page.size());
  if (qEnvironmentVariableIsSet("MAKE_GUIDE_DEBUG"))
    std::fprintf(stderr, "page %.0fx%.0f text width %.0f doc %.0fx%.0f pages %d\n", page.width(),
                 page.height(), doc.textWidth(), doc.documentLayout()->documentSize().width(),
                 doc.documentLayout()->documentSize().height(), doc.pageCount());

  // Breaks and numbers settle each other: a longer number may push a line,
  // a new break moves every heading after it.
  const int firstPage = 2;  // the title page comes first
  bool stable = false;
  for (int round = 0; round < 50 && !stable; ++round) {
    while (KeepWithNext(doc)) {
    }
    stable = !FillContents(doc, headings, firstPage);
  }
  if (!stable) {
    std::fprintf(stderr, "make_guide: the contents' page numbers do not settle\n");
    return 1;
  }

  QPainter p(&writer);
  DrawTitlePage(p, page, title);
  const int pages = doc.pageCount();
  for (int i = 0; i < pages; ++i) {
    writer.newPage();
    p.save();
    p.translate(0, -i * page.height());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = QRectF(0, i * page.height(), page.width(), page.height());
    p.setClipRect(ctx.clip);
    doc.documentLayout()->draw(&p, ctx);
    p.restore();
    DrawPageNumber(p, page, firstPage + i);
  }
  if (!p.end()) {
    std::fprintf(stderr, "make_guide: cannot write %s\n", argv[2]);
    return 1;
  }
  if (marksPath && !WriteMarks(marksPath, headings, title.lines.value(0), page.height())) {
    std::fprintf(stderr, "make_guide: cannot write %s\n", marksPath);
    return 1;
  }
  // Written whole or not at all.
  QFile::remove(outPath);
  if (!QFile::rename(outPath + QStringLiteral(".part"), outPath)) {
    std::fprintf(stderr, "make_guide: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%s: %d pages\n", qPrintable(outPath), pages + 1);
  return 0;
}
