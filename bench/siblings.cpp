// What a save pays for the question about a coupon paid twice, in a folder
// of 24 other registers of 1,000 coupons each: the first look (every
// sibling read), a later look (nothing changed: a listing and a stat per
// register), and a save with and without the look.
//
//   bench_siblings --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <string>

#include "core/clock.h"
#include "core/dates.h"
#include "registers/sibling_registers.h"
#include "support/registers.h"
#include "support/scratch.h"

using namespace tilorm;

namespace {

constexpr int kSiblings = 24;
constexpr int kCoupons = 1000;

void Fill(TDataSet& t, int number) {
  test::Recipient(number, "Иванова", [](TDataSet& r) {
    test::DayF(r, "DREG", EncodeDate(2006, 12, 1));
    test::IntF(r, "QTW2", 30);
  })(t);
}

// The folder, made once: nov.001 and 24 months before it.
const std::string& Folder() {
  static const test::TempDir dir;
  static bool made = false;
  if (!made) {
    for (int m = 0; m < kSiblings; ++m)
      test::WriteRegister(dir.File("m" + std::to_string(100 + m) + ".001"), RegisterKind::Coupon1, kCoupons,
                          [m](TDataSet& t, int i) { Fill(t, m * kCoupons + i + 1); });
    test::WriteRegister(dir.File("nov.001"), RegisterKind::Coupon1, kCoupons,
                        [](TDataSet& t, int i) { Fill(t, 900000 + i); });
    made = true;
  }
  return dir.Path();
}

void BM_FirstLook(benchmark::State& state) {
  const std::string self = Folder() + "/nov.001";
  for (auto _ : state) {
    SiblingRegisters s;
    s.SetRegister(self);
    s.Refresh();
    benchmark::DoNotOptimize(s.Find("В 0000017").size());
  }
}
BENCHMARK(BM_FirstLook)->Unit(benchmark::kMillisecond);

void BM_LaterLook(benchmark::State& state) {
  const std::string self = Folder() + "/nov.001";
  SiblingRegisters s;
  s.SetRegister(self);
  s.Refresh();
  for (auto _ : state) {
    s.Refresh();
    benchmark::DoNotOptimize(s.Find("В 0000017").size());
  }
  if (s.FilesRead() != kSiblings) state.SkipWithError("a sibling was read again");
}
BENCHMARK(BM_LaterLook)->Unit(benchmark::kMillisecond);

// A save of one coupon of nov.001, with the look (range 1) or without (0).
void BM_Save(benchmark::State& state) {
  clock::SetFixed(EncodeDate(2007, 3, 12) + 0.5);
  test::OpenRegister r(Folder() + "/nov.001", RegisterKind::Coupon1);
  test::RecordedFindings report;
  SiblingRegisters s;
  r.coupons.SetReport(&report);
  if (state.range(0)) r.coupons.SetSiblings(&s);
  r.table.First();
  int n = 0;
  // The first save reads the siblings; it is not what is measured.
  r.table.Edit();
  r.table.Post();
  for (auto _ : state) {
    r.table.Edit();
    test::SetF(r.table, "NDOC", std::to_string(100000 + (++n % 1000)));
    r.table.Post();
  }
  clock::Reset();
}
BENCHMARK(BM_Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
