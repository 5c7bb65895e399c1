#include "report/report.h"

#include <algorithm>

#include "core/text.h"
#include "report/measure.h"

namespace tilorm {

void TReport::LoadFromFile(const std::string& path) { template_ = LoadReportTemplate(path); }

void TReport::AddSource(TReportDataSource* source) {
  if (source && std::find(sources_.begin(), sources_.end(), source) == sources_.end())
    sources_.push_back(source);
}

namespace {

// Marks where the number of pages goes until it is known.
constexpr char kPageCountMark = '\x01';

void PutPageCount(std::string& s, const std::string& count) {
  for (std::size_t p; (p = s.find(kPageCountMark)) != std::string::npos;) s.replace(p, 1, count);
}

}  // namespace

std::string ShownText(const TPageItem& item) {
  if (!item.pageCount) return item.text;
  std::string s = item.text;
  PutPageCount(s, kPageCountPending);
  return s;
}

std::vector<std::string> TPreparedDoc::PageTexts(std::size_t page) const {
  std::vector<const TPageItem*> texts;
  for (const TPageItem& it : pages.at(page).items)
    if (it.kind == TPageItem::Text && !it.text.empty()) texts.push_back(&it);
  std::stable_sort(texts.begin(), texts.end(), [](const TPageItem* a, const TPageItem* b) {
    if (a->y + 0.01f < b->y) return true;
    if (b->y + 0.01f < a->y) return false;
    return a->x < b->x;
  });
  std::vector<std::string> out;
  for (const TPageItem* t : texts) out.push_back(ShownText(*t));
  return out;
}

namespace {

const std::function<void(std::size_t)> kNoProgress;

// How a report is laid out besides the plain way (every page kept, the page
// count filled in at the end).
struct LayoutMode {
  std::size_t pageCount = 0;       // known beforehand; 0 when not
  bool keep = true;                // false: only the page being laid out is held
  bool countOnly = false;          // measure the bands, place nothing
  std::function<void()> pageDone;  // doc.pages.back() is finished
};

class Layout : public TExprScope {
 public:
  Layout(const TReport& r, TPreparedDoc& doc, const std::function<void(std::size_t)>& progress,
         LayoutMode mode = {})
      : r_(r), t_(*r.Template()), doc_(doc), measure_(t_), progress_(progress), mode_(std::move(mode)) {
    if (mode_.pageCount) pageCountText_ = std::to_string(mode_.pageCount);
  }

  void RunAll() {
    RunUntil([] { return false; });
  }

  // Lays out record after record until `stop` says so (asked after each
  // record) or the report ends; false once it has ended.
  template <class Stop>
  bool RunUntil(const Stop& stop) {
    if (phase_ == Phase::Start) Start();
    while (phase_ == Phase::Detail) {
      if (src_->Eof()) {
        line_ = 0;
        inDetail_ = false;
        phase_ = Phase::End;
        break;
      }
      ++line_;
      Place(*detail_);
      src_->Next();
      if (src_->OnNext) src_->OnNext();
      if (stop()) return true;
    }
    if (phase_ == Phase::End) {
      PlaceAll(TBandType::Summary);
      ClosePage();
      const std::string total = std::to_string(pageNo_);
      for (auto [page, item] : pageCountItems_) {
        TPageItem& it = doc_.pages[page].items[item];
        PutPageCount(it.text, total);
        it.pageCount = false;
      }
      pageCountItems_.clear();
      phase_ = Phase::Over;
    }
    return false;
  }

  std::size_t Pages() const { return pageNo_; }

  // What Start refuses first: a source the template names but was not given.
  void CheckSources() {
    for (const TBand& b : t_.bands) {
      auto check = [&](const std::string& name, int line) {
        if (!Source(name))
          throw EReportTemplate(Format("Шаблон '%s', строка %d: неизвестный источник данных '%s'",
                                       t_.name.c_str(), line, name.c_str()));
      };
      if (!b.source.empty()) check(b.source, b.line);
      std::vector<std::string> names;
      if (b.visible) b.visible->CollectSources(names);
      for (const auto& n : names) check(n, b.line);
      for (const TReportObject& o : b.objects) {
        names.clear();
        for (const TTextPart& p : o.parts)
          if (p.expr) p.expr->CollectSources(names);
        for (const auto& n : names) check(n, o.line);
      }
    }
  }

  TReportValue Variable(const std::string& name) override {
    if (name.size() > 1 && name.back() == '#') {
      if (SameText(name, "PAGE#")) return TReportValue::Num(static_cast<double>(pageNo_));
      if (SameText(name, "LINE#")) return TReportValue::Num(line_);
      if (SameText(name, "TOTALPAGES#")) return TReportValue::Str(std::string(1, kPageCountMark));
    }
    if (r_.OnGetValue)
      if (auto v = r_.OnGetValue(name)) return *v;
    return {};
  }

  TReportDataSource* Source(const std::string& name) override {
    if (lastSource_ && SameText(lastSource_->Name(), name)) return lastSource_;
    for (TReportDataSource* s : r_.Sources())
      if (SameText(s->Name(), name)) return lastSource_ = s;
    return nullptr;
  }

