// Printing a register of 1,000 / 10,000 / 100,000 coupons: preparing the
// register and the invoice into pages (what the clerk waits for before the
// preview), and writing them as PDF. The peak memory of the process is
// reported with each run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "core/clock.h"
#include "core/dates.h"
#include "core/messages.h"
#include "printing/print_pdf.h"
#include "printing/print_register.h"
#include "registers/coupon_table.h"
#include "registers/layouts.h"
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
  const std::string path = Scratch(std::to_string(n) + ".001");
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
    target.frameId = 1;
    target.registerCode = 1;
    target.writeXml = [](const std::string& f) { std::ofstream(f) << "x"; };
    params.printInvoice = true;
    params.monthText = "март";
    params.yearText = "2008";
    env.templateDir = TILORM_APP_DIR "/template";
    env.params = [this] { return params; };
    env.present = [this](const TPreparedDoc& d) { pages = d.pages.size(); };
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

BENCHMARK(BM_PrepareRegisterAndInvoice)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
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
