// Every command that writes, stopped at each step that changes the disk in
// turn: in a child process whose file system kills it there (as kill -9 or
// a crash would), or fails that step (as a full or failing disk would).
// After each stop the folder is checked as the next clerk finds it: every
// coupon of before is still there (an import may have added a whole-coupon
// prefix of its document), and every file the command replaces is either
// as it was or its complete new self, never the new one of a later file
// beside the old one of an earlier (the safety copy before the register).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/text.h"
#include "registers/kinds.h"
#include "storage/fileio.h"
#include "storage/mtdbf.h"
#include "support/bytes.h"
#include "support/old_register.h"
#include "support/registers.h"
#include "support/scratch.h"
#include "support/stopping_fs.h"

namespace {

using namespace tilorm;
using namespace tilorm::test;
using How = StoppingFs::How;

const char* const kToday = "15.04.2008";

// ---- the folder ------------------------------------------------------------

// A folder's regular files by name (links and folders are not expected).
using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const std::string& dir) {
  Snapshot s;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    s[e.path().filename().string()] = ReadFileBytes(e.path().string());
  return s;
}

void Lay(const std::string& dir, const Snapshot& s) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
  for (const auto& [name, bytes] : s) WriteFileBytes(dir + "/" + name, bytes);
}

bool IsTemp(const std::string& name) { return !fileio::TargetOfTemp(name).empty(); }

// ---- coupons ---------------------------------------------------------------

// A coupon as the register holds it: every column's text, the number first.
using Coupons = std::vector<std::string>;

// The live coupons of a register in file order, as the next open finds them
// (a pack cut off is finished first). The open's refusal is the error.
struct Listing {
  Coupons coupons;
  std::string error;
};

Listing ListCoupons(const std::string& path) {
  Listing l;
  try {
    TmDbfTable t;
    t.TableName = path;
    t.ReadOnly = true;
    t.SetExclusive(false);
    t.Open();
    t.DisableControls();
    for (t.First(); !t.Eof(); t.Next()) {
      std::string text = t.FieldByName("NCERTIF").AsString();
      for (TField* f : t.Fields()) text += "|" + f->FieldName + "=" + f->AsString();
      l.coupons.push_back(text);
    }
    t.Close();
  } catch (const std::exception& e) {
    l.error = e.what();
    if (l.error.empty()) l.error = "(no message)";
  }
  return l;
}

bool StartsWith(const Coupons& whole, const Coupons& part) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// ---- documents and registers -----------------------------------------------

const char* const kSurnames[] = {"Иванова", "Петрова", "Сидорова", "Кузнецова", "Смирнова", "Попова"};

std::string Surname(int n) { return kSurnames[n % 6]; }

// A coupon 1 submission document of `count` coupons numbered from `first`.
std::string Document(int first, int count) {
  std::string d =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><?BSERTIF1 version=\"0.1\" povers=\"10\"?>"
      "<BIRTH_SERTIF><HEADER FROM=\"" +
      Utf8ToCp1251("ГБУЗ Роддом №2") + "\" TO=\"" + Utf8ToCp1251("Фонд") + "\" DATE=\"2008.03.15\"/>";
  for (int n = first; n < first + count; ++n)
    d += "<BTAL1 CHK=\"1\" ><CERTIF SCERTIF=\"" + Utf8ToCp1251("В") + "\" NCERTIF=\"" + std::to_string(n) +
         "\" DCERTIF=\"2008.01.10\" /><PERSON LNAME=\"" + Utf8ToCp1251(Surname(n)) + "\" FNAME=\"" +
         Utf8ToCp1251("Анна") + "\" /></BTAL1>";
  return d + "</BIRTH_SERTIF>";
}

