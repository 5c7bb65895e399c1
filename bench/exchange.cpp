// Export and import of 100,000-coupon registers of coupon 1 and coupon 3,
// beside `md5sum` of the written document and `xmllint --stream --noout` of
// it, in the same run. Run by hand:
//   bench_exchange --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
// The generated registers are kept in $TILORM_BENCH_DIR (default /tmp).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "core/clock.h"
#include "core/dates.h"
#include "core/settings.h"
#include "exchange/UImp.h"
#include "registers/export_content.h"
#include "registers/kinds.h"
#include "registers/layouts.h"
#include "storage/mtdbf.h"

using namespace tilorm;

namespace {

constexpr int kCoupons = 100000;

std::string Dir() {
  const char* p = std::getenv("TILORM_BENCH_DIR");
  return p ? p : "/tmp";
}

class Requisites : public TSettingsStore {
 public:
  Requisites() {
    values_["NAME"] = "ГБУЗ Городская клиническая больница № 7";
    values_["FNAME"] = "Отделение фонда";
    values_["INN"] = "7701234567";
    values_["ADRES"] = "г. Москва, ул. Садовая, д. 1";
  }
  std::string GetSetting(std::string_view key) const override {
    auto it = values_.find(std::string(key));
    return it == values_.end() ? std::string() : it->second;
  }
  void SetSetting(std::string_view key, std::string_view value) override {
    values_[std::string(key)] = std::string(value);
  }
  void SaveSettings() const override {}

