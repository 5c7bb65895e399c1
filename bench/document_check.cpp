// The check of a written submission document (read back and validated
// against the schema) on 100,000 coupons of coupon 1 and coupon 3-1, against
// `xmllint --stream --schema` of the same document with the same schema, run
// in the same iterations. x_xmllint is the check's wall time over xmllint's,
// x_xmllint_cpu the same for processor time (user and system), which a busy
// machine disturbs less. Run by hand:
//   bench_document_check --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
// The generated registers and documents are kept in $TILORM_BENCH_DIR (default /tmp).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include "core/clock.h"
#include "core/dates.h"
#include "exchange/XSchema.h"
#include "registers/export_content.h"
#include "registers/kinds.h"
#include "registers/layouts.h"
#include "storage/mtdbf.h"

using namespace tilorm;

namespace {

// Every generated register holds this many coupons. Document reuses a register already on disk, so
// after changing this number, delete the kept register first, or a file of the old count is still
// checked.
constexpr int kCoupons = 100000;

std::string Dir() {
  const char* p = std::getenv("TILORM_BENCH_DIR");
  return p ? p : "/tmp";
}

// Only prepares the table: path, current version, the stored columns of the kind and shared
// access. It does not open anything, so the caller chooses between CreateTable and Open.
void OpenRegister(TmDbfTable& t, RegisterKind kind, const std::string& path) {
  t.TableName = path;
  t.Vers = kRegisterVersion;
  t.AddFields(StoredFields(kind));
  t.SetExclusive(false);
}

// Appends kCoupons records with converting switched on, and switches it off after the last Post.
// Every seventh coupon (i % 7 == 0) gets CHK 0. Coupon 1 records carry QTW2. Coupon 3-1 records
// carry CQNT 2 and two children.
void Fill(TmDbfTable& t, RegisterKind kind) {
  const char* lname[] = {"Иванова", "Петрова", "Смирнова", "Кузнецова"};
  const int base = EncodeDate(2008, 1, 1);
  t.SetConverting(true);
  for (int i = 0; i < kCoupons; ++i) {
    t.Append();
    t.FieldByName("SCERTIF").SetAsString("В");
    t.FieldByName("NCERTIF").SetAsInteger(1000000 + i);
    t.FieldByName("DCERTIF").SetAsInteger(base + i % 300);
    t.FieldByName("SNILS").SetAsString("112-233-445 95");
    t.FieldByName("LNAME").SetAsString(lname[i % 4]);
    t.FieldByName("FNAME").SetAsString("Анна");
    t.FieldByName("MNAME").SetAsString("Петровна");
    // Birth dates fall from base − 9000 (i = 0) down to base − 11999 (i = 2999), then repeat.
    t.FieldByName("BDATE").SetAsInteger(base - 9000 - i % 3000);
    t.FieldByName("ADDRESS").SetAsString("г. Москва, ул. Ленина, д. " + std::to_string(1 + i % 150));
    t.FieldByName("TDOC").SetAsInteger(14);
    t.FieldByName("NDOC").SetAsString(std::to_string(100000 + i));
    t.FieldByName("SDOC").SetAsString("45 07");
    t.FieldByName("DDOC").SetAsInteger(base - 2000);
    t.FieldByName("ODOC").SetAsString("ОВД района Хамовники г. Москвы");
    t.FieldByName("NPOLICY").SetAsString(std::to_string(7700000000LL + i));
    t.FieldByName("DREG").SetAsInteger(base + i % 200);
    t.FieldByName("CHK").SetAsInteger(i % 7 ? 1 : 0);
    if (kind == RegisterKind::Coupon1) {
      t.FieldByName("QTW2").SetAsInteger(12 + i % 20);
    } else {
      t.FieldByName("CQNT").SetAsInteger(2);
      for (int c = 1; c <= 2; ++c) {
        t.FieldByName(ChildField("LNAME", c)).SetAsString(lname[(i + c) % 4]);
        t.FieldByName(ChildField("FNAME", c)).SetAsString("Иван");
        t.FieldByName(ChildField("BDATE", c)).SetAsInteger(base - 100);
        t.FieldByName(ChildField("DATEBOBS", c)).SetAsInteger(base);
      }
    }
    t.Post();
  }
  t.SetConverting(false);
}

// Any argument other than 1 selects coupon 3-1, which is what the registered Arg(3) relies on.
RegisterKind KindOf(const benchmark::State& state) {
  return state.range(0) == 1 ? RegisterKind::Coupon1 : RegisterKind::Coupon31;
}

// The document of a generated register of the kind, made once per run.
const std::string& Document(RegisterKind kind) {
  // The document is cached per kind for this run only. The register itself stays in Dir() between
  // runs.
  static std::map<RegisterKind, std::string> made;
  auto it = made.find(kind);
  if (it != made.end()) return it->second;
  const std::string reg = Dir() + "/tilorm_bench_check_100k" + InfoOf(kind).extension;
  const std::string doc = reg + ".xml";
  TmDbfTable t;
  OpenRegister(t, kind, reg);
  struct stat st;
  // A missing register is created and filled. An existing one is opened as it is, whatever it
  // holds.
  if (stat(reg.c_str(), &st) != 0) {
    t.CreateTable();
    t.Open();
    Fill(t, kind);
  } else {
    t.Open();
  }
  // The document is written with the clock fixed, so runs on different days produce the same
  // content from the same register.
  clock::SetFixed(EncodeDate(2008, 3, 15));
  WriteSubmission(t, kind, nullptr, doc);
  t.Close();
  return made[kind] = doc;
}

// Pass RUSAGE_SELF for this process or RUSAGE_CHILDREN for waited-for children such as the shell
// and xmllint started by std::system. The seconds and microseconds of user and system time are
// summed separately.
double CpuSeconds(int who) {
  struct rusage ru;
  getrusage(who, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sizes are in decimal megabytes. A file that cannot be stat'ed reports 0.
double FileMb(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0;
}

// Argument: 1 coupon 1, 3 coupon 3-1.
void BM_CheckAgainstXmllint(benchmark::State& state) {
  const std::string& doc = Document(KindOf(state));
  const std::string lint =
      "xmllint --stream --noout --schema '" TILORM_APP_DIR "/submission.xsd' '" + doc + "' 2>/dev/null";
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) {
    state.SkipWithError("xmllint not installed (libxml2-utils)");
    return;
  }
  double wall = 0, cpu = 0, lintWall = 0, lintCpu = 0;
  for (auto _ : state) {
    const double w0 = Now(), c0 = CpuSeconds(RUSAGE_SELF);
    // A true result from CheckSubmission is taken as the document failing its check.
    if (CheckSubmission(doc)) state.SkipWithError("the document does not pass its check");
    wall += Now() - w0;
    cpu += CpuSeconds(RUSAGE_SELF) - c0;
    // xmllint runs outside the benchmark's timing, so the reported time is the check alone.
    // xmllint's wall and child CPU time are accumulated beside it.
    state.PauseTiming();
    const double lw0 = Now(), lc0 = CpuSeconds(RUSAGE_CHILDREN);
    if (std::system(lint.c_str()) != 0) state.SkipWithError("xmllint refused the document");
    lintWall += Now() - lw0;
    lintCpu += CpuSeconds(RUSAGE_CHILDREN) - lc0;
    state.ResumeTiming();
  }
  state.counters["doc_MB"] = FileMb(doc);
  // The ratios are taken over all iterations together. For example, a 2.0 s check against a 4.0 s
  // xmllint gives 0.5. The guards avoid dividing by zero when nothing was measured.
  if (lintWall > 0) state.counters["x_xmllint"] = wall / lintWall;
  if (lintCpu > 0) state.counters["x_xmllint_cpu"] = cpu / lintCpu;
}

// Five fixed iterations per kind keep the 100,000-coupon runs of both tools short.
BENCHMARK(BM_CheckAgainstXmllint)
    ->Arg(1)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