// A coupon 1 register of `count` coupons numbered from `first`; with
// `deleteEvery` every such coupon is marked deleted.
void MakeRegister(const std::string& path, int first, int count, int deleteEvery = 0) {
  WriteRegister(path, RegisterKind::Coupon1, count,
                [&](TDataSet& t, int i) { Recipient(first + i, Surname(first + i))(t); });
  if (!deleteEvery) return;
  OpenRegister r(path, RegisterKind::Coupon1);
  r.table.DisableControls();
  for (r.table.First(); !r.table.Eof();) {
    if (r.table.FieldByName("NCERTIF").AsInteger() % deleteEvery == 0)
      r.table.Delete();
    else
      r.table.Next();
  }
  r.table.EnableControls();
}

// A coupon 2 register as a version-3 release wrote it.
std::string OldVersionRegister(int count) {
  std::vector<old_register::Row> rows;
  for (int n = 1; n <= count; ++n)
    rows.push_back({{"В", std::to_string(1000000 + n), "20070115", Surname(n), "Анна", "0", "20040510",
                     "20050101", "1", "3.450", "примечание"},
                    n % 10 == 0});
  return old_register::Build(3, old_register::Coupon2Columns(), rows);
}

const std::string kSettings = "[LPU]\r\nNAME=" + Utf8ToCp1251("ГБУЗ Городская поликлиника №5") +
                              "\r\nINN=7701234567\r\nKPP=770101001\r\nFNAME=" + Utf8ToCp1251("Фонд") + "\r\n";

// ---- the child -------------------------------------------------------------

struct Outcome {
  bool killed = false;   // died of the stop
  bool stopped = false;  // reached the stop (killed, or it failed there)
  int code = -1;         // the command's exit code, when it was not killed
  long steps = 0;        // steps taken, when it was not killed
  std::string err;       // what it printed on stderr
};

// Runs `body` in a child process whose file system stops at `stopAt`;
// with a `traceFile`, the child lists its steps there, one a line.
Outcome RunChild(const std::function<int()>& body, long stopAt, How how, const std::string& errFile,
                 const std::string& traceFile = {}) {
  int report[2];
  if (pipe(report) != 0) std::abort();
  std::cout.flush();
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    int null = open("/dev/null", O_WRONLY);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 1);
    dup2(err, 2);
    auto fs = std::make_shared<StoppingFs>(stopAt, how);
    if (!traceFile.empty()) {
      FILE* trace = std::fopen(traceFile.c_str(), "w");
      fs->onStep = [trace](const char* what, const std::string& path) {
        std::fprintf(trace, "%s\t%s\n", what, path.c_str());
      };
    }
    fileio::SetFileSystem(fs);
    int code = 99;
    try {
      code = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      code = 98;
    }
    std::cout.flush();
    std::fflush(nullptr);
    const long out[3] = {code, fs->Steps(), fs->Stopped() ? 1 : 0};
    (void)!write(report[1], out, sizeof out);
    _exit(0);
  }
  close(report[1]);
  long got[3] = {0, 0, 0};
  const ssize_t n = read(report[0], got, sizeof got);
  close(report[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  Outcome o;
  o.err = ReadFileBytes(errFile);
  if (WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL && n <= 0) {
    o.killed = o.stopped = true;
    return o;
  }
  EXPECT_EQ(n, static_cast<ssize_t>(sizeof got)) << "the child died otherwise: status " << st;
  o.code = static_cast<int>(got[0]);
  o.steps = got[1];
  o.stopped = got[2] != 0;
  return o;
}

// tilorm-cli with these arguments, run in this process.
int Cli(std::vector<std::string> args) {
  args.insert(args.begin(), {"tilorm-cli", "--today", kToday});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return cli::Main(static_cast<int>(args.size()), argv.data());
}

// ---- the sweep -------------------------------------------------------------

// How a command may change the coupons of its register: not at all (the
// finished command keeps them, column for column), only as a whole (before
// or as the finished command leaves them), or by a whole-coupon prefix of
// what it adds.
enum class Change { None, Whole, Prefix };

struct Sweep {
  std::string name;
  // Makes the folder as it stands before the command (once).
  std::function<void(const std::string& dir)> lay;
  // The command, in the child.
  std::function<int(const std::string& dir)> run;
  // Files the command replaces whole, in the order it replaces them.
  std::vector<std::string> replaced = {};
  // The register whose coupons are checked, and how they may change.
  std::string reg = {};
  Change coupons = Change::None;
  // The finished command keeps every coupon, in order, by number (their
  // columns change: a conversion).
  bool keepsNumbers = false;
  // A coupon changed in place is written over its old record: a stop in
  // the middle of that write leaves that one coupon torn (the others stay).
  bool tornAtItsWrite = false;
  // A failing import as new puts the coupons before the failure in place
  // (its message says how many): the register may then hold a prefix of
  // the document, with the old one in the safety copy.
  bool partialOnFailure = false;
  // At most this many stop points (with a stride through the middle).
  long maxPoints = 150;
};

// A PDF differs from run to run (its creation time, its font names): a
// complete one has the reference's size and trailer.
bool SamePdf(const std::string& a, const std::string& b) {
  return a.size() == b.size() && a.size() > 64 && a.compare(0, 8, b, 0, 8) == 0 &&
         a.compare(a.size() - 64, 64, b, b.size() - 64, 64) == 0;
}

bool Same(const std::string& name, const std::string& a, const std::string& b) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0 ? SamePdf(a, b) : a == b;
}

