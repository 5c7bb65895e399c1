/*
 * Reads a report template's XML into a TReportTemplate and splits text objects into literal and
 * expression parts. Reader walks the document with one QXmlStreamReader: a <report> root whose
 * children are <page>, <style> and <band>, and each band holds <text> and <line> objects. While
 * reading, named styles live in named_; each text's resolved style is stored once in the
 * template's styles and referred to by index. Elements are read in file order, so a style must
 * come before anything that names it, and objects are checked against the page set so far (A4 with
 * the default margins when no <page> came yet). Every failure becomes an EReportTemplate naming
 * the template and the line.
 */
#include "report/template.h"

#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <map>

#include "core/text.h"

namespace tilorm {

namespace {

// Every message starts with the template's name and the file line, so all read errors share this
// one format.
[[noreturn]] void Fail(const std::string& name, long long line, const std::string& what) {
  throw EReportTemplate(Format("Шаблон '%s', строка %lld: %s", name.c_str(), line, what.c_str()));
}

std::string Str(const QStringView v) { return v.toString().toStdString(); }

class Reader {
 public:
  Reader(std::string_view text, const std::string& name)
      : xml_(QByteArray(text.data(), static_cast<qsizetype>(text.size()))), name_(name) {}

  std::shared_ptr<const TReportTemplate> Read() {
    auto t = std::make_shared<TReportTemplate>();
    t->name = name_;
    // Index 0 is the plain default style, so any text whose resolved style equals it gets index 0.
    t->styles.push_back(TTextStyle{});
    // Texts without a style attribute start from whatever "default" maps to when they are read; a
    // <style name="default"> replaces it for the texts after it.
    named_["default"] = TTextStyle{};
    // The first start element must be <report>; a markup error met on the way is reported as that
    // error rather than as a missing <report>.
    if (!NextElement() || xml_.name() != u"report") {
      if (xml_.hasError()) SyntaxError();
      Fail(name_, Line(), "ожидался элемент <report>");
    }
    // Counts detail bands: a second one is refused and reported at that band's own line.
    int details = 0;
    while (NextChildOf("report")) {
      const auto tag = xml_.name();
      if (tag == u"page") {
        // ReadPage reads only attributes; skipCurrentElement then moves past the element's end, so
        // the next NextChildOf sees the next sibling. Styles are handled the same way.
        ReadPage(*t);
        xml_.skipCurrentElement();
      } else if (tag == u"style") {
        const std::string sname = Attr("name");
        if (sname.empty()) Fail(name_, Line(), "у стиля нет имени");
        // A style starts from the current default or from its named base, then its own attributes
        // override single fields: base="head" with size="12" copies head and changes only the
        // size.
        TTextStyle base = named_["default"];
        if (Has("base")) base = Named(Attr("base"));
        named_[sname] = ApplyStyle(base);
        xml_.skipCurrentElement();
      } else if (tag == u"band") {
        TBand b = ReadBand(*t);
        if (b.type == TBandType::Detail && ++details > 1)
          Fail(name_, b.line, "в шаблоне может быть одна полоса данных");
        t->bands.push_back(std::move(b));
      } else {
        // Any other child of <report> stops the read.
        Fail(name_, Line(), "неизвестный элемент <" + Str(tag) + ">");
      }
    }
    // readNextStartElement also returns false on an error after the last child, so the error is
    // checked once more before the template is returned.
    if (xml_.hasError()) SyntaxError();
    return t;
  }

 private:
  long long Line() const { return xml_.lineNumber(); }
  [[noreturn]] void SyntaxError() {
    Fail(name_, xml_.lineNumber(), "ошибка разметки: " + xml_.errorString().toStdString());
  }
  // Skips whatever is not a start element (declaration, comments, whitespace); false when the
  // document ends without one.
  bool NextElement() {
    while (!xml_.atEnd()) {
      xml_.readNext();
      if (xml_.isStartElement()) return true;
    }
    return false;
  }
  // Moves to the next child element of the open element; false at its end.
  bool NextChildOf(const char*) {
    // readNextStartElement returns false at the end tag of the open element and also on a parse
    // error; hasError tells the two apart.
    const bool ok = xml_.readNextStartElement();
    if (!ok && xml_.hasError()) SyntaxError();
    return ok;
  }
  bool Has(const char* a) const { return xml_.attributes().hasAttribute(QLatin1String(a)); }
  std::string Attr(const char* a) const { return Str(xml_.attributes().value(QLatin1String(a))); }
  // A missing attribute yields def; a present one is trimmed and must parse as a number, so size="
  // 12 " reads 12 while an empty value fails the read.
  double Num(const char* a, double def) {
    if (!Has(a)) return def;
    double v = 0;
    const std::string s = Attr(a);
    if (!ParseDouble(Trim(s), v))
      Fail(name_, Line(), Format("значение '%s' атрибута %s не число", s.c_str(), a));
    return v;
  }
  // Only the exact lowercase words 1/true/yes and 0/false/no are accepted; "True" or "on" fails
  // the read.
  bool Flag(const char* a, bool def) {
    if (!Has(a)) return def;
    const std::string s = Attr(a);
    if (s == "1" || s == "true" || s == "yes") return true;
    if (s == "0" || s == "false" || s == "no") return false;
    Fail(name_, Line(), Format("значение '%s' атрибута %s должно быть 1 или 0", s.c_str(), a));
  }
  // An unknown name fails at the line of the element that refers to it.
  const TTextStyle& Named(const std::string& n) {
    auto it = named_.find(n);
    if (it == named_.end()) Fail(name_, Line(), "неизвестный стиль '" + n + "'");
    return it->second;
  }

