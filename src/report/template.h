// The band model of a report template: the page, the styles of its texts and
// the bands with their objects. A template file is read into this once; the
// layout then lays it over the data as often as asked. No painting here.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "report/expr.h"

namespace tilorm {

// A template that cannot be read: the message names the template and the
// place ("Шаблон 'acct.frf', строка 12: неизвестная полоса 'body'").
class EReportTemplate : public Exception {
 public:
  using Exception::Exception;
};

enum class TBandType { ReportTitle, PageHeader, ColumnHeader, Detail, Summary, PageFooter };

enum TFrameSide : unsigned { fsLeft = 1, fsTop = 2, fsRight = 4, fsBottom = 8, fsAll = 15 };
enum class THAlign { Left, Center, Right, Justify };
enum class TVAlign { Top, Middle, Bottom };

// How a text object looks. Objects that look alike share one style.
struct TTextStyle {
  std::string family = "Liberation Sans";
  double size = 9;  // points
  bool bold = false, italic = false;
  THAlign align = THAlign::Left;
  TVAlign valign = TVAlign::Top;
  unsigned frame = 0;       // TFrameSide bits
  double frameWidth = 0.2;  // mm
  bool wrap = false;
  double padding = 0.8;  // mm inside the frame, left and right

  bool operator==(const TTextStyle&) const = default;
};

// A text: literal parts and expressions, "Страница [PAGE#] из [TOTALPAGES#]".
struct TTextPart {
  std::string literal;  // when expr is empty
  std::shared_ptr<TExpr> expr;
};

struct TReportObject {
  enum class Kind { Text, Line };
  Kind kind = Kind::Text;
  double x = 0, y = 0, w = 0, h = 0;  // mm within the band; a line from (x,y) to (x+w,y+h)
  int style = 0;                      // index into TReportTemplate::styles
  std::string format;                 // display format of the values
  std::vector<TTextPart> parts;
  double lineWidth = 0.2;      // lines, mm
  bool usesPageCount = false;  // refers to TOTALPAGES#
  int line = 0;                // line of the template file
};

struct TBand {
  TBandType type = TBandType::Detail;
  double height = 0;               // mm
  bool stretch = false;            // grows to its tallest object; the texts grow with it
  std::string source;              // detail: the data source walked
  std::shared_ptr<TExpr> visible;  // printed only when true
  std::vector<TReportObject> objects;
  int line = 0;
};

struct TReportTemplate {
  std::string name;                          // the file's name, for messages
  double pageWidth = 210, pageHeight = 297;  // mm, after orientation
  bool landscape = false;
  double marginLeft = 15, marginTop = 10, marginRight = 10, marginBottom = 10;
  std::vector<TTextStyle> styles;
  std::vector<TBand> bands;  // in the file's order

  // The data sources the template walks (detail bands) and reads fields of.
  std::vector<std::string> SourceNames() const;
  double ContentWidth() const { return pageWidth - marginLeft - marginRight; }
};

// Reads a template from text; `name` is what messages call it.
std::shared_ptr<const TReportTemplate> ParseReportTemplate(std::string_view text, const std::string& name);
// Reads a template file; a missing or unreadable file is an EReportTemplate.
std::shared_ptr<const TReportTemplate> LoadReportTemplate(const std::string& path);

// Splits "Итого: [aSUM] руб." into parts; throws Exception on a bad expression.
std::vector<TTextPart> ParseTextParts(std::string_view text, bool& usesPageCount);

}  // namespace tilorm
