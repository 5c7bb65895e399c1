// Export and import of 100,000-coupon registers of coupon 1 and coupon 3,
// beside `md5sum` of the written document and `xmllint --stream --noout` of
// it, in the same run; and beside PlainExport, a loop without the dataset
// that writes the same document from the register's bytes: the floor for
// the export. Run by hand:
//   bench_exchange --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
// The generated registers are kept in $TILORM_BENCH_DIR (default /tmp).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/dates.h"
#include "core/settings.h"
#include "core/text.h"
#include "exchange/UImp.h"
#include "registers/export_content.h"
#include "registers/kinds.h"
#include "registers/layouts.h"
#include "storage/dbfformat.h"
#include "storage/mtdbf.h"

using namespace tilorm;

namespace {

// Coupons per generated register; Register's size check, Fill's loop and BM_Import's record-count
// check all use this value.
constexpr int kCoupons = 100000;

// Each path this file builds starts with this directory, so registers and documents from earlier
// runs are found again as long as TILORM_BENCH_DIR stays the same.
std::string Dir() {
  const char* p = std::getenv("TILORM_BENCH_DIR");
  return p ? p : "/tmp";
}

// In-memory settings store with fixed organisation requisites, handed to the export, the header
// builder and the import. A key that was never set answers an empty string, and SaveSettings
// writes nothing.
class Requisites : public TSettingsStore {
 public:
  Requisites() {
    values_["NAME"] = "ГБУЗ Городская клиническая больница № 7";
    values_["FNAME"] = "Отделение фонда";
    values_["INN"] = "7701234567";
    values_["ADRES"] = "г. Москва, ул. Садовая, д. 1";
  }
  std::string GetSetting(std::string_view key) const override {
    // find rather than operator[], so a lookup of an unknown key adds no entry and the method can
    // stay const.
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

// Only configures the table: path, version, the stored fields of the kind and shared access.
// Callers must follow with CreateTable and/or Open before reading or writing.
void OpenRegister(TmDbfTable& t, RegisterKind kind, const std::string& path) {
  t.TableName = path;
  t.Vers = kRegisterVersion;
  t.AddFields(StoredFields(kind));
  t.SetExclusive(false);
}

// Appends kCoupons coupons with values cycled by index modulo small counts, so names, dates and
// house numbers repeat. For i = 7: DCERTIF is base + 7, LNAME is lname[3], FNAME is fname[2], and
// CHK is 0.
void Fill(TmDbfTable& t, RegisterKind kind) {
  const char* lname[] = {"Иванова", "Петрова", "Смирнова", "Кузнецова"};
  const char* fname[] = {"Мария", "Анна", "Елена", "Ольга", "Татьяна"};
  const int base = EncodeDate(2008, 1, 1);
  // Converting stays on for the whole fill and is switched off only after the last Post.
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
    // Birth dates fall 9000 to 11999 days before base, cycling every 3000 coupons.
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
    // CHK is 0 for every seventh coupon (i = 0, 7, 14, …) and 1 otherwise.
    t.FieldByName("CHK").SetAsInteger(i % 7 ? 1 : 0);
    // Coupon 1 fills its own count fields. Any other kind declares two children in CQNT and fills
    // child slots 1 and 2 through ChildField, leaving the other slots blank.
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
  // range(0) == 1 selects coupon 1. Any other value, 3 in the registrations below, selects coupon
  // 3-1.
  return state.range(0) == 1 ? RegisterKind::Coupon1 : RegisterKind::Coupon31;
}

std::string RegisterPath(RegisterKind kind) {
  // The extension comes from the kind, so the two kinds never share a register file in Dir().
  return Dir() + "/tilorm_bench_exchange_100k" + InfoOf(kind).extension;
}
// BM_Export writes this document. PlainExport, the md5sum, import and xmllint benchmarks read it,
// so they depend on the export having run earlier.
std::string DocumentPath(RegisterKind kind) { return RegisterPath(kind) + ".xml"; }

// The register of the kind, generated once and kept.
const std::string& Register(RegisterKind kind) {
  // Per-kind cache, so the size check and any generation happen at most once per process for each
  // kind.
  static std::map<RegisterKind, std::string> made;
  auto it = made.find(kind);
  if (it != made.end()) return it->second;
  const std::string path = RegisterPath(kind);
  struct stat st;
  // Smallest acceptable file size. For coupon 1 that is 865 + 484 × 100000 = 48,400,865 bytes; for
  // coupon 3-1 it is 2529 + 1597 × 100000 = 159,702,529 bytes.
  const long want = kind == RegisterKind::Coupon1 ? 865L + 484L * kCoupons : 2529L + 1597L * kCoupons;
  // A missing or shorter file is regenerated. A file of at least that size is reused without its
  // content being checked.
  if (stat(path.c_str(), &st) != 0 || st.st_size < want) {
    TmDbfTable t;
    OpenRegister(t, kind, path);
    t.CreateTable();
    t.Open();
    Fill(t, kind);
    t.Close();
  }
  // The returned reference points into the static map, whose elements keep their addresses, so it
  // stays valid for the whole run.
  return made[kind] = path;
}

long MaxRssKb() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  // ru_maxrss is the peak resident size (kilobytes on Linux). A growth counter built from it is 0
  // when the peak was already reached before the measurement.
  return ru.ru_maxrss;
}

// Seconds of processor time (user and system) of this process or of its
// finished children.
double CpuSeconds(int who) {
  struct rusage ru;
  // RUSAGE_CHILDREN covers only children that have been waited for, which std::system does before
  // it returns.
  getrusage(who, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double Now() {
  // Seconds on the steady clock; only differences between two calls are meaningful.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The shell's `command -v` exits with 0 only when xmllint is on PATH.
bool HaveXmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

// --stream parses without building a tree and --noout prints nothing, so the command's time is
// parsing alone.
std::string XmllintCommand(const std::string& doc) { return "xmllint --stream --noout '" + doc + "'"; }

double FileMb(const std::string& path) {
  struct stat st;
  // MB here is 10^6 bytes; 0 when stat fails.
  return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0;
}

void BM_Export(benchmark::State& state) {
  const RegisterKind kind = KindOf(state);
  const std::string& reg = Register(kind);
  // The clock is fixed to the same day as in PlainExport, so the header date, and with it the
  // document bytes, match between the two.
  clock::SetFixed(EncodeDate(2008, 3, 15));
  Requisites settings;
  TmDbfTable t;
  OpenRegister(t, kind, reg);
  t.Open();
  const long rss = MaxRssKb();
  // The table is opened once outside the loop; each of the three iterations overwrites the same
  // document.
  for (auto _ : state) WriteSubmission(t, kind, &settings, DocumentPath(kind));
  // The counters are taken after the loop, from the document left by the last iteration.
  state.counters["doc_MB"] = FileMb(DocumentPath(kind));
  state.counters["rss_growth_KB"] = static_cast<double>(MaxRssKb() - rss);
}

// ---- the plain loop: the register file read whole, every exported column
// decoded from its bytes and the document written in 256 KiB blocks.

struct PlainElement {
  const char* name;
  bool empty;
  std::vector<const char*> fields;
};

// Elements in document order with their attribute columns in order; the first element is the
// coupon's own and stays open until its closing tag. PASSPORT lists NDOC and SDOC in a different
// order for the two kinds, and the bytes match the export's only if these orders follow it.
std::vector<PlainElement> PlainElements(RegisterKind kind) {
  if (kind == RegisterKind::Coupon1)
    return {{"BTAL1", false, {"DREG", "QTW2", "MULP", "PREM", "CHK"}},
            {"CERTIF", true, {"SCERTIF", "NCERTIF", "DCERTIF"}},
            {"PERSON", true, {"SNILS", "LNAME", "FNAME", "MNAME", "BDATE", "ADDRESS"}},
            {"PASSPORT", true, {"TDOC", "NDOC", "SDOC", "DDOC", "ODOC"}},
            {"POLICY", true, {"SPOLICY", "NPOLICY"}},
            {"EXCCARD", true, {"NCARD", "DCARD"}},
            {"SICKLIST", true, {"SLEAF", "NLEAF", "DLEAF"}}};
  return {{"BTAL3", false, {"DREG", "CHK"}},
          {"CERTIF", true, {"SCERTIF", "NCERTIF", "DCERTIF"}},
          {"PERSON", true, {"SNILS", "LNAME", "FNAME", "MNAME", "BDATE", "ADDRESS"}},
          {"PASSPORT", true, {"TDOC", "SDOC", "NDOC", "DDOC", "ODOC"}},
          {"POLICY", true, {"SPOLICY", "NPOLICY"}},
          {"EXCCARD", true, {"NCARD", "DCARD"}}};
}

// A column's value as the document holds it; `emptyDate` for a blank date.
void PlainValue(std::string& out, const dbf::DbfColumn& c, const std::uint8_t* rec, const char* emptyDate) {
  // View over the record's bytes at the column's offset and width; nothing is copied.
  std::string_view b(reinterpret_cast<const char*>(rec) + c.offset, c.width);
  if (c.type == 'C') {
    // Character values stop at the first NUL and lose trailing blanks. Each byte is recoded with
    // OemToAnsiByte, then a double quote becomes a single quote and < or > becomes a space.
    b = TrimRight(b.substr(0, b.find('\0')));
    for (char ch : b) {
      const char a = static_cast<char>(OemToAnsiByte(static_cast<std::uint8_t>(ch)));
      out += a == '"' ? '\'' : a == '<' || a == '>' ? ' ' : a;
    }
  } else if (c.type == 'D') {
    b = Trim(b);
    // Dates are taken as 8 digits YYYYMMDD and written YYYY.MM.DD, e.g. 12345678 becomes
    // 1234.56.78. Any other trimmed length writes emptyDate.
    if (b.size() != 8) {
      out += emptyDate;
      return;
    }
    out.append(b.substr(0, 4)).append(".").append(b.substr(4, 2)).append(".").append(b.substr(6, 2));
  } else {
    b = Trim(b);
    // Other columns are parsed as an integer and printed again, so "  0012" becomes "12". A blank
    // value writes nothing.
    if (b.empty()) return;
    long long v = 0;
    std::from_chars(b.data(), b.data() + b.size(), v);
    char num[24];
    out.append(num, static_cast<std::size_t>(std::to_chars(num, num + sizeof num, v).ptr - num));
  }
}

void PlainWrite(RegisterKind kind, const std::vector<std::uint8_t>& file, const std::string& head,
                const std::string& path) {
  // The header and column layout are parsed from the bytes already in memory, so no further file
  // access is needed.
  const dbf::DbfLayout l = dbf::ReadLayout(dbf::ConstBytes(file.data(), file.size()), file.size());
  struct Col {
    std::string attr;
    const dbf::DbfColumn* c;
  };
  std::vector<std::pair<std::string, std::vector<Col>>> elements;
  for (const PlainElement& e : PlainElements(kind)) {
    std::vector<Col> cols;
    // The attribute text `NAME="` is built once per column, so the record loop only appends it.
    // FindColumn's answer is used directly as an index, so every listed column must exist in the
    // register.
    for (const char* f : e.fields) cols.push_back({std::string(f) + "=\"", &l.columns[l.FindColumn(f)]});
    elements.emplace_back(std::string("<") + e.name + " ", std::move(cols));
  }
  // Attribute order of each CHILD element; SPOLICY and NPOLICY follow separately in a nested
  // POLICY element.
  const std::vector<const char*> stems = {"LNAME",    "FNAME",    "MNAME",   "BDATE",
                                          "DATEPOBS", "DATEBOBS", "DATEEOBS"};
  std::vector<std::vector<const dbf::DbfColumn*>> kids;
  const bool children = kind != RegisterKind::Coupon1;
  const dbf::DbfColumn* cqnt = children ? &l.columns[l.FindColumn("CQNT")] : nullptr;
  // All six child slots are resolved once, whatever a record's CQNT says.
  for (int k = 1; children && k <= 6; ++k) {
    std::vector<const dbf::DbfColumn*> cols;
    for (const char* s : stems) cols.push_back(&l.columns[l.FindColumn(ChildField(s, k))]);
    cols.push_back(&l.columns[l.FindColumn(ChildField("SPOLICY", k))]);
    cols.push_back(&l.columns[l.FindColumn(ChildField("NPOLICY", k))]);
    kids.push_back(std::move(cols));
  }
  const std::string closing = kind == RegisterKind::Coupon1 ? "</BTAL1>" : "</BTAL3>";
  std::ofstream out(path, std::ios::binary);
  std::string buf = head;
  buf.reserve(256 << 10);
  // Records are visited in file order; a record whose first byte is not the live flag is skipped.
  for (std::uint32_t r = 0; r < l.header.recordCount; ++r) {
    const std::uint8_t* rec = file.data() + l.RecordOffset(r);
    if (rec[0] != dbf::kLiveFlag) continue;
    // Element 0 ends with ">" and stays open, the others end with "/>". Each attribute is followed
    // by `" `, so a space also precedes the > or />, e.g. `<CERTIF SCERTIF="В" NCERTIF="1000007"
    // DCERTIF="…" />`.
    for (std::size_t e = 0; e < elements.size(); ++e) {
      buf += elements[e].first;
      for (const Col& c : elements[e].second) {
        buf += c.attr;
        PlainValue(buf, *c.c, rec, "");
        buf += "\" ";
      }
      buf += e == 0 ? ">" : "/>";
    }
    if (children) {
      // CQNT is read straight from the bytes; a failed parse leaves n at 0. The clamp keeps the
      // child count within 0 to 6, so a CQNT of 9 writes six children.
      std::string_view q(reinterpret_cast<const char*>(rec) + cqnt->offset, cqnt->width);
      q = Trim(q);
      int n = 0;
      std::from_chars(q.data(), q.data() + q.size(), n);
      for (int k = 0; k < std::clamp(n, 0, 6); ++k) {
        buf += "<CHILD";
        // i runs from 0 to 8: 0–6 are the stems; at 7 "><POLICY" closes CHILD's start tag and
        // opens POLICY; 7 and 8 write SPOLICY and NPOLICY. The result is `<CHILD LNAME="…" …
        // DATEEOBS="…"><POLICY SPOLICY="…" NPOLICY="…"/></CHILD>`.
        for (std::size_t i = 0; i < stems.size() + 2; ++i) {
          if (i == stems.size()) buf += "><POLICY";
          buf += ' ';
          buf += i < stems.size() ? stems[i] : i == stems.size() ? "SPOLICY" : "NPOLICY";
          buf += "=\"";
          PlainValue(buf, *kids[k][i], rec, "1899.12.30");
          buf += '"';
        }
        buf += "/></CHILD>";
      }
    }
    buf += closing;
    // The buffer is written once it reaches 262,144 − 4,096 = 258,048 bytes, after the record that
    // crossed that mark, so blocks come out slightly over 258,048 bytes.
    if (buf.size() >= (256 << 10) - 4096) {
      out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
      buf.clear();
    }
  }
  buf += "</BIRTH_SERTIF>";
  out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
  // The last partial block and the closing root tag go out here; a failed flush throws.
  if (!out.flush()) throw std::runtime_error("write failed");
}

std::vector<std::uint8_t> ReadWhole(const std::string& path) {
  // Opening at the end makes tellg the file size; the vector is sized to it and filled with one
  // read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The same document as the export writes (same_document is 1 when the bytes
// agree with the export's document of the same run), from the register read
// whole, without the dataset.
void PlainExport(benchmark::State& state) {
  const RegisterKind kind = KindOf(state);
  const std::string& reg = Register(kind);
  clock::SetFixed(EncodeDate(2008, 3, 15));
  Requisites settings;
  // The head is assembled as the export's is: declaration, the kind's processing instruction, the
  // root tag and the header recoded from UTF-8 to CP1251.
  const std::string head = std::string("<?xml version=\"1.0\" encoding=\"windows-1251\"?>") +
                           KindInstruction(kind) + "<BIRTH_SERTIF>" +
                           Utf8ToCp1251(HeaderElement(&settings, clock::Date()));
  const std::string path = DocumentPath(kind) + ".plain";
  // The buffer is made once, as the table keeps its read-ahead buffer: each
  // run reads the file into it again.
  std::vector<std::uint8_t> file = ReadWhole(reg);
  for (auto _ : state) {
    std::ifstream in(reg, std::ios::binary);
    // Only the timed read goes into the existing buffer, so allocation stays outside the loop.
    in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (in.gcount() != static_cast<std::streamsize>(file.size())) state.SkipWithError("short read");
    PlainWrite(kind, file, head, path);
  }
  const std::vector<std::uint8_t> mine = ReadWhole(path), theirs = ReadWhole(DocumentPath(kind));
  // 1 only when the plain document is byte-identical to the one BM_Export left at DocumentPath;
  // the plain copy is removed afterwards.
  state.counters["same_document"] = mine == theirs ? 1 : 0;
  std::remove(path.c_str());
}

void BM_Md5sumOfDocument(benchmark::State& state) {
  // Reads and hashes the whole document, as a reference cost for reading its bytes; the output is
  // discarded.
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
  // With range(1) == 1 the target is opened exclusive, otherwise shared.
  const bool alone = state.range(1) == 1;
  const std::string doc = DocumentPath(kind);
  const std::string target = Dir() + "/tilorm_bench_import" + InfoOf(kind).extension;
  const bool lint = HaveXmllint();
  double impWall = 0, impCpu = 0, lintWall = 0, lintCpu = 0;
  long rss = 0;
  for (auto _ : state) {
    // Creating and opening the target is paused, so only constructing TImpXml and Load are timed.
    // The target is created again in every iteration, so each import starts from the fresh
    // register.
    state.PauseTiming();
    TmDbfTable t;
    OpenRegister(t, kind, target);
    t.CreateTable();
    t.SetExclusive(alone);
    t.Open();
    Requisites settings;
    // The RSS baseline is taken once, before the first import.
    if (!rss) rss = MaxRssKb();
    // The import's own wall and CPU sums start before ResumeTiming and end after PauseTiming,
    // independently of the benchmark's timer.
    const double wall0 = Now(), cpu0 = CpuSeconds(RUSAGE_SELF);
    state.ResumeTiming();
    TImpXml imp(doc);
    imp.Load(t, &settings);
    state.PauseTiming();
    impWall += Now() - wall0;
    impCpu += CpuSeconds(RUSAGE_SELF) - cpu0;
    // Each iteration's target starts fresh, so its count must equal kCoupons exactly.
    if (t.RecordCount() != kCoupons) state.SkipWithError("coupons lost");
    if (lint) {
      // xmllint runs as a child through std::system, so its processor time shows up under
      // RUSAGE_CHILDREN once the call returns.
      const double lw0 = Now(), lc0 = CpuSeconds(RUSAGE_CHILDREN);
      if (std::system(XmllintCommand(doc).c_str()) != 0) state.SkipWithError("xmllint failed");
      lintWall += Now() - lw0;
      lintCpu += CpuSeconds(RUSAGE_CHILDREN) - lc0;
    }
    state.ResumeTiming();
  }
  state.counters["doc_MB"] = FileMb(doc);
  state.counters["rss_growth_KB"] = static_cast<double>(MaxRssKb() - rss);
  // Ratios of the summed times: e.g. 2.4 s of import against 0.6 s of xmllint gives 4. They are
  // set only when xmllint ran and took measurable time.
  if (lintWall > 0) state.counters["x_xmllint"] = impWall / lintWall;
  if (lintCpu > 0) state.counters["x_xmllint_cpu"] = impCpu / lintCpu;
  // The imported register is removed after the benchmark.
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
// By default benchmarks run in the order registered: the export first, so later benchmarks find
// its document. Iterations(3) fixes the count instead of letting the library choose.
BENCHMARK(PlainExport)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Md5sumOfDocument)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Pairs of kind and exclusive flag: each kind is imported both shared and alone.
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
