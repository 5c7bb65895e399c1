// The register table on generated coupon 3 registers of 1,000 / 10,000 /
// 100,000 coupons (records of 1,597 bytes), beside md5sum of the same file
// and beside PlainDecode, a loop without the table that decodes every column
// of every record from one buffer: the floor for the full scans.
//
//   bench_dbftable --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//   bench_dbftable --peak-rss     # peak memory of opening and scanning 100,000 coupons
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/dates.h"
#include "core/text.h"
#include "plain_decode.h"
#include "registers/coupon_common.h"
#include "storage/dbfformat.h"
#include "storage/mtdbf.h"
#include "support/scratch.h"

using namespace tilorm;

namespace {

// A scratch directory for the whole run, removed at exit.
const std::string& Dir() {
  static const test::TempDir dir;
  return dir.Path();
}

// The coupon 3 columns: the 23 common ones, CQNT, and six children.
void DeclareCoupon3(TmDbfTable& t) {
  auto text = [&](const char* n, int size) { t.Add<TStringField>(n, size); };
  auto num = [&](const char* n, const char* origin) { t.Add<TIntegerField>(n)->Origin = origin; };
  auto date = [&](const std::string& n) { t.Add<TDateField>(n); };
  text("SCERTIF", 1);
  num("NCERTIF", "7.0");
  date("DCERTIF");
  text("SNILS", 14);
  text("LNAME", 40);
  text("FNAME", 40);
  text("MNAME", 40);
  date("BDATE");
  text("ADDRESS", 128);
  num("TDOC", "2.0");
  text("NDOC", 10);
  text("SDOC", 10);
  date("DDOC");
  text("ODOC", 80);
  text("SPOLICY", 14);
  text("NPOLICY", 20);
  text("SLEAF", 2);
  text("NLEAF", 12);
  date("DLEAF");
  date("DREG");
  text("NCARD", 10);
  date("DCARD");
  num("CHK", "1.0");
  num("CQNT", "1.0");
  for (const char* stem : {"LNAME", "FNAME", "MNAME"})
    for (int i = 1; i <= 6; ++i) t.Add<TStringField>(stem + std::to_string(i), 40);
  for (int i = 1; i <= 6; ++i) t.Add<TStringField>("SPOLICY" + std::to_string(i), 14);
  for (int i = 1; i <= 6; ++i) t.Add<TStringField>("NPOLICY" + std::to_string(i), 20);
  for (const char* stem : {"DATEBOBS", "DATEEOBS", "BDATE", "DATEPOBS"})
    for (int i = 1; i <= 6; ++i) date(stem + std::to_string(i));
  // The frame's calculated fields, computed from cached field pointers.
  for (auto [n, size] : {std::pair{"cCERTIF", 10}, std::pair{"FIO", 120}})
    t.Add<TStringField>(n, size)->FieldKind = TFieldKind::fkCalculated;
  t.Add<TCurrencyField>("SUM")->FieldKind = TFieldKind::fkCalculated;
  TField *s = &t.FieldByName("SCERTIF"), *n = &t.FieldByName("NCERTIF"), *l = &t.FieldByName("LNAME"),
         *f = &t.FieldByName("FNAME"), *m = &t.FieldByName("MNAME"), *chk = &t.FieldByName("CHK"),
         *cq = &t.FieldByName("CQNT"), *key = &t.FieldByName("cCERTIF"), *fio = &t.FieldByName("FIO"),
         *sum = &t.FieldByName("SUM");
  t.OnCalcFields = [=](TDataSet&) {
    key->SetAsString(CertificateKey(s->AsString(), n->AsInteger()));
    fio->SetAsString(CutChars(l->AsString() + " " + f->AsString() + " " + m->AsString(), 120));
    sum->SetAsFloat(chk->AsInteger() * cq->AsInteger() * 1000.0);
  };
}

std::unique_ptr<TmDbfTable> Table(const std::string& path, bool exclusive = false) {
  auto t = std::make_unique<TmDbfTable>();
  t->Name = "dbMain";
  t->TableName = path;
  t->Vers = 4;
  t->SetExclusive(exclusive);
  DeclareCoupon3(*t);
  return t;
}

const char* kSurnames[] = {"Иванова",  "Петрова",  "Сидорова", "Кузнецова", "Смирнова", "Попова",
                           "Соколова", "Лебедева", "Козлова",  "Новикова",  "Морозова", "Волкова"};
const char* kNames[] = {"Анна", "Мария", "Елена", "Ольга", "Татьяна", "Наталья", "Ирина"};

void FillCoupon(TmDbfTable& t, int i) {
  unsigned r = static_cast<unsigned>(i) * 2654435761u;
  t.FieldByName("SCERTIF").SetAsString(i % 3 == 0 ? "А" : i % 3 == 1 ? "Б" : "В");
  t.FieldByName("NCERTIF").SetAsInteger(1000000 + i);
  t.FieldByName("DCERTIF").SetAsInteger(EncodeDate(2007, 1, 1) + static_cast<int>(r % 700));
  t.FieldByName("SNILS").SetAsString("112-233-445 95");
  t.FieldByName("LNAME").SetAsString(kSurnames[r % 12]);
  t.FieldByName("FNAME").SetAsString(kNames[(r >> 8) % 7]);
  t.FieldByName("MNAME").SetAsString("Ивановна");
  t.FieldByName("BDATE").SetAsInteger(EncodeDate(1975, 1, 1) + static_cast<int>((r >> 4) % 7000));
  t.FieldByName("ADDRESS").SetAsString("г. Новгород, ул. Садовая, д. " + std::to_string(i % 200) + ", кв. 7");
  t.FieldByName("TDOC").SetAsInteger(14);
  t.FieldByName("NDOC").SetAsString(std::to_string(100000 + i % 899999));
  t.FieldByName("SDOC").SetAsString("45 06");
  t.FieldByName("DDOC").SetAsInteger(EncodeDate(2004, 5, 5));
  t.FieldByName("ODOC").SetAsString("ОВД района Северный");
  t.FieldByName("CHK").SetAsInteger(1);
  t.FieldByName("CQNT").SetAsInteger(1 + static_cast<int>(r % 2));
  t.FieldByName("LNAME1").SetAsString(kSurnames[r % 12]);
  t.FieldByName("FNAME1").SetAsString("Иван");
  t.FieldByName("BDATE1").SetAsInteger(EncodeDate(2007, 6, 1) + static_cast<int>(r % 300));
  t.FieldByName("DATEBOBS1").SetAsInteger(EncodeDate(2007, 7, 1));
}

// The register of n coupons, made once.
const std::string& Register(int n) {
  static std::map<int, std::string> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  clock::SetFixed(EncodeDate(2008, 1, 15));
  const std::string path = Dir() + "/reg" + std::to_string(n) + ".031";
  auto t = Table(path, true);
  t->CreateTable();
  t->Open();
  t->SetConverting(true);
  for (int i = 0; i < n; ++i) {
    t->Append();
    FillCoupon(*t, i);
    t->Post();
  }
  t->SetConverting(false);
  t->Close();
  // Written out before anything is timed: the write-back of 160 MB would
  // otherwise run beside the first benchmarks.
  ::sync();
  return made[n] = path;
}

// A fresh copy of the register for benchmarks that write.
std::string Scratch(int n) {
  const std::string path = Dir() + "/scratch.031";
  std::filesystem::copy_file(Register(n), path, std::filesystem::copy_options::overwrite_existing);
  return path;
}

double ChildCpuMs() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

// The CPU column counts this process only: md5sum's own CPU time per run
// is the counter child_cpu_ms.
void Md5sum(benchmark::State& state) {
  const std::string cmd = "md5sum " + Register(static_cast<int>(state.range(0))) + " > /dev/null";
  const double before = ChildCpuMs();
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("md5sum failed");
  state.counters["child_cpu_ms"] =
      benchmark::Counter(ChildCpuMs() - before, benchmark::Counter::kAvgIterations);
}

// What the frames do: the cCERTIF view is registered with the table before
// its open, which builds it in the same pass over the file as the main view.
void OpenWithKeyView(benchmark::State& state) {
  const std::string& path = Register(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto t = Table(path);
    t->AddIndex("cCERTIF");
    t->Open();
    benchmark::DoNotOptimize(t->RecordCount());
  }
}

// A view asked for only in AfterOpen: built in a second pass.
void OpenThenAddKeyView(benchmark::State& state) {
  const std::string& path = Register(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto t = Table(path);
    t->AfterOpen = [](TDataSet& d) { static_cast<TmDbfTable&>(d).AddIndex("cCERTIF"); };
    t->Open();
    benchmark::DoNotOptimize(t->RecordCount());
  }
}

// A reopen: the key view is already registered and built in the same pass.
void ReopenWithKeyView(benchmark::State& state) {
  auto t = Table(Register(static_cast<int>(state.range(0))));
  t->AddIndex("cCERTIF");
  for (auto _ : state) {
    t->Open();
    benchmark::DoNotOptimize(t->RecordCount());
    t->Close();
  }
}

void ScanAllFields(benchmark::State& state) {
  auto t = Table(Register(static_cast<int>(state.range(0))));
  t->Open();
  std::size_t bytes = 0;
  for (auto _ : state) {
    t->DisableControls();
    for (t->First(); !t->Eof(); t->Next())
      for (TField* f : t->Fields()) bytes += f->AsString().size();
    t->EnableControls();
  }
  benchmark::DoNotOptimize(bytes);
}

// The same scan by values: what the rules read (text, numbers, day numbers).
void ScanAllValues(benchmark::State& state) {
  auto t = Table(Register(static_cast<int>(state.range(0))));
  t->Open();
  std::size_t bytes = 0;
  long long sum = 0;
  for (auto _ : state) {
    t->DisableControls();
    for (t->First(); !t->Eof(); t->Next())
      for (TField* f : t->Fields()) {
        const FieldValue v = f->Value();
        if (v.IsText())
          bytes += v.Text().size();
        else if (v.IsInt())
          sum += v.Int();
        else if (v.IsFloat())
          sum += static_cast<long long>(v.Float());
      }
    t->EnableControls();
  }
  benchmark::DoNotOptimize(bytes);
  benchmark::DoNotOptimize(sum);
}

// Without the table: bench/plain_decode.h, the floor of the scans.
void PlainDecode(benchmark::State& state) {
  bench::RunPlainDecode(state, Register(static_cast<int>(state.range(0))));
}

void SortBy(benchmark::State& state, const char* field) {
  auto t = Table(Register(static_cast<int>(state.range(0))));
  t->Open();
  TField* f = &t->FieldByName(field);
  bool desc = false;
  for (auto _ : state) {
    t->SortByField(f, desc);  // each call reorders: the direction alternates
    desc = !desc;
  }
}
void SortByText(benchmark::State& state) { SortBy(state, "LNAME"); }
void SortByDate(benchmark::State& state) { SortBy(state, "BDATE"); }

void FindKey(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto t = Table(Register(n));
  t->Open();
  t->FindKey("cCERTIF", "А 1000000", 0);  // orders the main view once
  int i = 0;
  for (auto _ : state) {
    const int k = (i++ * 7919) % n;
    const char* series = k % 3 == 0 ? "А" : k % 3 == 1 ? "Б" : "В";
    if (!t->FindKey("cCERTIF", std::string(series) + " " + std::to_string(1000000 + k), 0))
      state.SkipWithError("key not found");
  }
}

void PostMovingOneEntry(benchmark::State& state) {
  auto t = Table(Scratch(static_cast<int>(state.range(0))));
  t->Open();
  t->AddIndex("cCERTIF");
  t->SortByField(&t->FieldByName("LNAME"), false);
  t->SetRecNo(t->RecordCount() / 2);
  bool flip = false;
  for (auto _ : state) {
    t->Edit();
    t->FieldByName("LNAME").SetAsString(flip ? "Абрамова" : "Яковлева");
    t->Post();
    flip = !flip;
  }
}

void AppendShared(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto t = Table(Scratch(n));
  t->Open();
  t->AddIndex("cCERTIF");
  int i = n;
  for (auto _ : state) {
    t->Append();
    FillCoupon(*t, i++);
    t->Post();
  }
}

void BulkAppendConverting(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto t = Table(Scratch(n));
    t->Open();
    t->AddIndex("cCERTIF");
    state.ResumeTiming();
    t->DisableControls();
    t->SetConverting(true);
    for (int i = 0; i < 10000; ++i) {
      t->Append();
      FillCoupon(*t, n + i);
      t->Post();
    }
    t->SetConverting(false);
    t->EnableControls();
  }
}