 private:
  enum class Phase { Start, Detail, End, Over };

  void Start() {
    CheckSources();
    doc_.templates.push_back(r_.Template());
    reportIndex_ = static_cast<std::uint16_t>(doc_.templates.size() - 1);
    bottom_ = t_.pageHeight - t_.marginBottom;
    for (const TBand& b : t_.bands)
      if (b.type == TBandType::PageFooter) footerHeight_ += b.height;
    for (const TBand& b : t_.bands)
      if (b.type == TBandType::Detail) detail_ = &b;

    NewPage();
    for (const TBand& b : t_.bands)
      if (b.type == TBandType::ReportTitle) Place(b);
    phase_ = Phase::End;
    if (detail_) {
      inDetail_ = true;
      PlaceAll(TBandType::ColumnHeader);
      src_ = Source(detail_->source);
      src_->First();
      if (src_->OnFirst) src_->OnFirst();
      phase_ = Phase::Detail;
    }
  }

  std::string Evaluate(const TReportObject& o) {
    std::string out;
    for (const TTextPart& p : o.parts) {
      if (p.expr)
        out += FormatReportValue(p.expr->Eval(*this), o.format);
      else
        out += p.literal;
    }
    return out;
  }

  void PlaceAll(TBandType type) {
    for (const TBand& b : t_.bands)
      if (b.type == type) Place(b);
  }

  struct Cell {
    const TReportObject* o;
    std::string text;
    double h;
    double shift = 0;  // down, for the objects under a text that grew
  };

  // Evaluates a band's objects; answers the band's height.
  double Measure(const TBand& b, std::vector<Cell>& cells) {
    cells.clear();
    // Counting pages needs only the heights, and a band that does not
    // stretch has its own.
    if (mode_.countOnly && !b.stretch) return b.height;
    bool grew = false;
    for (const TReportObject& o : b.objects) {
      Cell c{&o, {}, o.h};
      if (o.kind == TReportObject::Kind::Text) {
        c.text = Evaluate(o);
        // Wrapping texts are broken into lines in every band; only a
        // stretching band grows to hold them.
        const double need = measure_.Fit(o.style, c.text, o.w);
        if (b.stretch && need > o.h) {
          c.h = need;
          grew = true;
        }
      }
      cells.push_back(std::move(c));
    }
    if (!b.stretch) return b.height;
    if (grew) {
      // What stands under a grown text moves down with it.
      for (Cell& c : cells)
        for (const Cell& above : cells)
          if (above.o->y + above.o->h <= c.o->y + 0.01)
            c.shift = std::max(c.shift, above.shift + above.h - above.o->h);
    }
    double height = b.height;
    for (const Cell& c : cells) height = std::max(height, c.o->y + c.shift + c.h);
    return height;
  }

  void Emit(const TBand& b, std::vector<Cell>& cells, double height, double top) {
    if (mode_.countOnly) return;
    TPage& page = doc_.pages.back();
    for (Cell& c : cells) {
      const TReportObject& o = *c.o;
      TPageItem it;
      it.x = static_cast<float>(t_.marginLeft + o.x);
      it.y = static_cast<float>(top + o.y + c.shift);
      it.w = static_cast<float>(o.w);
      if (o.kind == TReportObject::Kind::Line) {
        it.kind = TPageItem::Line;
        it.h = static_cast<float>(o.h);
        it.lineWidth = static_cast<float>(o.lineWidth);
      } else {
        // In a stretched band the texts that reach its bottom grow with it,
        // so the ruled cells of a row end on one line.
        double h = c.h;
        if (b.stretch && o.y + o.h >= b.height - 0.01) h = std::max(h, height - o.y - c.shift);
        it.h = static_cast<float>(h);
        it.style = static_cast<std::uint16_t>(o.style);
        it.text = std::move(c.text);
        if (o.usesPageCount) {
          if (!pageCountText_.empty()) {
            PutPageCount(it.text, pageCountText_);
          } else {
            it.pageCount = true;
            pageCountItems_.emplace_back(doc_.pages.size() - 1, page.items.size());
          }
        }
      }
      page.items.push_back(std::move(it));
    }
  }

  bool Visible(const TBand& b) { return !b.visible || IsTrue(b.visible->Eval(*this)); }

  void Place(const TBand& b) {
    if (!Visible(b)) return;
    const double h = Measure(b, cells_);
    // A band that does not fit goes to the next page, unless the page holds
    // nothing but its headers (a band taller than a page is cut instead of
    // turning pages for ever).
    if (y_ + h > bottom_ - footerHeight_ + 0.001 && y_ > bodyTop_ + 0.001) {
      NewPage();
      // The new page's headers may have read the same sources; the cells
      // keep what this band's record gave.
    }
    Emit(b, cells_, h, y_);
    y_ += h;
  }