 private:
  std::map<std::string, std::string> values_;
};

void OpenRegister(TmDbfTable& t, RegisterKind kind, const std::string& path) {
  t.TableName = path;
  t.Vers = kRegisterVersion;
  t.AddFields(StoredFields(kind));
  t.SetExclusive(false);
}

void Fill(TmDbfTable& t, RegisterKind kind) {
  const char* lname[] = {"Иванова", "Петрова", "Смирнова", "Кузнецова"};
  const char* fname[] = {"Мария", "Анна", "Елена", "Ольга", "Татьяна"};
  const int base = EncodeDate(2008, 1, 1);
  t.SetConverting(true);
  for (int i = 0; i < kCoupons; ++i) {
    t.Append();
    t.FieldByName("SCERTIF").SetAsString("В");
    t.FieldByName("NCERTIF").SetAsInteger(1000000 + i);
    t.FieldByName("DCERTIF").SetAsInteger(base + i % 300);
    t.FieldByName("SNILS").SetAsString("112-233-445 95");
    t.FieldByName("LNAME").SetAsString(lname[i % 4]);
    t.FieldByName("FNAME").SetAsString(fname[i % 5]);
    t.FieldByName("MNAME").SetAsString("Петровна");
    t.FieldByName("BDATE").SetAsInteger(base - 9000 - i % 3000);
    t.FieldByName("ADDRESS").SetAsString("г. Москва, ул. Ленина, д. " + std::to_string(1 + i % 150));
    t.FieldByName("TDOC").SetAsInteger(14);
    t.FieldByName("NDOC").SetAsString(std::to_string(100000 + i));
    t.FieldByName("SDOC").SetAsString("45 07");
    t.FieldByName("DDOC").SetAsInteger(base - 2000);
    t.FieldByName("ODOC").SetAsString("ОВД района Хамовники г. Москвы");
    t.FieldByName("NPOLICY").SetAsString(std::to_string(7700000000LL + i));
    t.FieldByName("DREG").SetAsInteger(base + i % 200);
    t.FieldByName("NCARD").SetAsString(std::to_string(i % 5000));
    t.FieldByName("CHK").SetAsInteger(i % 7 ? 1 : 0);
    if (kind == RegisterKind::Coupon1) {
      t.FieldByName("QTW2").SetAsInteger(12 + i % 20);
      t.FieldByName("MULP").SetAsInteger(0);
      t.FieldByName("PREM").SetAsInteger(0);
    } else {
      t.FieldByName("CQNT").SetAsInteger(2);
      for (int c = 1; c <= 2; ++c) {
        t.FieldByName(ChildField("LNAME", c)).SetAsString(lname[(i + c) % 4]);
        t.FieldByName(ChildField("FNAME", c)).SetAsString(fname[(i + c) % 5]);
        t.FieldByName(ChildField("NPOLICY", c)).SetAsString(std::to_string(5500000000LL + i));
        t.FieldByName(ChildField("BDATE", c)).SetAsInteger(base - 100);
        t.FieldByName(ChildField("DATEBOBS", c)).SetAsInteger(base);
        t.FieldByName(ChildField("DATEEOBS", c)).SetAsInteger(base + 90);
      }
    }
    t.Post();
  }
  t.SetConverting(false);
}

RegisterKind KindOf(const benchmark::State& state) {
  return state.range(0) == 1 ? RegisterKind::Coupon1 : RegisterKind::Coupon31;
}

std::string RegisterPath(RegisterKind kind) {
  return Dir() + "/tilorm_bench_exchange_100k" + InfoOf(kind).extension;
}
std::string DocumentPath(RegisterKind kind) { return RegisterPath(kind) + ".xml"; }

// The register of the kind, generated once and kept.
const std::string& Register(RegisterKind kind) {
  static std::map<RegisterKind, std::string> made;
  auto it = made.find(kind);
  if (it != made.end()) return it->second;
  const std::string path = RegisterPath(kind);
  struct stat st;
  const long want = kind == RegisterKind::Coupon1 ? 865L + 484L * kCoupons : 2529L + 1597L * kCoupons;
  if (stat(path.c_str(), &st) != 0 || st.st_size < want) {
    TmDbfTable t;
    OpenRegister(t, kind, path);
    t.CreateTable();
    t.Open();
    Fill(t, kind);
    t.Close();
  }
  return made[kind] = path;
}

long MaxRssKb() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// Seconds of processor time (user and system) of this process or of its
// finished children.
double CpuSeconds(int who) {
  struct rusage ru;
  getrusage(who, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool HaveXmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

std::string XmllintCommand(const std::string& doc) { return "xmllint --stream --noout '" + doc + "'"; }

double FileMb(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0;
}

void BM_Export(benchmark::State& state) {
  const RegisterKind kind = KindOf(state);
  const std::string& reg = Register(kind);
  clock::SetFixed(EncodeDate(2008, 3, 15));
  Requisites settings;
  TmDbfTable t;
  OpenRegister(t, kind, reg);
  t.Open();
  const long rss = MaxRssKb();
  for (auto _ : state) WriteSubmission(t, kind, &settings, DocumentPath(kind));
  state.counters["doc_MB"] = FileMb(DocumentPath(kind));
  state.counters["rss_growth_KB"] = static_cast<double>(MaxRssKb() - rss);
}

void BM_Md5sumOfDocument(benchmark::State& state) {
  const std::string cmd = "md5sum '" + DocumentPath(KindOf(state)) + "' >/dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("md5sum failed (run the export first)");
}

// Arguments: kind, and 1 when the register is held alone as a new register
// built from a document is (0: shared, as when adding to an open register).
// Every import is followed, outside the timing, by `xmllint --stream` of the
// same document: x_xmllint is the import's wall time over xmllint's, and
// x_xmllint_cpu the same for processor time (user and system), which a busy
// machine disturbs less.
void BM_Import(benchmark::State& state) {
  const RegisterKind kind = KindOf(state);
  const bool alone = state.range(1) == 1;
  const std::string doc = DocumentPath(kind);
  const std::string target = Dir() + "/tilorm_bench_import" + InfoOf(kind).extension;
  const bool lint = HaveXmllint();
  double impWall = 0, impCpu = 0, lintWall = 0, lintCpu = 0;
  long rss = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TmDbfTable t;
    OpenRegister(t, kind, target);
    t.CreateTable();
    t.SetExclusive(alone);
    t.Open();
    Requisites settings;
    if (!rss) rss = MaxRssKb();
    const double wall0 = Now(), cpu0 = CpuSeconds(RUSAGE_SELF);
    state.ResumeTiming();
    TImpXml imp(doc);
    imp.Load(t, &settings);
    state.PauseTiming();
    impWall += Now() - wall0;
    impCpu += CpuSeconds(RUSAGE_SELF) - cpu0;
    if (t.RecordCount() != kCoupons) state.SkipWithError("coupons lost");
    if (lint) {
      const double lw0 = Now(), lc0 = CpuSeconds(RUSAGE_CHILDREN);
      if (std::system(XmllintCommand(doc).c_str()) != 0) state.SkipWithError("xmllint failed");
      lintWall += Now() - lw0;
      lintCpu += CpuSeconds(RUSAGE_CHILDREN) - lc0;
    }
    state.ResumeTiming();
  }
  state.counters["doc_MB"] = FileMb(doc);
  state.counters["rss_growth_KB"] = static_cast<double>(MaxRssKb() - rss);
  if (lintWall > 0) state.counters["x_xmllint"] = impWall / lintWall;
  if (lintCpu > 0) state.counters["x_xmllint_cpu"] = impCpu / lintCpu;
  std::remove(target.c_str());
}

void BM_XmllintStreamOfDocument(benchmark::State& state) {
  if (!HaveXmllint()) {
    state.SkipWithError("xmllint not installed (libxml2-utils)");
    return;
  }
  const std::string cmd = XmllintCommand(DocumentPath(KindOf(state)));
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("xmllint failed");
}

// Arguments: 1 coupon 1, 3 coupon 3-1. Each export is followed by the tools
// on the document it wrote.
BENCHMARK(BM_Export)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Md5sumOfDocument)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Import)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_XmllintStreamOfDocument)
    ->Arg(1)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
