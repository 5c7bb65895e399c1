// Opening a coupon 3-1 register of an earlier format version (3): 1,000 /
// 10,000 / 100,000 coupons copied into the current layout, beside md5sum of
// the same file and a plain copy of it.
//
//   bench_convert --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//   bench_convert --write-register 100000 /tmp/v3.031; perf record bench_convert --convert-once /tmp/v3.031
//   bench_convert --screenshot /tmp/converting.png   # the frame part-way through
//
// ConvertTable is the conversion without windows (tilorm-cli convert);
// ConvertInFrame1 and ConvertInFrame31 open a register in a shown coupon 1
// or coupon 3 frame, whose status bar counts the records while the window
// repaints (counter_paints: how often the counter was painted).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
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
#include "registers/ufrmt1.h"
#include "registers/ufrmt3.h"
#include "storage/fileio.h"
#include "support/scratch.h"

using namespace tilorm;

namespace {

// A scratch directory for the whole run, removed at exit.
const std::string& Dir() {
  static const test::TempDir dir;
  return dir.Path();
}

// The columns of a version 3 register: no SNILS or TDOC yet, the sick-leave
// number a number, and a notes column dropped since.
FieldDecls Version3Columns(RegisterKind kind) {
  FieldDecls out;
  for (FieldDecl d : StoredFields(kind)) {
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

const std::string& Version3Register(int n, RegisterKind kind = RegisterKind::Coupon31) {
  static std::map<std::pair<int, RegisterKind>, std::string> made;
  if (auto it = made.find({n, kind}); it != made.end()) return it->second;
  const std::string path = Dir() + "/v3_" + std::to_string(n) + InfoOf(kind).extension;
  {
    TmDbfTable t;
    t.AddFields(Version3Columns(kind));
    t.TableName = path;
    t.Vers = 3;
    t.CreateTable();
    t.Open();
    t.SetConverting(true);
    auto text = [&t](const char* f, const std::string& v) {
      if (TField* x = t.FindField(f)) x->SetAsString(v);
    };
    auto value = [&t](const char* f, long long v) {
      if (TField* x = t.FindField(f)) x->SetValue(FieldValue(v));
    };
    const char* surnames[] = {"Иванова", "Петрова", "Сидорова", "Кузнецова", "Смирнова", "Попова", "Волкова"};
    for (int i = 0; i < n; ++i) {
      t.Append();
      text("SCERTIF", i % 2 ? "В" : "Б");
      value("NCERTIF", 1000000 + i);
      value("DCERTIF", EncodeDate(2007, 3, 1) + i % 300);
      text("LNAME", surnames[i % 7]);
      text("FNAME", "Анна");
      text("MNAME", "Петровна");
      value("BDATE", EncodeDate(1980, 6, 15));
      text("ADDRESS", "г. Тверь, ул. Советская, д. " + std::to_string(i % 200));
      text("NDOC", std::to_string(100000 + i));
      text("ODOC", "ОВД Центрального района");
      value("NLEAF", i % 3 ? 0 : 123456);
      value("DREG", EncodeDate(2006, 12, 1));
      value("CHK", 1);
      value("QTW2", 30);
      value("CQNT", 1 + i % 2);
      text("LNAME1", surnames[i % 7]);
      text("FNAME1", "Иван");
      value("BDATE1", EncodeDate(2007, 6, 1) + i % 300);
      value("DATEBOBS1", EncodeDate(2007, 7, 1));
      text("PRIM", "примечание");
      t.Post();
    }
    t.SetConverting(false);
    t.Close();
  }
  return made[{n, kind}] = path;
}

// A fresh copy of the old register, named as a clerk's would be.
std::string Scratch(int n, RegisterKind kind = RegisterKind::Coupon31) {
  const std::string path = Dir() + "/jan" + InfoOf(kind).extension;
  std::filesystem::copy_file(Version3Register(n, kind), path,
                             std::filesystem::copy_options::overwrite_existing);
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
    if (e->type() == QEvent::Paint &&
        static_cast<QLabel*>(o)->text().startsWith(QStringLiteral("Обработано")))
      ++counted;
    return false;
  }
};

template <class Frame>
void ConvertInFrame(benchmark::State& state, RegisterKind kind) {
  const int n = static_cast<int>(state.range(0));
  Frame f;
  if (!f.Table().FindField("SCERTIF")) {
    state.SkipWithError("the frame has no columns yet");
    return;
  }
  f.resize(1100, 700);
  f.show();
  QApplication::processEvents();
  PaintCounter paints;
  f.SBPanel1->installEventFilter(&paints);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = Scratch(n, kind);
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
void ConvertInFrame1(benchmark::State& state) { ConvertInFrame<TFrmT1>(state, RegisterKind::Coupon1); }
void ConvertInFrame31(benchmark::State& state) { ConvertInFrame<TFrmT3>(state, RegisterKind::Coupon31); }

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

// Pictures of a coupon 1 frame part-way through converting 100,000 coupons
// (the counter) and after it (PNG name with "-done").
int Screenshot(const std::string& png) {
  TFrmT1 f;
  f.resize(1000, 560);
  f.show();
  QApplication::processEvents();
  const std::string path = Scratch(100000, RegisterKind::Coupon1);
  QTimer::singleShot(800, &f, [&f, png] { f.grab().save(QString::fromStdString(png)); });
  f.OpenRegister(path);
  QApplication::processEvents();
  QString done = QString::fromStdString(png);
  done.insert(done.lastIndexOf('.'), "-done");
  f.grab().save(done);
  return 0;
}

}  // namespace

#define SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(Md5sum) SIZES;
BENCHMARK(CopyFile) SIZES;
BENCHMARK(ConvertTable) SIZES;
BENCHMARK(ConvertInFrame1) SIZES;
BENCHMARK(ConvertInFrame31) SIZES;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetMessageBackend(std::make_shared<ScriptedMessages>(true));
  clock::SetFixed(EncodeDate(2008, 1, 15));
  if (argc == 4 && std::string(argv[1]) == "--write-register")
    return WriteRegister(std::atoi(argv[2]), argv[3]);
  if (argc == 3 && std::string(argv[1]) == "--convert-once") return ConvertOnce(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--screenshot") return Screenshot(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
