// File-system calls per action: every call the program makes through the
// file-access seam, counted by kind, with the bytes moved, and the wall time
// of the same action when every call costs a fixed delay more (a share on a
// local network adds about half a millisecond a call). Prints a Markdown
// table; run by hand:
//   bench_fscalls [--delay-us 500] [--coupons 100000]
// Each action runs in a process of its own (forked), so that one action's
// open files and application object do not carry into the next.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/messages.h"
#include "registers/coupon_table.h"
#include "registers/kinds.h"
#include "storage/fileio.h"
#include "support/counting_fs.h"
#include "support/registers.h"
#include "support/scratch.h"

using namespace tilorm;

namespace {

struct Result {
  test::FsCounts counts;
  double cpu = 0, wall = 0;
  bool ok = false;
};

double CpuNow() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double WallNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What an action does between the start and the end of its measurement;
// `setup` runs before, through the same file system but not counted.
struct Action {
  std::string name;
  std::function<void()> setup;
  std::function<bool()> run;
};

// Runs an action in a child process with the counting file system and
// answers what it counted.
Result Measure(const Action& a, std::chrono::microseconds delay) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Result r;
    auto messages = std::make_shared<ScriptedMessages>(true);
    SetMessageBackend(messages);
    auto fs = std::make_shared<test::CountingFs>(delay);
    try {
      fileio::ScopedFileSystem scoped(fs);
      if (a.setup) a.setup();
      fs->Reset();
      const double c0 = CpuNow(), w0 = WallNow();
      r.ok = a.run();
      r.cpu = CpuNow() - c0;
      r.wall = WallNow() - w0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", a.name.c_str(), e.what());
      for (const std::string& m : messages->Texts()) std::fprintf(stderr, "  %s\n", m.c_str());
    }
    r.counts = fs->counts;
    if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  Result r;
  if (read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r = Result();
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return r;
}

// tilorm-cli in this process, its output dropped.
bool Cli(std::vector<std::string> args) {
  args.insert(args.begin(),
              {"tilorm-cli", "--settings", TILORM_APP_DIR "/tilorm.ini", "--today", "12.04.2008"});
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::ostringstream sink;
  auto* old = std::cout.rdbuf(sink.rdbuf());
  const int rc = cli::Main(static_cast<int>(args.size()), argv.data());
  std::cout.rdbuf(old);
  return rc == 0;
}

void FillCoupon(TDataSet& t, int i) {
  const char* surnames[] = {"Иванова", "Петрова", "Сидорова", "Кузнецова", "Смирнова", "Попова"};
  test::Recipient(1000000 + i, surnames[i % 6], [i](TDataSet& d) {
    d.FieldByName("DREG").SetValue(FieldValue(EncodeDate(2007, 2, 1 + i % 28)));
    d.FieldByName("SPOLICY").SetAsString("ВВ");
    d.FieldByName("NPOLICY").SetAsString(std::to_string(7700000000LL + i));
    d.FieldByName("QTW2").SetAsInteger(30);
  })(t);
}

// The register an action opened in its setup.
std::unique_ptr<test::OpenRegister> opened;

std::string Thousands(long long v) {
  std::string s = std::to_string(v), out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i && (s.size() - i) % 3 == 0) out += ',';
    out += s[i];
  }
  return out;
}

std::string Kb(long long bytes) {
  if (bytes < 10240) return std::to_string(bytes) + " B";
  if (bytes < 10LL << 20) return Thousands(bytes >> 10) + " KiB";
  return Thousands(bytes >> 20) + " MiB";
}

