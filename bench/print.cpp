// Printing a register of 1,000 / 10,000 / 100,000 coupons with its invoice:
// the time until the preview shows page 1, preparing every page at once,
// writing the PDF page by page (what print --pdf does) and from prepared
// pages, beside plain QPainter loops drawing into a PDF as many pages of
// 12-cell rows, and the very cells of the printed pages. The
// peak memory of the process is reported with each run; run one benchmark
// per process (--benchmark_filter) to read it for that one alone.
// TILORM_BENCH_KEEP=dir writes the registers there and keeps them (for
// timing tilorm-cli print by hand).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/clock.h"
#include "core/dates.h"
#include "core/messages.h"
#include "printing/print_pdf.h"
#include "printing/print_register.h"
#include "registers/coupon_table.h"
#include "registers/layouts.h"
#include "report/measure.h"
#include "report/preview.h"
#include "report/render.h"
#include "storage/mtdbf.h"
#include "support/registers.h"
#include "support/scratch.h"

namespace tilorm {
namespace {

// A scratch directory for the whole run, removed at exit.
std::string Scratch(const std::string& name) {
  static const test::TempDir dir;
  return dir.File(name);
}

std::string RegisterOf(int n) {
  const char* keep = std::getenv("TILORM_BENCH_KEEP");
  const std::string name = std::to_string(n) + ".001";
  const std::string path = keep ? std::string(keep) + "/" + name : Scratch(name);
  if (std::filesystem::exists(path)) return path;
  test::WriteRegister(path, RegisterKind::Coupon1, n, [](TDataSet& t, int from0) {
    const char* surnames[] = {"Иванова",  "Петрова", "Сидорова",           "Кузнецова",
                              "Смирнова", "Попова",  "Константинопольская"};
    const int i = from0 + 1;
    t.FieldByName("SCERTIF").SetAsString("В");
    t.FieldByName("NCERTIF").SetAsInteger(i);
    t.FieldByName("DCERTIF").SetValue(FieldValue(EncodeDate(i % 3 ? 2007 : 2006, 3, 1)));
    t.FieldByName("DREG").SetValue(FieldValue(EncodeDate(2006, 12, 1)));
    t.FieldByName("LNAME").SetAsString(surnames[i % 7]);
    t.FieldByName("FNAME").SetAsString("Анна");
    t.FieldByName("MNAME").SetAsString("Петровна");
    t.FieldByName("BDATE").SetValue(FieldValue(EncodeDate(1980, 6, 15)));
    t.FieldByName("SNILS").SetAsString("112-233-445 95");
    t.FieldByName("SPOLICY").SetAsString("ВВ");
    t.FieldByName("NPOLICY").SetAsString(std::to_string(7700000000 + i));
    t.FieldByName("CHK").SetAsInteger(1);
    t.FieldByName("QTW2").SetAsInteger(30);
  });
  return path;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

double PeakMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

struct Job {
  TmDbfTable table;
  CouponTable rules{table, RulesOf(RegisterKind::Coupon1)};
  TRegisterPrinter printer;
  TPrintTarget target;
  TPrintEnvironment env;
  TPrintParams params;
  std::size_t pages = 0;

  explicit Job(int n) {
    rules.Install();
    table.TableName = RegisterOf(n);
    table.SetExclusive(false);
    table.ReadOnly = true;
    table.Open();
    target.table = &table;
    target.registerPath = table.TableName;
    target.frameId = 1;
    target.registerCode = 1;
    target.writeXml = [](const std::string& f) { std::ofstream(f) << "x"; };
    params.printInvoice = true;
    params.monthText = "март";
    params.yearText = "2008";
    env.templateDir = TILORM_APP_DIR "/template";
    env.params = [this] { return params; };
    env.present = [this](const TReportJob& j) { pages = j.Prepare().pages.size(); };
  }
};

void BM_PrepareRegisterAndInvoice(benchmark::State& state) {
  Job job(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    job.printer.PrintRegister(job.target, job.env);
    state.counters["pages"] = static_cast<double>(job.pages);
  }
  state.counters["peak_MiB"] = PeakMiB();
}

// From the printed document written to page 1 painted in the preview; the
// second argument 1 deducts a sum on the invoice, which the register's total
// is checked against before any page shows (before_ms: from the start of the
// print to the preview, the document's writing included).
void BM_PreviewFirstPage(benchmark::State& state) {
  Job job(static_cast<int>(state.range(0)));
  if (state.range(1)) job.params.deductKopecks = 100;
  double cpu = 0, before = 0, start = 0;
  int shown = 0;
  job.env.present = [&](const TReportJob& j) {
    const double from = CpuSeconds();
    before += from - start;
    TReportPreview preview(j);
    preview.resize(1000, 760);
    const QImage page = preview.grab().toImage();
    cpu += CpuSeconds() - from;
    shown = preview.PageCount();
    benchmark::DoNotOptimize(page.width());
  };
  for (auto _ : state) {
    start = CpuSeconds();
    job.printer.PrintRegister(job.target, job.env);
  }
  state.counters["first_page_cpu_ms"] = cpu * 1000 / static_cast<double>(state.iterations());
  state.counters["before_ms"] = before * 1000 / static_cast<double>(state.iterations());
  state.counters["pages_ready"] = shown;
  state.counters["peak_MiB"] = PeakMiB();
}

// What print --pdf does: a counting run, then each page written as laid out.
void BM_SaveJobPdf(benchmark::State& state) {
  Job job(static_cast<int>(state.range(0)));
  const std::string pdf = Scratch("job.pdf");
  double cpu = 0;
  job.env.present = [&](const TReportJob& j) {
    const double from = CpuSeconds();
    SaveJobPdf(j, pdf, "bench");
    cpu += CpuSeconds() - from;
  };
  for (auto _ : state) job.printer.PrintRegister(job.target, job.env);
  state.counters["pdf_cpu_s"] = cpu / static_cast<double>(state.iterations());
  state.counters["pdf_MiB"] = std::filesystem::file_size(pdf) / 1048576.0;
  state.counters["peak_MiB"] = PeakMiB();
  std::filesystem::remove(pdf);
}

void BM_WritePdf(benchmark::State& state) {
  Job job(static_cast<int>(state.range(0)));
  job.printer.PrintRegister(job.target, job.env);
  const TPreparedDoc doc = job.printer.frJob.Prepare();
  const std::string pdf = Scratch("out.pdf");
  for (auto _ : state) SavePdfFile(doc, pdf, "bench");
  state.counters["pages"] = static_cast<double>(doc.pages.size());
  state.counters["pdf_MiB"] = std::filesystem::file_size(pdf) / 1048576.0;
  state.counters["peak_MiB"] = PeakMiB();
  std::filesystem::remove(pdf);
}

// The yardstick: a plain QPainter loop drawing as many pages as the register
// and invoice take and as many rows of 12 ruled cells with a text in each as
// the register has coupons (spread evenly over the pages: the same cells the
// register's pages hold), into a PDF. A second argument other than 0 draws
// that many rows on every page instead (20: the figure of earlier runs).
std::size_t PagesOf(int n) {
  static std::map<int, std::size_t> known;
  auto it = known.find(n);
  if (it != known.end()) return it->second;
  Job job(n);
  std::size_t pages = 0;
  job.env.present = [&pages](const TReportJob& j) {
    for (std::size_t c : TJobLayout::Count(j)) pages += c;
  };
  job.printer.PrintRegister(job.target, job.env);
  return known[n] = pages;
}

void PlainLoop(std::size_t pages, int rows, int rowsPerPage, const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + path);
  QPdfWriter w(&file);
  w.setResolution(720);
  w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0),
                              QPageLayout::Millimeter));
  QPainter p(&w);
  QFont f("Liberation Sans");
  f.setPointSizeF(8);
  f.setKerning(false);
  f.setHintingPreference(QFont::PreferNoHinting);
  const double k = 720 / 25.4;
  const double widths[12] = {8, 18, 17, 62, 17, 24, 30, 26, 17, 16, 16, 21};
  const int perPage =
      rowsPerPage ? rowsPerPage : static_cast<int>((static_cast<std::size_t>(rows) + pages - 1) / pages);
  if (rowsPerPage) rows = static_cast<int>(pages) * rowsPerPage;
  int line = 0;
  for (std::size_t page = 0; page < pages; ++page) {
    if (page > 0) w.newPage();
    for (int row = 0; row < perPage && line < rows; ++row) {
      ++line;
      double x = 15;
      const double y = 30 + row * 5;
      const QString texts[12] = {QString::number(line),
                                 QStringLiteral("В %1").arg(line),
                                 QStringLiteral("01.03.2007"),
                                 QStringLiteral("Иванова Анна Петровна"),
                                 QStringLiteral("15.06.1980"),
                                 QStringLiteral("112-233-445 95"),
                                 QStringLiteral("ВВ %1").arg(7700000000LL + line),
                                 QString(),
                                 QStringLiteral("01.12.2006"),
                                 QString(),
                                 QStringLiteral("30"),
                                 QStringLiteral("11000.00")};
      for (int c = 0; c < 12; ++c) {
        const QRectF r(x * k, y * k, widths[c] * k, 5 * k);
        QPen pen(Qt::black, 0.2 * k);
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.drawLine(r.topRight(), r.bottomRight());
        if (!texts[c].isEmpty()) {
          p.setPen(Qt::black);
          p.setFont(f);
          p.drawText(r.adjusted(0.7 * k, 0.4 * k, -0.7 * k, -0.4 * k), Qt::AlignLeft | Qt::AlignTop,
                     texts[c]);
        }
        x += widths[c];
      }
    }
  }
  p.end();
}