struct Round {
  const Sweep& sweep;
  const Snapshot& before;
  const Snapshot& after;  // what the finished command leaves
  const Coupons& couponsBefore;
  const Coupons& couponsAfter;
  const std::vector<std::string>& trace;  // the steps, as the run to the end took them
  std::string dir;
  long step;
  How how;
  const Outcome& outcome;
};

std::string Where(const Round& r) {
  std::string what = r.step <= static_cast<long>(r.trace.size()) ? r.trace[r.step - 1] : "?";
  for (std::size_t at; (at = what.find(r.dir + "/")) != std::string::npos;) what.erase(at, r.dir.size() + 1);
  std::replace(what.begin(), what.end(), '\t', ' ');
  return r.sweep.name + (r.how == How::Kill ? ", killed at step " : ", failed at step ") +
         std::to_string(r.step) + " (" + what + ")";
}

// What the register holds: as before, as after, or (where allowed) the
// coupons before plus a prefix of those added. `partial` tells the last.
void CheckCoupons(const Round& r, bool& partial) {
  partial = false;
  const Listing now = ListCoupons(r.dir + "/" + r.sweep.reg);
  ASSERT_EQ(now.error, "") << Where(r);
  const Coupons& c = now.coupons;
  if (c == r.couponsBefore) return;
  switch (r.sweep.coupons) {
    case Change::None:
      ADD_FAILURE() << Where(r) << ": " << c.size() << " coupons, " << r.couponsBefore.size() << " before";
      return;
    case Change::Whole:
      if (c == r.couponsAfter) return;
      if (r.sweep.tornAtItsWrite && r.trace[r.step - 1].rfind("write\t", 0) == 0 &&
          c.size() == r.couponsBefore.size()) {
        std::size_t torn = 0;
        for (std::size_t i = 0; i < c.size(); ++i) torn += c[i] != r.couponsBefore[i];
        if (torn == 1) return;
      }
      if (r.sweep.partialOnFailure && !r.outcome.killed && r.outcome.code != 0 &&
          StartsWith(r.couponsAfter, c)) {
        partial = true;
        return;
      }
      ADD_FAILURE() << Where(r) << ": " << c.size() << " coupons, neither the " << r.couponsBefore.size()
                    << " of before nor the " << r.couponsAfter.size() << " of after";
      return;
    case Change::Prefix:
      EXPECT_TRUE(StartsWith(c, r.couponsBefore) && StartsWith(r.couponsAfter, c))
          << Where(r) << ": " << c.size() << " coupons, not those of before (" << r.couponsBefore.size()
          << ") and some of the added (" << r.couponsAfter.size() << " at the end)";
      return;
  }
}