#define SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(Md5sum) SIZES;
BENCHMARK(OpenWithKeyView) SIZES;
BENCHMARK(OpenThenAddKeyView) SIZES;
BENCHMARK(ReopenWithKeyView) SIZES;
BENCHMARK(ScanAllFields) SIZES;
BENCHMARK(ScanAllValues) SIZES;
BENCHMARK(PlainDecode) SIZES;
BENCHMARK(SortByText) SIZES;
BENCHMARK(SortByDate) SIZES;
BENCHMARK(FindKey)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PostMovingOneEntry)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(AppendShared) SIZES->Iterations(20);
BENCHMARK(BulkAppendConverting) SIZES->Iterations(3);

// Peak memory of a fresh process that opens the 100,000-coupon register
// with its key view and reads every field of every record.
int PeakRssChild(const std::string& path) {
  auto t = Table(path);
  t->AddIndex("cCERTIF");
  t->Open();
  std::size_t bytes = 0;
  t->DisableControls();
  for (t->First(); !t->Eof(); t->Next())
    for (TField* f : t->Fields()) bytes += f->AsString().size();
  t->EnableControls();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("peak RSS after open and full scan of %d coupons: %.1f MiB (%zu text bytes read)\n",
              t->RecordCount(), ru.ru_maxrss / 1024.0, bytes);
  return 0;
}

int PeakRss(const char* self) {
  const std::string path = Register(100000);
  const std::string cmd = std::string(self) + " --peak-rss-child " + path;
  return std::system(cmd.c_str()) == 0 ? 0 : 1;
}

// Writes the generated register of n coupons to a path, for timing other
// tools on the same bytes by hand.
int WriteRegister(int n, const std::string& to) {
  std::filesystem::copy_file(Register(n), to, std::filesystem::copy_options::overwrite_existing);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write-register")
    return WriteRegister(std::atoi(argv[2]), argv[3]);
  if (argc == 3 && std::string(argv[1]) == "--peak-rss-child") return PeakRssChild(argv[2]);
  if (argc == 2 && std::string(argv[1]) == "--peak-rss") return PeakRss(argv[0]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