  // Applies the current element's style attributes on top of s, so both <style> and <text> can
  // carry them and attributes not given keep the value of s. The size is checked after the
  // override, so an inherited size is checked again too.
  TTextStyle ApplyStyle(TTextStyle s) {
    if (Has("family")) s.family = Attr("family");
    s.size = Num("size", s.size);
    if (s.size <= 0) Fail(name_, Line(), "размер шрифта должен быть больше 0");
    s.bold = Flag("bold", s.bold);
    s.italic = Flag("italic", s.italic);
    s.wrap = Flag("wrap", s.wrap);
    s.frameWidth = Num("frame-width", s.frameWidth);
    s.padding = Num("padding", s.padding);
    if (Has("align")) {
      const std::string a = Attr("align");
      if (a == "left")
        s.align = THAlign::Left;
      else if (a == "center")
        s.align = THAlign::Center;
      else if (a == "right")
        s.align = THAlign::Right;
      else if (a == "justify")
        s.align = THAlign::Justify;
      else
        Fail(name_, Line(), "неизвестное выравнивание '" + a + "'");
    }
    if (Has("valign")) {
      const std::string a = Attr("valign");
      if (a == "top")
        s.valign = TVAlign::Top;
      else if (a == "middle")
        s.valign = TVAlign::Middle;
      else if (a == "bottom")
        s.valign = TVAlign::Bottom;
      else
        Fail(name_, Line(), "неизвестное выравнивание '" + a + "'");
    }
    if (Has("frame")) {
      const std::string f = Attr("frame");
      // The frame attribute replaces the inherited frame rather than adding to it: "lb" gives
      // fsLeft|fsBottom = 9 and "none" gives 0.
      s.frame = 0;
      if (f == "all") {
        s.frame = fsAll;
      } else if (f != "none") {
        for (char c : f) {
          if (c == 'l')
            s.frame |= fsLeft;
          else if (c == 't')
            s.frame |= fsTop;
          else if (c == 'r')
            s.frame |= fsRight;
          else if (c == 'b')
            s.frame |= fsBottom;
          else
            Fail(name_, Line(), "неизвестная рамка '" + f + "' (all, none или буквы ltrb)");
        }
      }
    }
    return s;
  }

  // Styles are compared field by field; a style equal to one already stored reuses its index, so
  // two texts that both resolve to size 10 bold share one entry.
  int StyleIndex(TReportTemplate& t, const TTextStyle& s) {
    auto it = std::find(t.styles.begin(), t.styles.end(), s);
    if (it != t.styles.end()) return static_cast<int>(it - t.styles.begin());
    t.styles.push_back(s);
    return static_cast<int>(t.styles.size() - 1);
  }

