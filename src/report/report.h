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
  bool pageCount = false;  // shows the report's page count, marked until it is known
  float lineWidth = 0;     // lines, mm
  std::string text;        // already broken into lines by '\n'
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
  // (for tests and for looking at a page without drawing it). A page count
  // not known yet reads kPageCountPending.
  std::vector<std::string> PageTexts(std::size_t page) const;
};

// What a text shows for the page count of a report still being laid out.
inline constexpr const char* kPageCountPending = "…";
// The text of an item as it is drawn: a page count not known yet shows as
// kPageCountPending.
std::string ShownText(const TPageItem& item);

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
  const TReport& At(std::size_t i) const { return *reports_.at(i); }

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

// Lays a job out a page at a time, so that the first pages can be shown or
// written while the rest are still to come. Pages either stay in Doc()
// (the preview keeps them) or, with OnPage set, are handed over as each is
// finished and dropped (a PDF of any length in little memory; the page
// counts are then taken from a counting run first, see Count(), unless
// given).
class TJobLayout {
 public:
  explicit TJobLayout(const TReportJob& job);
  ~TJobLayout();
  TJobLayout(const TJobLayout&) = delete;
  TJobLayout& operator=(const TJobLayout&) = delete;

  // The page counts of the job's reports, in order, from a run that only
  // measures (no page is kept): what TOTALPAGES# prints.
  static std::vector<std::size_t> Count(const TReportJob& job);
  // Page counts known beforehand: TOTALPAGES# is printed as each page is laid
  // out rather than filled in when its report ends.
  void SetPageCounts(std::vector<std::size_t> counts) { counts_ = std::move(counts); }
  // Takes each page as it is finished; the page is dropped afterwards.
  std::function<void(const TPreparedDoc& doc, const TPage& page)> OnPage;

  // Lays out until at least one more page is finished; false once the whole
  // job is laid out. Throws what the layout throws.
  bool Advance();
  // Lays out until `pages` pages are finished or the job ends.
  void Reach(std::size_t pages);
  void Finish() { Reach(static_cast<std::size_t>(-1)); }
  bool Done() const { return done_; }
  // Pages finished so far (also those handed to OnPage).
  std::size_t Finished() const { return finished_; }
  TPreparedDoc& Doc() { return doc_; }
  const TPreparedDoc& Doc() const { return doc_; }

 private:
  class Run;
  const TReportJob& job_;
  TPreparedDoc doc_;
  std::vector<std::size_t> counts_;
  std::unique_ptr<Run> run_;
  std::size_t next_ = 0;      // the next report to start
  std::size_t finished_ = 0;  // pages finished
  bool done_ = false;
};

}  // namespace tilorm
