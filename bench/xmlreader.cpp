// Reading a submission document of 100,000 coupons token by token, beside
// `xmllint --stream --noout` on the same file. Run by hand:
//   bench_xmlreader --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// The document is written once to $TILORM_BENCH_XML (default /tmp) and kept.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/text.h"
#include "exchange/XUtils.h"

using namespace tilorm;

namespace {

// Writes a one-line CP1251 submission document of kCoupons coupon records once, keeps it at
// DocPath, and times TXmlReader walking it token by token beside xmllint's streaming parse of the
// same file. Document() builds the file lazily on first use, and both benchmarks go through it, so
// they read the same bytes. The reader benchmark reports the token and attribute counts of one
// pass, the file size, and how far the process's peak memory rose.
constexpr int kCoupons = 100000;

std::string DocPath() {
  const char* p = std::getenv("TILORM_BENCH_XML");
  return p ? p : "/tmp/tilorm_bench_submission_100k.xml";
}

// Each literal is converted to CP1251 so the written bytes match the windows-1251 encoding the
// prolog declares.
std::string Cp(const char* utf8) { return Utf8ToCp1251(utf8); }

// A coupon 1 document in the layout the export writes: one line, CP1251.
void WriteDocument(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "<?xml version=\"1.0\" encoding=\"windows-1251\"?><?BSERTIF1 version=\"0.1\" "
         "povers=\"10\"?><BIRTH_SERTIF>"
      << Cp("<HEADER FROM=\"ГБУЗ Городская клиническая больница № 7\" TO=\"Отделение фонда\" "
            "DATE=\"2008.03.15\" "
            "INN=\"7701234567\" REG_NUM=\"0123456789\" KPP=\"770101001\" OGRN=\"1027700123456\" "
            "ADRES=\"г. Москва, ул. Садовая, д. 1\" TYPE=\"Родильный дом\" GDOCTER=\"Петров П. П.\" "
            "GBUH=\"Сидорова С. С.\" ACC=\"40102810000000000001\" BNAME=\"Банк\" BIC=\"044525000\" "
            "KACC=\"30101810000000000000\" NDOC=\"15\" DDOC=\"01.01.2008\"/>");
  const std::string lname[] = {Cp("Иванова"), Cp("Петрова"), Cp("Смирнова"), Cp("Кузнецова")};
  const std::string fname[] = {Cp("Мария"), Cp("Анна"), Cp("Елена"), Cp("Ольга"), Cp("Татьяна")};
  const std::string mname[] = {Cp("Петровна"), Cp("Ивановна"), Cp("Сергеевна")};
  const std::string series = Cp("В"), tdoc = Cp("Паспорт гражданина РФ"), spolicy = Cp("ААА"),
                    sleaf = Cp("АБ"), address = Cp("г. Москва, ул. Ленина, д. "),
                    odoc = Cp("ОВД района Хамовники г. Москвы");
  // One formatted BTAL1 element goes here per coupon; snprintf cuts any element longer than the
  // buffer rather than overrunning it.
  char buf[2048];
  for (int i = 0; i < kCoupons; ++i) {
    // Day and month cycle with i, e.g. i = 30 gives d = 1 + 30 % 28 = 3 and m = 1 + 30 % 12 = 7,
    // so DREG="2008.07.03".
    int d = 1 + i % 28, m = 1 + i % 12;
    // CHK is 0 when i is a multiple of 7 and 1 otherwise; MULP alternates between 0 and 1.
    std::snprintf(
        buf, sizeof buf,
        "<BTAL1 DREG=\"2008.%02d.%02d\" QTW2=\"%d\" MULP=\"%d\" PREM=\"0\" CHK=\"%d\" >"
        "<CERTIF SCERTIF=\"%s\" NCERTIF=\"%d\" DCERTIF=\"2008.%02d.%02d\" />"
        "<PERSON SNILS=\"%03d-%03d-%03d %02d\" LNAME=\"%s\" FNAME=\"%s\" MNAME=\"%s\" "
        "BDATE=\"19%02d.%02d.%02d\" "
        "ADDRESS=\"%s%d, %s %d\" />"
        "<PASSPORT TDOC=\"%s\" NDOC=\"%06d\" SDOC=\"45 %02d\" DDOC=\"2000.%02d.%02d\" ODOC=\"%s\" />"
        "<POLICY SPOLICY=\"%s\" NPOLICY=\"%010d\" />"
        "<EXCCARD NCARD=\"%d\" DCARD=\"2008.%02d.%02d\" />"
        "<SICKLIST SLEAF=\"%s\" NLEAF=\"%07d\" DLEAF=\"2008.%02d.%02d\" />"
        "</BTAL1>",
        m, d, 12 + i % 20, i % 2, i % 7 ? 1 : 0, series.c_str(), 1000000 + i, m, d, i % 1000, (i / 7) % 1000,
        (i / 13) % 1000, i % 100, lname[i % 4].c_str(), fname[i % 5].c_str(), mname[i % 3].c_str(),
        70 + i % 20, m, d, address.c_str(), 1 + i % 150, Cp("кв.").c_str(), 1 + i % 300, tdoc.c_str(), i,
        i % 100, m, d, odoc.c_str(), spolicy.c_str(), 100000000 + i, 1 + i % 5000, m, d, sleaf.c_str(),
        2000000 + i, m, d);
    out << buf;
  }
  out << "</BIRTH_SERTIF>";
}

const std::string& Document() {
  static const std::string path = [] {
    std::string p = DocPath();
    struct stat st;
    // A file that exists and is at least 50,000,000 bytes is reused without looking at its
    // content; a missing or smaller file is written anew. The static initializer runs this check
    // once per process.
    if (stat(p.c_str(), &st) != 0 || st.st_size < 50'000'000) WriteDocument(p);
    return p;
  }();
  return path;
}

// ru_maxrss is the process's peak resident size (kilobytes on Linux), so the later difference
// shows how far the peak rose, not current use.
long MaxRssKb() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

void BM_XmlReaderTokens(benchmark::State& state) {
  const std::string& path = Document();
  struct stat st;
  // The file size is taken once, for the byte rate and the file_MB counter.
  stat(path.c_str(), &st);
  long rssBefore = MaxRssKb();
  std::size_t tokens = 0, attributes = 0;
  for (auto _ : state) {
    TXmlReader r(path);
    // The counts are reset on each pass, so the counters report a single pass, not the sum of all
    // iterations.
    tokens = attributes = 0;
    for (TXmlTokenKind k; (k = r.Next()) != xtEndOfDocument;) {
      ++tokens;
      if (k == xtAttribute) {
        ++attributes;
        // Touching the attribute's value keeps the read of each value in the measured work.
        benchmark::DoNotOptimize(r.Value().data());
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * st.st_size);
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["attributes"] = static_cast<double>(attributes);
  state.counters["file_MB"] = static_cast<double>(st.st_size) / 1e6;
  state.counters["rss_growth_KB"] = static_cast<double>(MaxRssKb() - rssBefore);
}
BENCHMARK(BM_XmlReaderTokens)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_XmllintStream(benchmark::State& state) {
  // Without xmllint on the PATH, the comparison is reported as an error instead of being timed.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) {
    state.SkipWithError("xmllint not installed (libxml2-utils)");
    return;
  }
  // The path is wrapped in single quotes so the shell takes it as one word.
  const std::string cmd = "xmllint --stream --noout '" + Document() + "'";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("xmllint failed");
}
BENCHMARK(BM_XmllintStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
