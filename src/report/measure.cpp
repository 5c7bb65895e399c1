#include "report/measure.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>
#include <algorithm>
#include <unordered_map>

namespace tilorm {

namespace {

constexpr double kDpi = 720;
constexpr double kMmPerPx = 25.4 / kDpi;

QImage& MeasureDevice() {
  static QImage img = [] {
    QImage i(1, 1, QImage::Format_Mono);
    const int dpm = static_cast<int>(kDpi / 0.0254 + 0.5);
    i.setDotsPerMeterX(dpm);
    i.setDotsPerMeterY(dpm);
    return i;
  }();
  return img;
}

}  // namespace

QFont MakeReportFont(const TTextStyle& s) {
  QFont f(QString::fromStdString(s.family));
  f.setPointSizeF(s.size);
  f.setBold(s.bold);
  f.setItalic(s.italic);
  f.setKerning(false);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

struct TTextMeasure::Impl {
  struct Style {
    QFont font;
    QFontMetricsF fm;
    double lineHeight, lineSpacing, padding;
    bool wrap;
  };
  std::vector<Style> styles;
  // What Fit answered for a style, a width and a text: a register repeats
  // its dates, sums and names, and shaping a text is most of laying it out.
  struct Fitted {
    double height;
    std::string text;
  };
  std::unordered_map<std::string, Fitted> fitted;
  std::string key;

  double Fit(const Style& s, std::string& text, double width) const;
};

TTextMeasure::TTextMeasure(const TReportTemplate& t) : d_(std::make_unique<Impl>()) {
  for (const TTextStyle& s : t.styles) {
    QFont f = MakeReportFont(s);
    QFontMetricsF fm(f, &MeasureDevice());
    d_->styles.push_back({f, fm, fm.height() * kMmPerPx, fm.lineSpacing() * kMmPerPx, s.padding, s.wrap});
  }
}

TTextMeasure::~TTextMeasure() = default;

double TTextMeasure::Fit(int style, std::string& text, double width) {
  const Impl::Style& s = d_->styles.at(static_cast<std::size_t>(style));
  if (text.empty()) return s.lineHeight + 2 * kTextVPad;
  if (!s.wrap) return d_->Fit(s, text, width);
  std::string& key = d_->key;
  key.assign(reinterpret_cast<const char*>(&style), sizeof style);
  key.append(reinterpret_cast<const char*>(&width), sizeof width);
  key += text;
  if (auto it = d_->fitted.find(key); it != d_->fitted.end()) {
    text = it->second.text;
    return it->second.height;
  }
  const double height = d_->Fit(s, text, width);
  // Bounded: a register of unique names must not grow it for ever.
  if (d_->fitted.size() >= 4096) d_->fitted.clear();
  d_->fitted.emplace(key, Impl::Fitted{height, text});
  return height;
}

double TTextMeasure::Impl::Fit(const Style& s, std::string& text, double width) const {
  const double inner = std::max(1.0, width - 2 * s.padding) / kMmPerPx;
  int lines = 1;
  const bool multi = text.find('\n') != std::string::npos;
  if (s.wrap) {
    QString q = QString::fromStdString(text);
    if (multi || s.fm.horizontalAdvance(q) > inner) {
      q.replace(QLatin1Char('\n'), QChar::LineSeparator);
      QTextLayout layout(q, s.font, &MeasureDevice());
      QTextOption opt;
      opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      layout.setTextOption(opt);
      layout.beginLayout();
      QString out;
      lines = 0;
      for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(inner);
        QString part = q.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && (part.back() == QChar::LineSeparator || part.back().isSpace()))
          part.chop(1);
        if (lines > 0) out += QLatin1Char('\n');
        out += part;
        ++lines;
      }
      layout.endLayout();
      text = out.toStdString();
      lines = std::max(lines, 1);
    }
  } else if (multi) {
    lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  }
  return s.lineHeight + (lines - 1) * s.lineSpacing + 2 * kTextVPad;
}

double TTextMeasure::LineWidth(int style, const std::string& line) const {
  const Impl::Style& s = d_->styles.at(static_cast<std::size_t>(style));
  return s.fm.horizontalAdvance(QString::fromStdString(line)) * kMmPerPx;
}

}  // namespace tilorm