void BM_PlainPdfLoop(benchmark::State& state) {
  const std::size_t pages = PagesOf(static_cast<int>(state.range(0)));
  const std::string pdf = Scratch("plain.pdf");
  for (auto _ : state)
    PlainLoop(pages, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), pdf);
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pdf_MiB"] = std::filesystem::file_size(pdf) / 1048576.0;
  state.counters["peak_MiB"] = PeakMiB();
  std::filesystem::remove(pdf);
}

// The second yardstick: the very cells print --pdf writes (register and
// invoice, column headings on every page, numbers wrapped in their narrow
// column), captured from the layout beforehand, then drawn with bare
// QPainter calls as a plain loop would: for every cell the four sides of
// its frame, its pen, its font and its text. The captured cells are held
// whole (some 460 MiB for 100,000 coupons): read the peak memory of the
// other benchmarks from a process of their own.
struct BareItem {
  bool line = false;
  QLineF l;      // a line's ends
  QRectF rect;   // a text's cell
  QRectF inner;  // where its text goes
  int flags = 0;
  double width = 0;  // the line's or the frame's pen
  unsigned frame = 0;
  const QFont* font = nullptr;
  std::string text;
};

struct BarePage {
  QPageLayout layout;
  std::vector<BareItem> items;
};

struct BareDoc {
  std::map<std::pair<const TReportTemplate*, int>, QFont> fonts;
  std::vector<BarePage> pages;
};

