// Text measurement for the layout: fonts of the template's styles measured on
// a fixed 720 dpi device, so that the page model does not depend on a
// printer or a screen. The renderers make their fonts the same way.
#pragma once
#include <QFont>
#include <memory>
#include <string>
#include <vector>

#include "report/template.h"

namespace tilorm {

QFont MakeReportFont(const TTextStyle& s);

// Vertical padding inside a text object, mm, above and below.
inline constexpr double kTextVPad = 0.4;

class TTextMeasure {
 public:
  explicit TTextMeasure(const TReportTemplate& t);
  ~TTextMeasure();

  // Breaks the text into lines that fit `width` mm (inside the padding) when
  // the style wraps; answers the height it needs in mm.
  double Fit(int style, std::string& text, double width);
  // The width in mm of one line of text in the style's font, padding not
  // included: what a line takes on the page.
  double LineWidth(int style, const std::string& line) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace tilorm