  void PlaceFixed(const TBand& b, double top) {
    if (!Visible(b)) return;
    std::vector<Cell> cells;
    const double h = Measure(b, cells);
    Emit(b, cells, h, top);
    y_ = top + h;
  }

  void NewPage() {
    if (pageNo_ > 0) {
      ClosePage();
      if (!mode_.keep) doc_.pages.clear();
    }
    doc_.pages.emplace_back();
    doc_.pages.back().report = reportIndex_;
    ++pageNo_;
    y_ = t_.marginTop;
    for (const TBand& b : t_.bands)
      if (b.type == TBandType::PageHeader) PlaceFixed(b, y_);
    if (inDetail_)
      for (const TBand& b : t_.bands)
        if (b.type == TBandType::ColumnHeader) PlaceFixed(b, y_);
    bodyTop_ = y_;
    if (progress_ && doc_.pages.size() % 50 == 0) progress_(doc_.pages.size());
  }

  void ClosePage() {
    FinishPage();
    if (mode_.pageDone) mode_.pageDone();
  }

  void FinishPage() {
    double top = bottom_ - footerHeight_;
    const double saved = y_;
    for (const TBand& b : t_.bands)
      if (b.type == TBandType::PageFooter) {
        PlaceFixed(b, top);
        top = y_;
      }
    y_ = saved;
  }

  const TReport& r_;
  const TReportTemplate& t_;
  TPreparedDoc& doc_;
  TTextMeasure measure_;
  const std::function<void(std::size_t)>& progress_;
  LayoutMode mode_;
  std::string pageCountText_;
  Phase phase_ = Phase::Start;
  const TBand* detail_ = nullptr;
  TReportDataSource* src_ = nullptr;
  std::uint16_t reportIndex_ = 0;
  std::size_t pageNo_ = 0;
  int line_ = 0;
  bool inDetail_ = false;
  double y_ = 0, bodyTop_ = 0, bottom_ = 0, footerHeight_ = 0;
  TReportDataSource* lastSource_ = nullptr;
  std::vector<Cell> cells_;
  std::vector<std::pair<std::size_t, std::size_t>> pageCountItems_;
};

}  // namespace

void LayoutReport(const TReport& report, TPreparedDoc& doc,
                  const std::function<void(std::size_t)>& progress) {
  if (!report.Template()) throw EReportTemplate("Шаблон отчета не загружен");
  Layout(report, doc, progress).RunAll();
}

TPreparedDoc TReportJob::Prepare() const {
  TPreparedDoc doc;
  for (const TReport* r : reports_) LayoutReport(*r, doc, OnProgress);
  return doc;
}

class TJobLayout::Run final : public Layout {
 public:
  using Layout::Layout;
};

TJobLayout::TJobLayout(const TReportJob& job) : job_(job) {
  // A template fault shows before the first page rather than part-way.
  TPreparedDoc scratch;
  for (std::size_t i = 0; i < job.Count(); ++i) {
    if (!job.At(i).Template()) throw EReportTemplate("Шаблон отчета не загружен");
    Layout(job.At(i), scratch, kNoProgress).CheckSources();
  }
}

TJobLayout::~TJobLayout() = default;

std::vector<std::size_t> TJobLayout::Count(const TReportJob& job) {
  TPreparedDoc scratch;
  std::vector<std::size_t> counts;
  for (std::size_t i = 0; i < job.Count(); ++i) {
    const TReport& r = job.At(i);
    if (!r.Template()) throw EReportTemplate("Шаблон отчета не загружен");
    LayoutMode mode;
    mode.keep = false;
    mode.countOnly = true;
    Run run(r, scratch, kNoProgress, std::move(mode));
    run.RunAll();
    counts.push_back(run.Pages());
    scratch.pages.clear();
  }
  return counts;
}

bool TJobLayout::Advance() {
  // Pages handed over are dropped, so the page count cannot be filled in
  // afterwards: it has to be known before the first of them.
  if (OnPage && counts_.size() < job_.Count() && next_ == 0 && !run_) counts_ = Count(job_);
  const std::size_t target = finished_ + 1;
  while (!done_) {
    if (!run_) {
      if (next_ >= job_.Count()) {
        done_ = true;
        break;
      }
      const TReport& r = job_.At(next_);
      if (!r.Template()) throw EReportTemplate("Шаблон отчета не загружен");
      LayoutMode mode;
      if (next_ < counts_.size()) mode.pageCount = counts_[next_];
      mode.keep = !OnPage;
      mode.pageDone = [this] {
        ++finished_;
        if (OnPage) OnPage(doc_, doc_.pages.back());
      };
      run_ = std::make_unique<Run>(r, doc_, kNoProgress, std::move(mode));
      ++next_;
    }
    if (!run_->RunUntil([&] { return finished_ >= target; })) {
      run_.reset();
      if (OnPage) doc_.pages.clear();
      done_ = next_ >= job_.Count();
    }
    if (finished_ >= target) break;
  }
  return !done_;
}

void TJobLayout::Reach(std::size_t pages) {
  while (finished_ < pages && Advance()) {
  }
}

}  // namespace tilorm