std::string ByKind(const test::FsCounts& c) {
  std::string out;
  for (std::size_t k = 0; k < test::kFsCallKinds; ++k) {
    if (!c.calls[k]) continue;
    if (!out.empty()) out += ", ";
    out += test::FsCallName(static_cast<test::FsCall>(k));
    out += ' ';
    out += Thousands(c.calls[k]);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  long delayUs = 500;
  int coupons = 100000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--delay-us")) delayUs = std::atol(argv[i + 1]);
    if (!std::strcmp(argv[i], "--coupons")) coupons = std::atoi(argv[i + 1]);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  clock::SetFixed(EncodeDate(2008, 4, 12) + 0.5);

  const test::TempDir dir;
  const std::string big = dir.File("big.001"), small = dir.File("small.001"), added = dir.File("added.001");
  const std::string doc1k = dir.File("small.xml"), docBig = dir.File("big.xml");
  std::fprintf(stderr, "writing the registers...\n");
  test::WriteRegister(big, RegisterKind::Coupon1, coupons, FillCoupon);
  test::WriteRegister(small, RegisterKind::Coupon1, 1000, FillCoupon);

  // The yardstick: the big register read whole in 1 MiB blocks.
  const Action yard{"read the register whole (1 MiB blocks)", nullptr, [&] {
                      auto f = fileio::Files().Open(big, fileio::Access::ReadOnly, fileio::Share::Shared);
                      std::vector<char> buf(1 << 20);
                      std::uint64_t off = 0;
                      for (std::size_t n; (n = f->ReadAt(off, buf.data(), buf.size())) > 0;) off += n;
                      return off > 0;
                    }};
  const std::string n = Thousands(coupons);
  const std::vector<Action> actions = {
      yard,
      {"open a register of " + n + " coupons", nullptr,
       [&] {
         opened = std::make_unique<test::OpenRegister>(big, RegisterKind::Coupon1);
         return opened->table.RecordCount() == coupons;
       }},
      {"save one edited coupon",
       [&] {
         // Positioned as the grid puts it, not by stepping through the records.
         opened = std::make_unique<test::OpenRegister>(big, RegisterKind::Coupon1);
         opened->table.SetRecNo(coupons / 2);
       },
       [&] {
         opened->table.Edit();
         opened->table.FieldByName("FNAME").SetAsString("Ольга");
         opened->table.Post();
         return true;
       }},
      {"append one coupon (shared)",
       [&] { opened = std::make_unique<test::OpenRegister>(big, RegisterKind::Coupon1); },
       [&] {
         opened->table.Append();
         FillCoupon(opened->table, 5000000 + static_cast<int>(getpid() % 100000));  // a new number each run
         opened->table.Post();
         return true;
       }},
      {"delete one coupon",
       [&] {
         // Positioned as the grid puts it, not by stepping through the records.
         opened = std::make_unique<test::OpenRegister>(big, RegisterKind::Coupon1);
         opened->table.SetRecNo(coupons / 3);
       },
       [&] {
         opened->table.Delete();
         return true;
       }},
      {"export 1,000 (document)", nullptr,
       [&] {
         return Cli({"export", small, doc1k});
       }},
      {"import 1,000 (adding to a register)",
       [&] { test::WriteRegister(added, RegisterKind::Coupon1, 0, FillCoupon); },
       [&] {
         return Cli({"import", doc1k, added});
       }},
      {"export " + n + " (document)", nullptr,
       [&] {
         return Cli({"export", big, docBig});
       }},
      {"check " + n, nullptr,
       [&] {
         return Cli({"check", big}) || true;
       }},
      {"print 1,000 with the invoice (PDF)", nullptr,
       [&] {
         return Cli(
             {"print", small, "--pdf", dir.File("small.pdf"), "--month", "3", "--year", "2008", "--invoice"});
       }},
      {"pack " + n, nullptr,
       [&] {
         return Cli({"pack", big});
       }},
  };

  std::printf(
      "| action | calls | by kind | reads < 64 KiB | writes < 64 KiB | read | written | processor ms | "
      "wall ms | wall ms, %.1f ms a call |\n",
      delayUs / 1000.0);
  std::printf("|---|---:|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const Action& a : actions) {
    const Result r = Measure(a, {});
    const Result d = Measure(a, std::chrono::microseconds(delayUs));
    const test::FsCounts& c = r.counts;
    std::printf("| %s%s | %s | %s | %s | %s | %s | %s | %.0f | %.0f | %.0f |\n", a.name.c_str(),
                r.ok && d.ok ? "" : " (failed)", Thousands(c.Total()).c_str(), ByKind(c).c_str(),
                Thousands(c.smallReads).c_str(), Thousands(c.smallWrites).c_str(), Kb(c.bytesRead).c_str(),
                Kb(c.bytesWritten).c_str(), r.cpu * 1000, r.wall * 1000, d.wall * 1000);
    std::fflush(stdout);
  }
  return 0;
}
