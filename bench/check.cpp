// The check of a whole register (tilorm-cli check) on generated coupon 3-1
// registers of 1,000 / 10,000 / 100,000 coupons with one or two children,
// beside the digest of the same file as the yardstick.
//
//   bench_check --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "core/clock.h"
#include "core/dates.h"
#include "printing/md5.h"
#include "registers/coupon_table.h"
#include "registers/layouts.h"
#include "registers/register_check.h"
#include "storage/mtdbf.h"
#include "support/registers.h"
#include "support/scratch.h"

using namespace tilorm;

namespace {

// A scratch directory for the whole run, removed at exit.
const std::string& Dir() {
  static const test::TempDir dir;
  return dir.Path();
}

// Every tenth coupon has a short observation period (unpayable), every
// hundredth no surname (an error); the rest pass.
const std::string& Register(int n) {
  static std::map<int, std::string> made;
  if (auto it = made.find(n); it != made.end()) return it->second;
  const std::string path = Dir() + "/reg" + std::to_string(n) + ".031";
  test::WriteRegister(path, RegisterKind::Coupon31, n, [](TDataSet& t, int i) {
    auto set = [&](const std::string& f, const std::string& v) { t.FieldByName(f).SetAsString(v); };
    auto num = [&](const std::string& f, int v) { t.FieldByName(f).SetAsInteger(v); };
    set("SCERTIF", "В");
    num("NCERTIF", 1000000 + i);
    num("DCERTIF", EncodeDate(2008, 3, 1));
    set("LNAME", i % 100 == 7 ? "" : "Иванова");
    set("FNAME", "Анна");
    num("BDATE", EncodeDate(1980, 6, 15));
    num("TDOC", 14);
    set("SDOC", "2801");
    set("NDOC", std::to_string(100000 + i));
    num("DDOC", EncodeDate(2000, 6, 20));
    set("ODOC", "ОВД района Северный");
    num("CHK", 1);
    const int kids = 1 + i % 2;
    num("CQNT", kids);
    for (int k = 1; k <= kids; ++k) {
      set(ChildField("LNAME", k), "Петров");
      set(ChildField("FNAME", k), "Иван");
      num(ChildField("BDATE", k), EncodeDate(2008, 2, 10) + i % 20);
      if (i % 10 == 3) num(ChildField("DATEEOBS", k), EncodeDate(2008, 6, 1));
    }
  });
  return made[n] = path;
}

void BM_CheckRegister(benchmark::State& state) {
  const std::string& path = Register(static_cast<int>(state.range(0)));
  clock::SetFixed(EncodeDate(2009, 3, 16));
  long long lines = 0;
  for (auto _ : state) {
    CheckRegister(path, [&](const CouponCheck& c) { lines += c.chk; });
  }
  benchmark::DoNotOptimize(lines);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CheckRegister)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DigestOfTheSameFile(benchmark::State& state) {
  const std::string& path = Register(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(FileDigest(path));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DigestOfTheSameFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