  void ReadPage(TReportTemplate& t) {
    // Sizes are in millimetres, portrait; only A4, A5 and A3 are known, and A4 is used when the
    // attribute is missing.
    const std::string size = Has("size") ? Attr("size") : "A4";
    if (size == "A4")
      t.pageWidth = 210, t.pageHeight = 297;
    else if (size == "A5")
      t.pageWidth = 148, t.pageHeight = 210;
    else if (size == "A3")
      t.pageWidth = 297, t.pageHeight = 420;
    else
      Fail(name_, Line(), "неизвестный размер листа '" + size + "'");
    const std::string o = Has("orientation") ? Attr("orientation") : "portrait";
    // Landscape swaps the two sides, so A4 landscape is 297 wide and 210 high.
    if (o == "landscape") {
      t.landscape = true;
      std::swap(t.pageWidth, t.pageHeight);
    } else if (o != "portrait") {
      Fail(name_, Line(), "неизвестная ориентация '" + o + "'");
    }
    // Four space-separated numbers in the order left, top, right, bottom, such as "20 10 10 15";
    // runs of spaces between them are skipped.
    if (Has("margins")) {
      const std::string m = Attr("margins");
      double v[4];
      int n = 0;
      std::size_t i = 0;
      while (n < 4 && i < m.size()) {
        while (i < m.size() && m[i] == ' ') ++i;
        std::size_t j = i;
        while (j < m.size() && m[j] != ' ') ++j;
        if (j > i && !ParseDouble(std::string_view(m).substr(i, j - i), v[n++]))
          Fail(name_, Line(), "поля листа: '" + m + "' не числа");
        i = j;
      }
      if (n != 4) Fail(name_, Line(), "поля листа: нужны четыре числа (слева, сверху, справа, снизу)");
      t.marginLeft = v[0], t.marginTop = v[1], t.marginRight = v[2], t.marginBottom = v[3];
    }
    // The margins must leave positive width and height: on A4 portrait, margins "110 10 100 10"
    // leave 0 mm of width and fail.
    if (t.ContentWidth() <= 0 || t.pageHeight - t.marginTop - t.marginBottom <= 0)
      Fail(name_, Line(), "поля листа больше самого листа");
  }

  // A condition is written like the texts ("[dSUM] <> 0"): its brackets
  // outside quotes only mark the names.
  std::shared_ptr<TExpr> Condition(const std::string& text) {
    // Brackets outside quotes become spaces so the expression parser sees bare names: "[dSUM] <>
    // 0" becomes " dSUM  <> 0", while a bracket inside '...' or "..." stays.
    std::string s;
    char quote = 0;
    for (char c : text) {
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[' || c == ']') {
        s += ' ';
        continue;
      }
      s += c;
    }
    // A parse failure that is already an EReportTemplate passes through unchanged; any other
    // Exception is rethrown with the template name and current line.
    try {
      return std::make_shared<TExpr>(TExpr::Parse(s));
    } catch (const EReportTemplate&) {
      throw;
    } catch (const Exception& e) {
      Fail(name_, Line(), e.what());
    }
  }

  TBand ReadBand(TReportTemplate& t) {
    TBand b;
    // The band's opening line, kept for the single-detail check in Read, which runs after the
    // children have moved the reader on.
    b.line = static_cast<int>(Line());
    static const std::map<std::string, TBandType> types = {
        {"title", TBandType::ReportTitle},         {"pageHeader", TBandType::PageHeader},
        {"columnHeader", TBandType::ColumnHeader}, {"detail", TBandType::Detail},
        {"summary", TBandType::Summary},           {"pageFooter", TBandType::PageFooter}};
    // A missing type attribute reads as empty and fails as an unknown band.
    const std::string type = Attr("type");
    auto it = types.find(type);
    if (it == types.end()) Fail(name_, Line(), "неизвестная полоса '" + type + "'");
    b.type = it->second;
    b.height = Num("height", 0);
    if (b.height < 0) Fail(name_, Line(), "высота полосы меньше 0");
    b.stretch = Flag("stretch", false);
    b.source = Attr("source");
    // A detail band needs a source to walk; other bands may have one or not.
    if (b.type == TBandType::Detail && b.source.empty())
      Fail(name_, Line(), "у полосы данных не указан источник (source)");
    if (Has("visible")) b.visible = Condition(Attr("visible"));
    while (NextChildOf("band")) {
      const auto tag = xml_.name();
      TReportObject o;
      o.line = static_cast<int>(Line());
      if (tag == u"text") {
        o.kind = TReportObject::Kind::Text;
        // Position and size in mm within the band; missing x or y is 0, while a missing w or h is
        // 0 and fails the check below.
        o.x = Num("x", 0), o.y = Num("y", 0), o.w = Num("w", 0), o.h = Num("h", 0);
        if (o.w <= 0 || o.h <= 0) Fail(name_, Line(), "у текста должны быть ширина w и высота h больше 0");
        // A text starts from its named style, or the current default, and its own style attributes
        // override that before the result is stored through StyleIndex.
        TTextStyle base = Has("style") ? Named(Attr("style")) : named_["default"];
        o.style = StyleIndex(t, ApplyStyle(base));
        o.format = Attr("format");
        // readElementText consumes through the closing tag, so no skip follows; with
        // ErrorOnUnexpectedElement a child element inside <text> becomes a markup error reported
        // by SyntaxError.
        const std::string text =
            xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).toStdString();
        if (xml_.hasError()) SyntaxError();
        try {
          o.parts = ParseTextParts(text, o.usesPageCount);
        } catch (const Exception& e) {
          // Expression errors are reported at the text's opening line, not where the reader stands
          // after its content.
          Fail(name_, o.line, e.what());
        }
      } else if (tag == u"line") {
        o.kind = TReportObject::Kind::Line;
        o.x = Num("x1", 0), o.y = Num("y1", 0);
        // A line is stored as start point plus offset: x1=10, x2=60 gives x=10, w=50; an x2 below
        // x1 gives a negative w.
        o.w = Num("x2", 0) - o.x, o.h = Num("y2", 0) - o.y;
        o.lineWidth = Num("width", 0.2);
        xml_.skipCurrentElement();
      } else {
        Fail(name_, Line(), "неизвестный объект <" + Str(tag) + "> в полосе");
      }
      // Only the left, top and right edges are checked, with 0.01 mm of slack; a line with
      // negative w is checked by its x alone. On A4 portrait with default margins the content is
      // 185 mm, so x=100, w=85 passes and w=86 fails.
      if (o.x < 0 || o.y < 0 || o.x + std::max(o.w, 0.0) > t.ContentWidth() + 0.01)
        Fail(name_, o.line, Format("объект выходит за ширину листа (%.1f мм)", t.ContentWidth()));
      b.objects.push_back(std::move(o));
    }
    return b;
  }

