// The shared register folder: tilorm-cli run as real processes, killed in
// the middle of its writes, stopped by a failing safety copy, and run among
// links another clerk planted. No register may be lost and no file outside
// the commands' own may change.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "cli_run.h"
#include "support/bytes.h"
#include "support/scratch.h"

namespace {

using cli_test::RunCli;
using namespace tilorm::test;

std::string Document(int coupons) {
  std::string d =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><?BSERTIF1 version=\"0.1\" "
      "povers=\"10\"?><BIRTH_SERTIF><HEADER FROM=\"\" TO=\"\" DATE=\"2008.03.15\"/>";
  for (int i = 1; i <= coupons; ++i)
    d += "<BTAL1 CHK=\"0\" ><CERTIF SCERTIF=\"\xC2\" NCERTIF=\"" + std::to_string(i) +
         "\" DCERTIF=\"2008.01.10\" /><PERSON LNAME=\"\xC8\xE2\xE0\xED\xEE\xE2\xE0\" /></BTAL1>";
  return d + "</BIRTH_SERTIF>";
}

// The live coupons of a register, as dump lists them (one line each).
long Coupons(const std::string& reg) {
  auto r = RunCli({"dump", reg});
  if (r.code != 0) return -1;
  long n = 0;
  for (char c : r.out) n += c == '\n';
  return n;
}

// Starts tilorm-cli and kills it (-9) after `ms` milliseconds.
void RunKilledAfter(const std::vector<std::string>& args, int ms) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    std::string prog = TILORM_APP_DIR "/tilorm-cli";
    argv.push_back(prog.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    freopen("/dev/null", "w", stdout);
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  kill(pid, SIGKILL);
  int st = 0;
  waitpid(pid, &st, 0);
}

TEST(CliSafety, ImportAsNewKilledLeavesTheOldRegisterOrTheWholeNewOne) {
  TempDir dir;
  const std::string ini = dir.File("s.ini"), doc = dir.File("feb.xml"), reg = dir.File("feb.001");
  WriteFileBytes(doc, Document(3));
  ASSERT_EQ(RunCli({"--settings", ini, "import", doc}).code, 0);
  ASSERT_EQ(Coupons(reg), 3);
  const std::string old = ReadFileBytes(reg);
  WriteFileBytes(doc, Document(20000));
  for (int ms : {5, 30, 80, 200, 500}) {
    RunKilledAfter({"--settings", ini, "import", doc}, ms);
    const long n = Coupons(reg);
    EXPECT_TRUE(n == 3 || n == 20000) << "killed after " << ms << " ms: " << n << " coupons";
    if (n != 3) break;  // the import finished before the kill
    // The natural rerun keeps the old register as its safety copy.
    ASSERT_EQ(RunCli({"--settings", ini, "import", doc}).code, 0);
    EXPECT_EQ(Coupons(reg), 20000) << ms;
    EXPECT_EQ(ReadFileBytes(dir.File("feb.$1")), old) << ms;
    WriteFileBytes(reg, old);
  }
}

TEST(CliSafety, AFailedSafetyCopyStopsTheImportBeforeAnythingIsReplaced) {
  TempDir dir;
  const std::string ini = dir.File("s.ini"), doc = dir.File("feb.xml"), reg = dir.File("feb.001");
  WriteFileBytes(doc, Document(3));
  ASSERT_EQ(RunCli({"--settings", ini, "import", doc}).code, 0);
  const std::string before = ReadFileBytes(reg);
  std::filesystem::create_directory(dir.File("feb.$1"));  // the copy cannot take this name
  WriteFileBytes(doc, Document(5));
  auto r = RunCli({"--settings", ini, "import", doc});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("Не удалось сохранить копию реестра"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(reg), before);
}

// Another clerk of the group plants links, at every name the commands used
// to write through, to a file of the victim's; the victim's commands work
// or say why, and the file stays as it was.
TEST(CliSafety, PlantedLinksAreNeverWrittenThrough) {
  TempDir dir;
  const std::string victim = dir.File("private.txt");
  WriteFileBytes(victim, "the victim's own\n");
  const std::string ini = dir.File("s.ini"), doc = dir.File("jan.xml"), reg = dir.File("jan.001");
  WriteFileBytes(doc, Document(4));
  ASSERT_EQ(RunCli({"--settings", ini, "import", doc}).code, 0);
  for (const char* name :
       {"jan.$$001", "jan.$1", "out.xml.tmp~", "out.dbf.tmp~", "out.xml", "out.dbf", "jan.001,old",
        "jan.001,new", "$prn.xml.tmp~", "jan.001.prn.xml", "out.pdf", "out.pdf.part", "s.ini.tmp"})
    ASSERT_EQ(symlink(victim.c_str(), dir.File(name).c_str()), 0) << name;
  const std::vector<std::vector<std::string>> commands = {
      {"--settings", ini, "import", doc},
      {"--settings", ini, "export", reg, dir.File("out.xml")},
      {"--settings", ini, "export", reg, dir.File("out.dbf")},
      {"--settings", ini, "pack", reg},
      {"--settings", ini, "print", reg, "--pdf", dir.File("out.pdf"), "--month", "3", "--year", "2008"},
      {"--settings", ini, "settings", "INN", "7701234567"},
  };
  for (const auto& c : commands) {
    auto r = RunCli(c);
    EXPECT_TRUE(r.code == 0 || !r.err.empty()) << c[2] << ": failed without a word";
    EXPECT_EQ(ReadFileBytes(victim), "the victim's own\n") << c[2];
  }
  EXPECT_EQ(Coupons(reg), 4);
}

}  // namespace