int BareFlags(const TTextStyle& s) {
  int f = Qt::TextDontClip;
  f |= s.align == THAlign::Center  ? Qt::AlignHCenter
       : s.align == THAlign::Right ? Qt::AlignRight
                                   : Qt::AlignLeft;
  f |= s.valign == TVAlign::Middle   ? Qt::AlignVCenter
       : s.valign == TVAlign::Bottom ? Qt::AlignBottom
                                     : Qt::AlignTop;
  return f;
}

void Capture(BareDoc& bare, const TPreparedDoc& doc, const TPage& page) {
  const TReportTemplate& t = doc.TemplateOf(page);
  const double k = 720 / 25.4;
  BarePage out;
  const double w = t.landscape ? t.pageHeight : t.pageWidth, h = t.landscape ? t.pageWidth : t.pageHeight;
  out.layout =
      QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::FuzzyOrientationMatch),
                  t.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                  QPageLayout::Millimeter);
  for (const TPageItem& it : page.items) {
    BareItem b;
    if (it.kind == TPageItem::Line) {
      b.line = true;
      b.l = QLineF(it.x * k, it.y * k, (it.x + it.w) * k, (it.y + it.h) * k);
      b.width = it.lineWidth * k;
    } else {
      const TTextStyle& s = t.styles.at(it.style);
      b.rect = QRectF(it.x * k, it.y * k, it.w * k, it.h * k);
      b.inner = b.rect.adjusted(s.padding * k, kTextVPad * k, -s.padding * k, -kTextVPad * k);
      b.flags = BareFlags(s);
      b.width = s.frameWidth * k;
      b.frame = s.frame;
      auto font = bare.fonts.find({&t, it.style});
      if (font == bare.fonts.end())
        font = bare.fonts.emplace(std::make_pair(&t, it.style), MakeReportFont(s)).first;
      b.font = &font->second;
      b.text = ShownText(it);
    }
    out.items.push_back(std::move(b));
  }
  bare.pages.push_back(std::move(out));
}

