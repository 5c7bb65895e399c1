// Opening a coupon 3-1 register of an earlier format version (3): 1,000 /
// 10,000 / 100,000 coupons copied into the current layout, beside md5sum of
// the same file and a plain copy of it.
//
//   bench_convert --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//   bench_convert --write-register 100000 /tmp/v3.031; perf record bench_convert --convert-once /tmp/v3.031
//
// ConvertTable is the conversion without windows (tilorm-cli convert);
// ConvertInFrame opens the register in a shown coupon 3 frame, whose status
// bar counts the records while the window repaints.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QStatusBar>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "core/clock.h"
#include "core/dates.h"
#include "core/messages.h"
#include "registers/coupon_table.h"
#include "registers/layouts.h"
#include "registers/uCnvert.h"
#include "registers/ufrmt3.h"
#include "storage/fileio.h"

using namespace tilorm;

namespace {

const std::string& Dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/tilorm-bench-conv-XXXXXX";
    char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    return std::string(d);
  }();
  return dir;
}

struct Cleanup {
  Cleanup() { (void)Dir(); }
  ~Cleanup() {
    std::error_code ec;
    std::filesystem::remove_all(Dir(), ec);
  }
} cleanup;

// The columns of a version 3 coupon 3 register: no SNILS or TDOC yet, the
// sick-leave number a number, and a notes column dropped since.
FieldDecls Version3Columns() {
  FieldDecls out;
  for (FieldDecl d : StoredFields(RegisterKind::Coupon31)) {
    if (d.name == "SNILS" || d.name == "TDOC") continue;
    if (d.name == "NLEAF") {
      d.type = TFieldType::ftLargeint;
      d.size = 0;
      d.origin = "12.0";
    }
    out.push_back(d);
  }
  FieldDecl notes;
  notes.name = "PRIM";
  notes.size = 40;
  out.push_back(notes);
  return out;
}

const std::string& Version3Register(int n) {
  static std::map<int, std::string> made;
  if (auto it = made.find(n); it != made.end()) return it->second;
  const std::string path = Dir() + "/v3_" + std::to_string(n) + ".031";
  {
    TmDbfTable t;
    t.AddFields(Version3Columns());
    t.TableName = path;
    t.Vers = 3;
    t.CreateTable();
    t.Open();
    t.SetConverting(true);
    const char* surnames[] = {"Иванова", "Петрова", "Сидорова", "Кузнецова", "Смирнова", "Попова", "Волкова"};
    for (int i = 0; i < n; ++i) {
      t.Append();
      t.FieldByName("SCERTIF").SetAsString(i % 2 ? "В" : "Б");
      t.FieldByName("NCERTIF").SetAsInteger(1000000 + i);
      t.FieldByName("DCERTIF").SetValue(FieldValue(EncodeDate(2007, 3, 1) + i % 300));
      t.FieldByName("LNAME").SetAsString(surnames[i % 7]);
      t.FieldByName("FNAME").SetAsString("Анна");
      t.FieldByName("MNAME").SetAsString("Петровна");
      t.FieldByName("BDATE").SetValue(FieldValue(EncodeDate(1980, 6, 15)));
      t.FieldByName("ADDRESS").SetAsString("г. Тверь, ул. Советская, д. " + std::to_string(i % 200));
      t.FieldByName("NDOC").SetAsString(std::to_string(100000 + i));
      t.FieldByName("ODOC").SetAsString("ОВД Центрального района");
      t.FieldByName("NLEAF").SetAsInteger(i % 3 ? 0 : 123456);
      t.FieldByName("CHK").SetAsInteger(1);
      t.FieldByName("CQNT").SetAsInteger(1 + i % 2);
      t.FieldByName("LNAME1").SetAsString(surnames[i % 7]);
      t.FieldByName("FNAME1").SetAsString("Иван");
      t.FieldByName("BDATE1").SetValue(FieldValue(EncodeDate(2007, 6, 1) + i % 300));
      t.FieldByName("DATEBOBS1").SetValue(FieldValue(EncodeDate(2007, 7, 1)));
      t.FieldByName("PRIM").SetAsString("примечание");
      t.Post();
    }
    t.SetConverting(false);
    t.Close();
  }
  return made[n] = path;
}

// A fresh copy of the old register, named as a clerk's would be.
std::string Scratch(int n) {
  const std::string path = Dir() + "/jan.031";
  std::filesystem::copy_file(Version3Register(n), path, std::filesystem::copy_options::overwrite_existing);
  return path;
}

void Md5sum(benchmark::State& state) {
  const std::string cmd = "md5sum " + Version3Register(static_cast<int>(state.range(0))) + " > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("md5sum failed");
}

// The "_old" copy alone.
void CopyFile(benchmark::State& state) {
  const std::string& from = Version3Register(static_cast<int>(state.range(0)));
  for (auto _ : state) fileio::CopyFileOver(from, Dir() + "/copy.031");
}

void ConvertTable(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = Scratch(n);
    TmDbfTable t;
    t.Name = "dbMain";
    t.TableName = path;
    t.SetExclusive(false);
    CouponTable coupons(t, RulesOf(RegisterKind::Coupon31));
    coupons.Install();
    InstallConverter(t, RegisterKind::Coupon31);
    state.ResumeTiming();
    t.Open();
    if (t.RecordCount() != n) state.SkipWithError("records lost");
    state.PauseTiming();
    t.Close();
    state.ResumeTiming();
  }
}

// Counts the paints of the status bar's panel that showed the counter.
class PaintCounter : public QObject {
 public:
  int counted = 0;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && static_cast<QLabel*>(o)->text().startsWith(QStringLiteral("Обработано")))
      ++counted;
    return false;
  }
};

void ConvertInFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TFrmT3 f;
  f.resize(1100, 700);
  f.show();
  QApplication::processEvents();
  PaintCounter paints;
  f.SBPanel1->installEventFilter(&paints);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = Scratch(n);
    state.ResumeTiming();
    f.OpenRegister(path);
    QApplication::processEvents();
    state.PauseTiming();
    if (f.dbMain.RecordCount() != n) state.SkipWithError("records lost");
    f.CloseRegister();
    state.ResumeTiming();
  }
  state.counters["counter_paints"] = benchmark::Counter(paints.counted, benchmark::Counter::kAvgIterations);
}

// For profiling by hand: writes the old register of n coupons to a path,
// or converts a copy of one once.
int WriteRegister(int n, const std::string& to) {
  std::filesystem::copy_file(Version3Register(n), to, std::filesystem::copy_options::overwrite_existing);
  return 0;
}

int ConvertOnce(const std::string& from) {
  const std::string path = Dir() + "/once.031";
  std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
  TmDbfTable t;
  t.Name = "dbMain";
  t.TableName = path;
  t.SetExclusive(false);
  CouponTable coupons(t, RulesOf(RegisterKind::Coupon31));
  coupons.Install();
  InstallConverter(t, RegisterKind::Coupon31);
  t.Open();
  return t.RecordCount() > 0 ? 0 : 1;
}

}  // namespace

#define SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(Md5sum) SIZES;
BENCHMARK(CopyFile) SIZES;
BENCHMARK(ConvertTable) SIZES;
BENCHMARK(ConvertInFrame) SIZES;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetMessageBackend(std::make_shared<ScriptedMessages>(true));
  clock::SetFixed(EncodeDate(2008, 1, 15));
  if (argc == 4 && std::string(argv[1]) == "--write-register") return WriteRegister(std::atoi(argv[2]), argv[3]);
  if (argc == 3 && std::string(argv[1]) == "--convert-once") return ConvertOnce(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
