// What a clerk waits for in a coupon 1 register of 1,000 / 10,000 / 100,000
// coupons: opening it until the first rows are painted, Ctrl+End from the
// first row to the last until painted, one title-click sort, saving one
// edited coupon (all checks included).
//
//   QT_QPA_PLATFORM=offscreen bench_frame1 --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <filesystem>
#include <memory>

#include "core/clock.h"
#include "core/dates.h"
#include "core/messages.h"
#include "registers/layouts.h"
#include "registers/ufrmt1.h"
#include "support/registers.h"
#include "support/scratch.h"
#include "widgets/dbgrid.h"

namespace tilorm {
namespace {

// A scratch directory for the whole run, removed at exit.
const std::string& Dir() {
  // Created on the first call and destroyed at program exit, so every benchmark and size shares
  // the same registers.
  static const test::TempDir dir;
  return dir.Path();
}

// Register of n coupon 1 records named "<n>.001", written only when missing, so each size is
// generated once per run.
std::string RegisterOf(int n) {
  const std::string path = Dir() + "/" + std::to_string(n) + ".001";
  if (std::filesystem::exists(path)) return path;
  // The callback gets a 0-based index; i is 1-based. Odd i get series "В", even "Б". NCERTIF is (i
  // × 7919) mod 9000000 + 1, e.g. i = 1 gives 7920.
  test::WriteRegister(path, RegisterKind::Coupon1, n, [](TDataSet& t, int from0) {
    const char* surnames[] = {"Иванова", "Петрова", "Сидорова", "Кузнецова", "Смирнова", "Попова", "Волкова"};
    const int i = from0 + 1;
    t.FieldByName("SCERTIF").SetAsString(i % 2 ? "В" : "Б");
    t.FieldByName("NCERTIF").SetAsInteger((i * 7919) % 9000000 + 1);
    t.FieldByName("DCERTIF").SetValue(FieldValue(EncodeDate(2007, 3, 1)));
    t.FieldByName("DREG").SetValue(FieldValue(EncodeDate(2006, 12, 1)));
    t.FieldByName("LNAME").SetAsString(surnames[i % 7]);
    t.FieldByName("FNAME").SetAsString("Анна");
    t.FieldByName("MNAME").SetAsString("Петровна");
    t.FieldByName("BDATE").SetValue(FieldValue(EncodeDate(1980, 6, 15)));
    t.FieldByName("ADDRESS").SetAsString("г. Тверь, ул. Советская, д. " + std::to_string(i % 200));
    t.FieldByName("TDOC").SetAsInteger(14);
    t.FieldByName("SDOC").SetAsString("2801");
    t.FieldByName("NDOC").SetAsString(std::to_string(100000 + i));
    t.FieldByName("DDOC").SetValue(FieldValue(EncodeDate(2000, 6, 20)));
    t.FieldByName("ODOC").SetAsString("ОВД Центрального района");
    t.FieldByName("CHK").SetAsInteger(1);
    t.FieldByName("QTW2").SetAsInteger(30);
  });
  // Written out before anything is timed (see bench_dbftable).
  ::sync();
  return path;
}

// repaint() paints the viewport synchronously and processEvents delivers what is queued, so the
// timed span ends only after drawing.
void Painted(TFrmT1& f) {
  f.grdMain->viewport()->repaint();
  QApplication::processEvents();
}

void BM_OpenUntilPainted(benchmark::State& state) {
  const std::string path = RegisterOf(static_cast<int>(state.range(0)));
  // A new form is built, shown and opened in each iteration. Closing is paused, but the form is
  // destroyed at the end of the loop body, after ResumeTiming, so destruction is counted.
  for (auto _ : state) {
    TFrmT1 f;
    f.resize(1100, 700);
    f.show();
    f.OpenRegister(path);
    Painted(f);
    state.PauseTiming();
    f.CloseRegister();
    state.ResumeTiming();
  }
}

void PressKey(QWidget* w, int key, Qt::KeyboardModifiers mods) {
  // sendEvent delivers each event synchronously, so the key's handling is finished when PressKey
  // returns.
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods);
  QApplication::sendEvent(w, &release);
}

void BM_CtrlEndToLastRow(benchmark::State& state) {
  const std::string path = RegisterOf(static_cast<int>(state.range(0)));
  TFrmT1 f;
  f.resize(1100, 700);
  f.show();
  f.OpenRegister(path);
  f.grdMain->setFocus();
  Painted(f);
  // Only Ctrl+End and its painting are timed. The checks and the return with Ctrl+Home are paused,
  // so every iteration starts from row 1. RecNo is 1-based and reaches RecordCount on the last
  // row.
  for (auto _ : state) {
    PressKey(f.grdMain, Qt::Key_End, Qt::ControlModifier);
    Painted(f);
    state.PauseTiming();
    if (f.dbMain.RecNo() != f.dbMain.RecordCount())
      state.SkipWithError("Ctrl+End did not reach the last row");
    PressKey(f.grdMain, Qt::Key_Home, Qt::ControlModifier);
    Painted(f);
    if (f.dbMain.RecNo() != 1) state.SkipWithError("Ctrl+Home did not reach the first row");
    state.ResumeTiming();
  }
}

void BM_TitleClickSort(benchmark::State& state) {
  const std::string path = RegisterOf(static_cast<int>(state.range(0)));
  TFrmT1 f;
  f.resize(1100, 700);
  f.show();
  f.OpenRegister(path);
  const int fio = f.grdMain->ColumnOfField("FIO");
  // The same title is clicked in every iteration, each click followed by painting.
  for (auto _ : state) {
    f.grdMain->TitleClick(fio);
    Painted(f);
  }
}

void BM_PostEditedCoupon(benchmark::State& state) {
  const std::string path = RegisterOf(static_cast<int>(state.range(0)));
  TFrmT1 f;
  f.resize(1100, 700);
  f.show();
  f.OpenRegister(path);
  // Positioned on the middle record, e.g. record 5000 of 10,000.
  f.dbMain.SetRecNo(f.dbMain.RecordCount() / 2);
  int i = 0;
  for (auto _ : state) {
    f.dbMain.Edit();
    // ++i gives a new policy number in each iteration (1, 2, 3, …), so every post saves a changed
    // value.
    f.dbMain.FieldByName("NPOLICY").SetAsString(std::to_string(++i));
    // Saving goes through the form's PostIfEditing, so its checks are part of the timed span, as
    // is the painting after it.
    f.PostIfEditing();
    Painted(f);
  }
  // After the loop the form must no longer be editing; otherwise the last post did not complete.
  if (f.IsEditing()) state.SkipWithError("the coupon was not saved");
}

BENCHMARK(BM_OpenUntilPainted)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CtrlEndToLastRow)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleClickSort)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostEditedCoupon)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tilorm

int main(int argc, char** argv) {
  // The platform is set before QApplication is constructed, since Qt reads it then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // A fixed clock at midday of one day keeps date-dependent behaviour the same in every run.
  tilorm::clock::SetFixed(tilorm::EncodeDate(2007, 3, 12) + 0.5);
  tilorm::SetMessageBackend(std::make_shared<tilorm::ScriptedMessages>(true));
  // benchmark::Initialize runs after QApplication has taken the arguments it handles.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