void CellsLoop(const BareDoc& doc, const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + path);
  QPdfWriter w(&file);
  w.setResolution(720);
  w.setPageLayout(doc.pages.at(0).layout);
  QPainter p(&w);
  for (std::size_t page = 0; page < doc.pages.size(); ++page) {
    if (page > 0) {
      w.setPageLayout(doc.pages[page].layout);
      w.newPage();
    }
    for (const BareItem& b : doc.pages[page].items) {
      QPen pen(Qt::black, b.width);
      pen.setCapStyle(Qt::SquareCap);
      if (b.line) {
        p.setPen(pen);
        p.drawLine(b.l);
        continue;
      }
      if (b.frame) {
        p.setPen(pen);
        if (b.frame & fsTop) p.drawLine(b.rect.topLeft(), b.rect.topRight());
        if (b.frame & fsBottom) p.drawLine(b.rect.bottomLeft(), b.rect.bottomRight());
        if (b.frame & fsLeft) p.drawLine(b.rect.topLeft(), b.rect.bottomLeft());
        if (b.frame & fsRight) p.drawLine(b.rect.topRight(), b.rect.bottomRight());
      }
      if (b.text.empty()) continue;
      p.setPen(Qt::black);
      p.setFont(*b.font);
      p.drawText(b.inner, b.flags, QString::fromStdString(b.text));
    }
  }
  p.end();
}

void BM_PlainCellsLoop(benchmark::State& state) {
  BareDoc bare;
  {
    Job job(static_cast<int>(state.range(0)));
    job.env.present = [&bare](const TReportJob& j) {
      TJobLayout layout(j);
      layout.OnPage = [&bare](const TPreparedDoc& doc, const TPage& page) { Capture(bare, doc, page); };
      layout.Finish();
    };
    job.printer.PrintRegister(job.target, job.env);
  }
  const std::string pdf = Scratch("cells.pdf");
  double cpu = 0;
  for (auto _ : state) {
    const double from = CpuSeconds();
    CellsLoop(bare, pdf);
    cpu += CpuSeconds() - from;
  }
  std::size_t cells = 0;
  for (const BarePage& page : bare.pages) cells += page.items.size();
  state.counters["cells_cpu_s"] = cpu / static_cast<double>(state.iterations());
  state.counters["pages"] = static_cast<double>(bare.pages.size());
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["pdf_MiB"] = std::filesystem::file_size(pdf) / 1048576.0;
  std::filesystem::remove(pdf);
}

BENCHMARK(BM_PlainPdfLoop)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 20}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PlainCellsLoop)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PrepareRegisterAndInvoice)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PreviewFirstPage)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_SaveJobPdf)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WritePdf)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tilorm

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tilorm::clock::SetFixed(tilorm::EncodeDate(2008, 4, 12) + 0.5);
  tilorm::SetMessageBackend(std::make_shared<tilorm::ScriptedMessages>(true));
  // "$prn.xml" goes to the working directory.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