void CheckRound(const Round& r) {
  bool partial = false;
  if (!r.sweep.reg.empty()) CheckCoupons(r, partial);
  const Snapshot now = Take(r.dir);
  // Each replaced file is the old one or the complete new one; once one is
  // new, those replaced before it are new too. A register holding part of
  // its document needs only the safety copy, replaced first, to be new.
  bool laterNew = false;
  for (auto it = r.sweep.replaced.rbegin(); it != r.sweep.replaced.rend(); ++it) {
    const std::string& name = *it;
    const auto was = r.before.find(name), will = r.after.find(name), is = now.find(name);
    const bool isNew = is != now.end() && will != r.after.end() && Same(name, is->second, will->second);
    const bool isOld = was == r.before.end() ? is == now.end() : is != now.end() && is->second == was->second;
    const bool isPartial = partial && name == r.sweep.reg;
    EXPECT_TRUE(isNew || isOld || isPartial)
        << Where(r) << ": " << name << " is neither the old file nor the new one ("
        << (is == now.end() ? std::string("missing") : std::to_string(is->second.size()) + " bytes") << ")";
    if (laterNew) {
      EXPECT_TRUE(isNew) << Where(r) << ": " << name << " is old, a file replaced after it is new";
    }
    laterNew = laterNew || isNew;
    if (isPartial) {
      const std::string& copy = r.sweep.replaced.front();
      EXPECT_TRUE(now.count(copy) && r.after.count(copy) && now.at(copy) == r.after.at(copy))
          << Where(r) << ": " << name << " holds part of the document, and " << copy
          << " is not the register of before";
    }
  }
  // Nothing else changes; a kill may leave only temporaries (removed by a
  // later command), a failure nothing.
  for (const auto& [name, bytes] : now) {
    const bool known = r.before.count(name) || r.after.count(name);
    if (known) {
      const bool replaced = std::count(r.sweep.replaced.begin(), r.sweep.replaced.end(), name) > 0;
      if (!replaced && name != r.sweep.reg) {
        EXPECT_EQ(bytes, r.before.count(name) ? r.before.at(name) : r.after.at(name))
            << Where(r) << ": " << name;
      }
      continue;
    }
    if (r.outcome.killed) {
      EXPECT_TRUE(IsTemp(name)) << Where(r) << ": left " << name;
    } else {
      ADD_FAILURE() << Where(r) << ": a failed command left " << name;
    }
  }
  if (!r.outcome.killed) {
    if (r.outcome.code == 0) {
      // A failure the command got past must not cost its result.
      for (const std::string& name : r.sweep.replaced)
        EXPECT_TRUE(now.count(name) && r.after.count(name) && Same(name, now.at(name), r.after.at(name)))
            << Where(r) << ": succeeded, but " << name << " is not the new file";
    } else {
      // A failure says why, in Russian.
      EXPECT_NE(r.outcome.err.find_first_of("\xD0\xD1"), std::string::npos)
          << Where(r) << ": exit " << r.outcome.code << " with \"" << r.outcome.err << "\"";
    }
  }
}

// A file takes its name only once it is on the disk (synced since its last
// write), and its folder is synced after: else a machine that stops just
// after the rename may show the name with part of the file, or without it.
void CheckReplacements(const std::string& name, const std::vector<std::string>& trace) {
  std::set<std::string> unsynced, unsyncedNames;
  for (const std::string& line : trace) {
    const std::string what = line.substr(0, line.find('\t')), path = line.substr(line.find('\t') + 1);
    if (what == "create" || what == "create new" || what == "write" || what == "truncate") {
      unsynced.insert(path);
    } else if (what == "sync") {
      unsynced.erase(path);
    } else if (what == "rename") {
      const std::string from = path.substr(0, path.find(" -> ")), to = path.substr(path.find(" -> ") + 4);
      EXPECT_FALSE(unsynced.count(from))
          << name << ": " << from << " renamed to " << to << " before it was synced";
      unsynced.erase(from);
      unsyncedNames.insert(to);
    } else if (what == "sync folder of") {
      unsyncedNames.erase(path);
    }
  }
  for (const std::string& to : unsyncedNames)
    ADD_FAILURE() << name << ": the folder of " << to << " was not synced";
}

