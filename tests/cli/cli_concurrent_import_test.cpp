// Workstations importing into one register at once, as real tilorm-cli
// processes: every import finishes, reports exactly the coupons of its own
// document, and the register ends with each of them once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "cli_run.h"
#include "core/text.h"
#include "support/bytes.h"
#include "support/scratch.h"

namespace {

using namespace tilorm;
using namespace tilorm::test;

// A coupon 1 document of `count` coupons numbered from `first`.
std::string Document(int first, int count) {
  // The document declares windows-1251, so every Cyrillic text goes through Utf8ToCp1251 to match.
  // Numbers and dates stay ASCII.
  std::string d =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><?BSERTIF1 version=\"0.1\" povers=\"10\"?>"
      "<BIRTH_SERTIF><HEADER FROM=\"" +
      Utf8ToCp1251("Роддом") + "\" DATE=\"2008.03.15\"/>";
  // Holds coupons first through first + count - 1, one BTAL1 element each: Document(201, 200)
  // holds 201 to 400.
  for (int n = first; n < first + count; ++n)
    d += "<BTAL1 CHK=\"1\" ><CERTIF SCERTIF=\"" + Utf8ToCp1251("В") + "\" NCERTIF=\"" + std::to_string(n) +
         "\" DCERTIF=\"2008.01.10\" /><PERSON LNAME=\"" + Utf8ToCp1251("Иванова") + "\" /></BTAL1>";
  return d + "</BIRTH_SERTIF>";
}

// Starts tilorm-cli with its output into files.
pid_t Start(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
  pid_t pid = fork();
  if (pid == 0) {
    // TILORM_APP_DIR must expand to a string literal, since it is joined to "/tilorm-cli" at
    // compile time.
    std::vector<std::string> all = {TILORM_APP_DIR "/tilorm-cli"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // execv needs char*, so the pointers come from the non-const strings in all, which outlive the
    // call.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit code 126 marks a failed redirection, which sets it apart from 127, an execv that
    // returned.
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

TEST(CliConcurrentImport, ImportsAddingAtOnceEachAddTheirOwnDocument) {
  // 4 imports of 200 coupons each over 3 rounds make 2400 coupons in all.
  constexpr int kImports = 4, kEach = 200, kRounds = 3;
  TempDir dir;
  const std::string ini = dir.File("tilorm.ini"), reg = dir.File("jan.001");
  ASSERT_EQ(cli_test::RunCli({"--settings", ini, "create", reg}).code, 0);
  int number = 1;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> kids;
    // number moves on by kEach for each import and carries over between rounds, so round 1 starts
    // at 801 and no two documents share a coupon.
    for (int i = 0; i < kImports; ++i, number += kEach) {
      const std::string doc = dir.File("d" + std::to_string(i) + ".xml");
      WriteFileBytes(doc, Document(number, kEach));
      kids.push_back(Start({"--settings", ini, "import", doc, reg}, doc + ".out", doc + ".err"));
    }
    // Waits for all of a round's imports before the next round overwrites their document and
    // output files.
    for (int i = 0; i < kImports; ++i) {
      int st = 0;
      waitpid(kids[static_cast<std::size_t>(i)], &st, 0);
      const std::string doc = dir.File("d" + std::to_string(i) + ".xml");
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0)
          << "round " << round << ", import " << i << ": status " << st << ", "
          << ReadFileBytes(doc + ".err");
      EXPECT_EQ(ReadFileBytes(doc + ".out"), "Добавлено записей " + std::to_string(kEach) + "\n")
          << "round " << round << ", import " << i;
    }
  }
  // Each coupon once, none lost, none twice.
  const auto dump = cli_test::RunCli({"dump", reg});
  ASSERT_EQ(dump.code, 0) << dump.err;
  std::map<int, int> seen;
  // The key is 10 characters long, so stoi reads the number that follows it. ++at resumes the
  // search past the match.
  for (std::size_t at = 0; (at = dump.out.find("\"NCERTIF\":", at)) != std::string::npos; ++at)
    ++seen[std::stoi(dump.out.substr(at + 10))];
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kImports * kEach * kRounds));
  for (const auto& [n, times] : seen) EXPECT_EQ(times, 1) << "coupon " << n;
  // With 2400 distinct numbers, a lowest of 1 and a highest of 2400 mean every number from every
  // document is present.
  EXPECT_EQ(seen.begin()->first, 1);
  EXPECT_EQ(seen.rbegin()->first, kImports * kEach * kRounds);
}

}  // namespace