  QXmlStreamReader xml_;
  std::string name_;
  std::map<std::string, TTextStyle> named_;
};

}  // namespace

// Walks the text left to right: literal stretches become parts without an expr, each [...] becomes
// a parsed expression part. "Page [PAGE#] of [TOTALPAGES#]" gives "Page ", PAGE#, " of ",
// TOTALPAGES# and sets usesPageCount; an empty text gives no parts.
std::vector<TTextPart> ParseTextParts(std::string_view text, bool& usesPageCount) {
  std::vector<TTextPart> parts;
  usesPageCount = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('[', i);
    if (open == std::string_view::npos) {
      parts.push_back({std::string(text.substr(i)), nullptr});
      break;
    }
    if (open > i) parts.push_back({std::string(text.substr(i, open - i)), nullptr});
    // The closing bracket, past any quoted field name.
    std::size_t j = open + 1;
    // Quotes inside the brackets hide ']', so a quoted field name containing ']' does not end the
    // expression.
    char quote = 0;
    for (; j < text.size(); ++j) {
      const char c = text[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == ']') {
        break;
      }
    }
    if (j >= text.size()) {
      // The rest of a long text would bury the message.
      const std::string_view rest = text.substr(open);
      // Only the start of the unclosed rest is quoted, cut by CutChars to 60, with "..." added
      // when something was cut.
      std::string quoted = CutChars(rest, 60);
      if (quoted.size() < rest.size()) quoted += "...";
      throw Exception("нет закрывающей скобки ']' после '" + quoted + "'");
    }
    auto e = std::make_shared<TExpr>(TExpr::Parse(text.substr(open + 1, j - open - 1)));
    std::vector<std::string> vars;
    e->CollectVariables(vars);
    // The name is matched case-insensitively, so totalpages# also marks the text as needing the
    // report's page count.
    for (const auto& v : vars)
      if (SameText(v, "TOTALPAGES#")) usesPageCount = true;
    parts.push_back({{}, std::move(e)});
    // Scanning resumes after the ']'; a text ending in ']' ends the loop without a trailing empty
    // literal.
    i = j + 1;
  }
  return parts;
}

// Gathers names in band order: each band's walked source, then the sources read by its visible
// condition and by its texts' expressions. A name may appear more than once.
std::vector<std::string> TReportTemplate::SourceNames() const {
  std::vector<std::string> out;
  for (const TBand& b : bands) {
    if (!b.source.empty()) out.push_back(b.source);
    if (b.visible) b.visible->CollectSources(out);
    for (const TReportObject& o : b.objects)
      for (const TTextPart& p : o.parts)
        if (p.expr) p.expr->CollectSources(out);
  }
  return out;
}

std::shared_ptr<const TReportTemplate> ParseReportTemplate(std::string_view text, const std::string& name) {
  return Reader(text, name).Read();
}

std::shared_ptr<const TReportTemplate> LoadReportTemplate(const std::string& path) {
  QFile f(QString::fromStdString(path));
  // Open and read failures are reported apart; both name the path and the system's reason.
  if (!f.open(QIODevice::ReadOnly))
    throw EReportTemplate(
        Format("Не удалось открыть шаблон '%s': %s", path.c_str(), f.errorString().toStdString().c_str()));
  const QByteArray data = f.readAll();
  if (f.error() != QFileDevice::NoError)
    throw EReportTemplate(
        Format("Не удалось прочитать шаблон '%s': %s", path.c_str(), f.errorString().toStdString().c_str()));
  // The path doubles as the template's name in every later message.
  return ParseReportTemplate(std::string_view(data.constData(), static_cast<std::size_t>(data.size())), path);
}

}  // namespace tilorm
