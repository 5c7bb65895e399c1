// The check of a whole register (tilorm-cli check) on generated coupon 3-1
// registers of 1,000 / 10,000 / 100,000 coupons with one or two children,
// beside PlainDecode of the same file (bench/plain_decode.h: every column of
// every record decoded without the table) and its digest as the yardsticks;
// the check's processor time over PlainDecode's is the figure to watch (at
// most 3). And the same check as
// the window runs it (on a thread of its own, reporting progress, every key
// also looked up in the other registers of the folder), to compare with
// the lines tilorm-cli prints.
//
//   bench_check --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "core/clock.h"
#include "core/dates.h"
#include "plain_decode.h"
#include "printing/md5.h"
#include "registers/coupon_table.h"
#include "registers/layouts.h"
#include "registers/register_check.h"
#include "registers/sibling_registers.h"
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

// What tilorm-cli check does: one line per coupon.
void BM_CheckAsTheCliPrints(benchmark::State& state) {
  const std::string& path = Register(static_cast<int>(state.range(0)));
  clock::SetFixed(EncodeDate(2009, 3, 16));
  for (auto _ : state) {
    std::ostringstream out;
    std::string line;
    CheckRegister(path, [&](const CouponCheck& c) {
      line = std::to_string(c.recNo) + '\t' + c.key + '\t' + std::to_string(c.outcome) + '\t' +
             std::to_string(c.chk) + '\t' + c.message + '\n';
      out << line;
    });
    benchmark::DoNotOptimize(out.tellp());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CheckAsTheCliPrints)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// What the window does: the listing on a thread of its own, its progress
// read by the waiting thread as the window's timer reads it.
void BM_CheckAsTheWindowLists(benchmark::State& state) {
  const std::string& path = Register(static_cast<int>(state.range(0)));
  clock::SetFixed(EncodeDate(2009, 3, 16));
  SiblingRegisters siblings;
  siblings.SetRegister(path);
  siblings.Refresh();
  for (auto _ : state) {
    std::atomic<int> done{0};
    std::atomic<bool> finished{false};
    CheckListing listing;
    std::thread worker([&] {
      listing = ListRegisterCheck(path, &siblings, [&](int d, int) {
        done = d;
        return true;
      });
      finished = true;
    });
    while (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(40));
    worker.join();
    benchmark::DoNotOptimize(listing.checked);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CheckAsTheWindowLists)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void PlainDecode(benchmark::State& state) {
  bench::RunPlainDecode(state, Register(static_cast<int>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PlainDecode)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DigestOfTheSameFile(benchmark::State& state) {
  const std::string& path = Register(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(FileDigest(path));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DigestOfTheSameFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