// Stop points for a command of `total` steps: all of them up to `most`;
// beyond, the first and the last quarter of `most` in full and a stride
// between (a long run of writes of one file).
std::vector<long> StopPoints(long total, long most, long& stride) {
  std::vector<long> out;
  const long ends = most / 4;
  stride = total <= most ? 1 : (total - 2 * ends) / (most - 2 * ends) + 1;
  for (long s = 1; s <= total; ++s)
    if (total <= most || s <= ends || s > total - ends || (s - ends) % stride == 0) out.push_back(s);
  out.push_back(total + 1);  // runs to its end
  return out;
}

class CrashSweep : public ::testing::Test {
 protected:
  void SetUp() override { clock::SetFixed(EncodeDate(2008, 4, 15) + 0.5); }
  void TearDown() override { clock::Reset(); }

  void Run(const Sweep& s) {
    const auto started = std::chrono::steady_clock::now();
    TempDir dir, logs;
    const std::string err = logs.File("err");
    s.lay(dir.Path());
    const Snapshot before = Take(dir.Path());
    const Coupons couponsBefore = s.reg.empty() ? Coupons() : ListCoupons(dir.File(s.reg)).coupons;
    ASSERT_EQ(Take(dir.Path()), before) << s.name << ": listing the coupons changed the folder";

    // The command run to its end, counting its steps.
    const std::string traceFile = logs.File("trace");
    const Outcome whole = RunChild([&] { return s.run(dir.Path()); }, 0, How::Kill, err, traceFile);
    ASSERT_EQ(whole.code, 0) << s.name << ": " << whole.err;
    std::vector<std::string> trace;
    {
      const std::string text = ReadFileBytes(traceFile);
      for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        trace.push_back(text.substr(at, nl - at));
    }
    ASSERT_EQ(static_cast<long>(trace.size()), whole.steps);
    CheckReplacements(s.name, trace);
    const Snapshot after = Take(dir.Path());
    Listing listing = s.reg.empty() ? Listing() : ListCoupons(dir.File(s.reg));
    ASSERT_EQ(listing.error, "") << s.name;
    const Coupons couponsAfter = listing.coupons;
    if (s.coupons == Change::None) {
      ASSERT_EQ(couponsAfter, couponsBefore) << s.name;
    }
    if (s.keepsNumbers) {
      auto numbers = [](const Coupons& c) {
        std::vector<std::string> n;
        for (const std::string& text : c) n.push_back(text.substr(0, text.find('|')));
        return n;
      };
      ASSERT_EQ(numbers(couponsAfter), numbers(couponsBefore)) << s.name;
    }
    for (const auto& [name, bytes] : after) ASSERT_FALSE(IsTemp(name)) << s.name << ": left " << name;
    for (const std::string& name : s.replaced)
      ASSERT_TRUE(after.count(name) && (!before.count(name) || after.at(name) != before.at(name)))
          << s.name << ": " << name << " is not written";

    long stride = 1;
    const std::vector<long> points = StopPoints(whole.steps, s.maxPoints, stride);
    int stops = 0;
    for (How how : {How::Kill, How::Throw}) {
      for (long step : points) {
        Lay(dir.Path(), before);
        const Outcome o = RunChild([&] { return s.run(dir.Path()); }, step, how, err);
        if (step > whole.steps) {
          EXPECT_FALSE(o.stopped) << s.name << ": more steps than the run to the end took";
          continue;
        }
        ASSERT_TRUE(o.stopped) << s.name << ": finished before step " << step << " of " << whole.steps;
        ++stops;
        CheckRound({s, before, after, couponsBefore, couponsAfter, trace, dir.Path(), step, how, o});
        if (HasFatalFailure()) return;
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("steps", static_cast<int>(whole.steps));
    RecordProperty("stops", stops);
    RecordProperty("stride", static_cast<int>(stride));
    std::printf(
        "[ sweep    ] %-24s %4ld steps, %4d stops (kill and failure at %zu points, stride %ld), %.1f s\n",
        s.name.c_str(), whole.steps, stops, points.size() - 1, stride, seconds);
  }
};

}  // namespace

TEST_F(CrashSweep, Create) {
  Run({.name = "create",
       .lay = [](const std::string&) {},
       .run =
           [](const std::string& d) {
             return Cli({"create", d + "/jan.001"});
           },
       .replaced = {"jan.001"}});
}

TEST_F(CrashSweep, CreateOverAnExistingRegister) {
  Run({.name = "create over a register",
       .lay = [](const std::string& d) { MakeRegister(d + "/jan.001", 1, 40); },
       .run =
           [](const std::string& d) {
             return Cli({"create", d + "/jan.001"});
           },
       .replaced = {"jan.$$001", "jan.001"}});
}

TEST_F(CrashSweep, ImportAsNew) {
  Run({.name = "import as new",
       .lay =
           [](const std::string& d) {
             MakeRegister(d + "/feb.001", 1, 40);
             WriteFileBytes(d + "/feb.$1", "an earlier safety copy");
             WriteFileBytes(d + "/feb.xml", Document(500, 60));
             WriteFileBytes(d + "/s.ini", kSettings);
           },
       .run =
           [](const std::string& d) {
             return Cli({"--settings", d + "/s.ini", "import", d + "/feb.xml"});
           },
       .replaced = {"feb.$1", "s.ini", "feb.001"},
       .reg = "feb.001",
       .coupons = Change::Whole,
       .partialOnFailure = true});
}

TEST_F(CrashSweep, ImportAdding) {
  Run({.name = "import adding",
       .lay =
           [](const std::string& d) {
             MakeRegister(d + "/jan.001", 1, 40);
             WriteFileBytes(d + "/add.xml", Document(500, 700));
             WriteFileBytes(d + "/s.ini", kSettings);
           },
       .run =
           [](const std::string& d) {
             return Cli({"--settings", d + "/s.ini", "import", d + "/add.xml", d + "/jan.001"});
           },
       .replaced = {"s.ini"},
       .reg = "jan.001",
       .coupons = Change::Prefix});
}

TEST_F(CrashSweep, ExportXml) {
  Run({.name = "export xml",
       .lay =
           [](const std::string& d) {
             MakeRegister(d + "/jan.001", 1, 40);
             WriteFileBytes(d + "/out.xml", "an earlier export");
             WriteFileBytes(d + "/s.ini", kSettings);
           },
       .run =
           [](const std::string& d) {
             return Cli({"--settings", d + "/s.ini", "export", d + "/jan.001", d + "/out.xml"});
           },
       .replaced = {"out.xml"},
       .reg = "jan.001"});
}

TEST_F(CrashSweep, ExportDbf) {
  Run({.name = "export dbf",
       .lay =
           [](const std::string& d) {
             MakeRegister(d + "/jan.001", 1, 300, 3);
             WriteFileBytes(d + "/out.dbf", "an earlier export");
           },
       .run =
           [](const std::string& d) {
             return Cli({"export", d + "/jan.001", d + "/out.dbf"});
           },
       .replaced = {"jan.001", "out.dbf"},
       .reg = "jan.001"});
}

TEST_F(CrashSweep, Pack) {
  Run({.name = "pack",
       .lay = [](const std::string& d) { MakeRegister(d + "/jan.001", 1, 300, 3); },
       .run =
           [](const std::string& d) {
             return Cli({"pack", d + "/jan.001"});
           },
       .replaced = {"jan.001"},
       .reg = "jan.001"});
}

TEST_F(CrashSweep, Convert) {
  Run({.name = "convert",
       .lay = [](const std::string& d) { WriteFileBytes(d + "/old.002", OldVersionRegister(50)); },
       .run =
           [](const std::string& d) {
             return Cli({"convert", d + "/old.002"});
           },
       .replaced = {"old.002_old", "old.002"},
       .reg = "old.002",
       .coupons = Change::Whole,
       .keepsNumbers = true});
}

TEST_F(CrashSweep, Print) {
  const auto& commands = cli::Commands();
  if (std::none_of(commands.begin(), commands.end(), [](const cli::Command& c) { return c.name == "print"; }))
    GTEST_SKIP() << "built without the report engine";
  Run({.name = "print",
       .lay =
           [](const std::string& d) {
             MakeRegister(d + "/jan.001", 1, 40);
             WriteFileBytes(d + "/jan.001.prn.xml", "an earlier printed document");
             WriteFileBytes(d + "/out.pdf", "%PDF-1.4 an earlier print");
             WriteFileBytes(d + "/s.ini", kSettings);
           },
       .run =
           [](const std::string& d) {
             return Cli({"--settings", d + "/s.ini", "print", d + "/jan.001", "--pdf", d + "/out.pdf",
                         "--month", "3", "--year", "2008"});
           },
       .replaced = {"jan.001.prn.xml", "out.pdf"},
       .reg = "jan.001",
       .maxPoints = 50});
}

TEST_F(CrashSweep, SettingsSave) {
  Run({.name = "settings save",
       .lay = [](const std::string& d) { WriteFileBytes(d + "/s.ini", kSettings); },
       .run =
           [](const std::string& d) {
             return Cli({"--settings", d + "/s.ini", "settings", "KPP", "770201002"});
           },
       .replaced = {"s.ini"}});
}

TEST_F(CrashSweep, CouponAddedThroughTheTable) {
  Run({.name = "coupon added",
       .lay = [](const std::string& d) { MakeRegister(d + "/jan.001", 1, 40); },
       .run =
           [](const std::string& d) {
             OpenRegister r(d + "/jan.001", RegisterKind::Coupon1);
             r.table.Append();
             Recipient(900, "Новикова")(r.table);
             DayF(r.table, "DREG", EncodeDate(2006, 11, 1));
             IntF(r.table, "QTW2", 32);
             r.table.Post();
             r.table.Close();
             return 0;
           },
       .reg = "jan.001",
       .coupons = Change::Whole});
}

TEST_F(CrashSweep, CouponChangedThroughTheTable) {
  Run({.name = "coupon changed",
       .lay = [](const std::string& d) { MakeRegister(d + "/jan.001", 1, 40); },
       .run =
           [](const std::string& d) {
             OpenRegister r(d + "/jan.001", RegisterKind::Coupon1);
             r.table.DisableControls();
             for (r.table.First(); r.table.FieldByName("NCERTIF").AsInteger() != 20;) r.table.Next();
             r.table.EnableControls();
             r.table.Edit();
             SetF(r.table, "LNAME", "Морозова");
             DayF(r.table, "DREG", EncodeDate(2006, 11, 1));
             IntF(r.table, "QTW2", 32);
             r.table.Post();
             r.table.Close();
             return 0;
           },
       .reg = "jan.001",
       .coupons = Change::Whole,
       .tornAtItsWrite = true});
}

TEST_F(CrashSweep, CouponDeletedThroughTheTable) {
  Run({.name = "coupon deleted",
       .lay = [](const std::string& d) { MakeRegister(d + "/jan.001", 1, 40); },
       .run =
           [](const std::string& d) {
             OpenRegister r(d + "/jan.001", RegisterKind::Coupon1);
             r.table.DisableControls();
             for (r.table.First(); r.table.FieldByName("NCERTIF").AsInteger() != 20;) r.table.Next();
             r.table.EnableControls();
             r.table.Delete();
             r.table.Close();
             return 0;
           },
       .reg = "jan.001",
       .coupons = Change::Whole});
}
