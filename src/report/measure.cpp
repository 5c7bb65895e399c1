#include "report/measure.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>
#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace tilorm {

namespace {

// Characters whose widths are summed rather than shaped: U+0020..U+047F,
// and "№" in the last slot.
constexpr std::size_t kSimpleChars = 0x481;
constexpr unsigned kNumero = 0x2116;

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
    // Advances of the characters SimpleWidth knows, px; filled as met.
    std::vector<double> advances = std::vector<double>(kSimpleChars, -1);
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
  static std::optional<double> SimpleWidth(Style& s, std::string_view text);
};

// The width in px of a line of Latin and Cyrillic letters, digits, spaces,
// punctuation and "№" from the advances of its characters: in a font whose
// kerning is off, shaping such a text leaves their advances as they are (a
// ligature could only make it narrower). Most texts of a register are one
// such short line, and shaping one only to learn that it fits costs more
// than drawing it. nullopt for a text with any other character.
std::optional<double> TTextMeasure::Impl::SimpleWidth(Style& s, std::string_view text) {
  double width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    unsigned code;
    if (c >= 0x20 && c < 0x7f) {
      code = c;
      i += 1;
    } else if ((c == 0xd0 || c == 0xd1) && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xc0) == 0x80) {
      code = ((c & 0x1fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3fu);  // U+0400..U+047F
      i += 2;
    } else if (text.compare(i, 3, "\xe2\x84\x96") == 0) {
      code = kNumero;
      i += 3;
    } else {
      return std::nullopt;
    }
    const std::size_t slot = code == kNumero ? kSimpleChars - 1 : code;
    double& a = s.advances[slot];
    if (a < 0) a = s.fm.horizontalAdvance(QChar(static_cast<char16_t>(code)));
    width += a;
  }
  return width;
}

TTextMeasure::TTextMeasure(const TReportTemplate& t) : d_(std::make_unique<Impl>()) {
  for (const TTextStyle& s : t.styles) {
    QFont f = MakeReportFont(s);
    QFontMetricsF fm(f, &MeasureDevice());
    d_->styles.push_back({f, fm, fm.height() * kMmPerPx, fm.lineSpacing() * kMmPerPx, s.padding, s.wrap});
  }
}

TTextMeasure::~TTextMeasure() = default;

double TTextMeasure::Fit(int style, std::string& text, double width) {
  Impl::Style& s = d_->styles.at(static_cast<std::size_t>(style));
  if (text.empty()) return s.lineHeight + 2 * kTextVPad;
  if (!s.wrap) return d_->Fit(s, text, width);
  if (text.find('\n') == std::string::npos) {
    // A line that fits as it is needs no shaping and no breaking.
    const double inner = std::max(1.0, width - 2 * s.padding) / kMmPerPx;
    if (auto w = Impl::SimpleWidth(s, text); w && *w <= inner) return s.lineHeight + 2 * kTextVPad;
  }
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
