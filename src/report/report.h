// Reports, print jobs and the page model.
//
// A TReport is a template with the data sources it walks and the callback
// that answers its variables. A TReportJob lays its reports out one after
// another into one TPreparedDoc: pages of positioned texts and lines,
// measured in millimetres, so that the preview, the printer and the PDF
// writer draw the same pages and tests can look at them without a printer.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "report/datasource.h"
#include "report/template.h"

namespace tilorm {

struct TPageItem {
  enum Kind : std::uint8_t { Text, Line };
  float x = 0, y = 0, w = 0, h = 0;  // mm from the page's corner; a line from (x,y) by (w,h)
  std::uint16_t style = 0;           // text style of the page's template
  Kind kind = Text;
  float lineWidth = 0;  // lines, mm
  std::string text;     // already broken into lines by '\n'
};

struct TPage {
  std::uint16_t report = 0;  // index into TPreparedDoc::templates
  std::vector<TPageItem> items;
};

struct TPreparedDoc {
  std::vector<std::shared_ptr<const TReportTemplate>> templates;
  std::vector<TPage> pages;

  const TReportTemplate& TemplateOf(const TPage& p) const { return *templates.at(p.report); }
  // The texts of a page from top to bottom, left to right, one per line
  // (for tests and for looking at a page without drawing it).
  std::vector<std::string> PageTexts(std::size_t page) const;
};

class TReport {
 public:
  using GetValue = std::function<std::optional<TReportValue>(const std::string& name)>;

  // Throws EReportTemplate.
  void LoadFromFile(const std::string& path);
  void SetTemplate(std::shared_ptr<const TReportTemplate> t) { template_ = std::move(t); }
  const std::shared_ptr<const TReportTemplate>& Template() const { return template_; }

  // The sources the template may name; the report does not own them.
  void AddSource(TReportDataSource* source);
  void ClearSources() { sources_.clear(); }
  const std::vector<TReportDataSource*>& Sources() const { return sources_; }

  // Answers variables; a name it leaves (nullopt) goes to the engine's own
  // PAGE#, TOTALPAGES# and LINE#, and anything else prints empty.
  GetValue OnGetValue;

 private:
  std::shared_ptr<const TReportTemplate> template_;
  std::vector<TReportDataSource*> sources_;
};

class TReportJob {
 public:
  void Clear() { reports_.clear(); }
  void Add(TReport& report) { reports_.push_back(&report); }
  std::size_t Count() const { return reports_.size(); }

  // Lays out every report in order. Throws EReportTemplate when a report has
  // no template or names a source it was not given.
  TPreparedDoc Prepare() const;
  // Called with the number of pages laid out so far, now and then.
  std::function<void(std::size_t pages)> OnProgress;

 private:
  std::vector<TReport*> reports_;
};

// Lays one report out at the end of a document.
void LayoutReport(const TReport& report, TPreparedDoc& doc,
                  const std::function<void(std::size_t)>& progress = {});

}  // namespace tilorm
