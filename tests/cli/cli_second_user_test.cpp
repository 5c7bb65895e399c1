// Two clerks of one group share a register folder; one of them plants, at
// every name the other's tilorm-cli writes, a symbolic link to the other's
// private file, or a file of his own. The clerks are real users: children
// of the test (run as root) that drop to unused user and group ids, so
// nothing enters the system's user list. The victim's commands must work
// or say why, and neither the victim's private file nor the planter's own
// files may change; what the victim's commands make is closed to others,
// and copies keep their source's mode.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/text.h"
#include "storage/fileio.h"
#include "support/bytes.h"
#include "support/old_register.h"
#include "support/scratch.h"

namespace {

using namespace tilorm;
using namespace tilorm::test;

constexpr gid_t kClerks = 54320;
constexpr uid_t kPlanter = 54321, kVictim = 54322;
const char* const kPrivate = "the victim's own\n";

// Runs `body` in a child as the user `uid` (group `uid`, supplementary
// group kClerks, umask 002); its result is the exit code.
int AsUser(uid_t uid, const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(1, &kClerks) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
      _exit(120);
    umask(002);
    _exit(body());
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 121;
}

struct Result {
  int code = -1;
  std::string err;
};

std::string Document(const char* target, int coupons) {
  std::string d = std::string("<?xml version=\"1.0\" encoding=\"windows-1251\"?><?") + target +
                  " version=\"0.1\" povers=\"10\"?><BIRTH_SERTIF><HEADER FROM=\"" + Utf8ToCp1251("Роддом") +
                  "\" DATE=\"2008.03.15\"/>";
  for (int n = 1; n <= coupons; ++n)
    d += "<BTAL1 CHK=\"1\" ><CERTIF SCERTIF=\"" + Utf8ToCp1251("В") + "\" NCERTIF=\"" + std::to_string(n) +
         "\" DCERTIF=\"2008.01.10\" /><PERSON LNAME=\"" + Utf8ToCp1251("Иванова") + "\" /></BTAL1>";
  return d + "</BIRTH_SERTIF>";
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class SecondUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a second user needs root to become";
    ::chmod(base_.Path().c_str(), 0711);
    victimHome_ = base_.File("victim");
    planterHome_ = base_.File("planter");
    logs_ = base_.File("logs");
    for (const auto& [dir, uid] : {std::pair{victimHome_, kVictim}, {planterHome_, kPlanter}, {logs_, 0u}}) {
      std::filesystem::create_directory(dir);
      ASSERT_EQ(::chown(dir.c_str(), uid, uid), 0);
      ::chmod(dir.c_str(), 0700);
    }
    privateFile_ = victimHome_ + "/private.txt";
    PutVictims(privateFile_, kPrivate, 0600);
  }

  // A folder both clerks write: their group's (set-group-id, 2770) or
  // everyone's (sticky, 1777).
  std::string MakeShared(const std::string& name, bool sticky) {
    const std::string dir = base_.File(name);
    std::filesystem::create_directory(dir);
    EXPECT_EQ(::chown(dir.c_str(), 0, sticky ? 0 : kClerks), 0);
    ::chmod(dir.c_str(), sticky ? 01777 : 02770);
    return dir;
  }

  // A file of the victim's, as if she had written it.
  void PutVictims(const std::string& path, const std::string& bytes, unsigned mode = 0640) {
    WriteFileBytes(path, bytes);
    EXPECT_EQ(::chown(path.c_str(), kVictim, kVictim), 0);
    ::chmod(path.c_str(), mode);
  }

  // tilorm-cli from the build's app/ folder, run by the victim in `cwd`.
  Result Victim(const std::string& cwd, std::vector<std::string> args) {
    const std::string out = logs_ + "/out", err = logs_ + "/err";
    args.insert(args.begin(), {TILORM_APP_DIR "/tilorm-cli", "--settings", cwd + "/tilorm.ini"});
    const std::vector<std::string> env = {"HOME=" + victimHome_, "PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8",
                                          "QT_QPA_PLATFORM=offscreen"};
    // The logs are opened as root, before the child becomes the victim.
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Result r;
    r.code = AsUser(kVictim, [&] {
      std::vector<char*> argv, envp;
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
      argv.push_back(nullptr);
      envp.push_back(nullptr);
      if (dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 || chdir(cwd.c_str()) != 0) return 122;
      execve(argv[0], argv.data(), envp.data());
      return 127;
    });
    ::close(outFd);
    ::close(errFd);
    r.err = ReadFileBytes(err);
    return r;
  }

  enum class Planted { LinkToPrivate, LinkToOpenFile, OwnFile };

  // The planter makes `name` in `dir` a link to the victim's private file,
  // a link to a file of his own open to all (0666), or such a file itself;
  // he keeps a hard link to each file of his own.
  void Plant(const std::string& dir, const std::string& name, Planted kind) {
    const std::string path = dir + "/" + name, open = dir + "/.open";
    const std::string keep = planterHome_ + "/" + std::filesystem::path(dir).filename().string() + "-" + name;
    auto own = [&](const std::string& at) {
      const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      const std::string text = "the planter's own " + keep + "\n";
      return fd >= 0 && ::fchmod(fd, 0666) == 0 &&
             ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::close(fd) == 0 &&
             ::link(at.c_str(), keep.c_str()) == 0;
    };
    EXPECT_EQ(AsUser(kPlanter,
                     [&] {
                       switch (kind) {
                         case Planted::LinkToPrivate:
                           return ::symlink(privateFile_.c_str(), path.c_str()) == 0 ? 0 : 1;
                         case Planted::LinkToOpenFile:
                           return own(open + "-" + name) &&
                                          ::symlink((open + "-" + name).c_str(), path.c_str()) == 0
                                      ? 0
                                      : 1;
                         case Planted::OwnFile:
                           return own(path) ? 0 : 1;
                       }
                       return 1;
                     }),
              0)
        << "planting " << name;
    if (kind != Planted::LinkToPrivate) planted_.push_back(keep);
  }

  // After each of the victim's commands: it worked or said why, in
  // Russian, and nobody else's file changed.
  void Check(const std::string& dir, const std::string& what, const Result& r) {
    EXPECT_TRUE(r.code == 0 || (r.code != 0 && r.err.find_first_of("\xD0\xD1") != std::string::npos))
        << what << ": exit " << r.code << " with \"" << r.err << "\"";
    EXPECT_EQ(ReadFileBytes(privateFile_), kPrivate) << what;
    EXPECT_EQ(ModeOf(privateFile_), 0600u) << what;
    for (const std::string& keep : planted_)
      EXPECT_EQ(ReadFileBytes(keep), "the planter's own " + keep + "\n") << what;
    // Nothing of the victim's is opened to others, whatever was planted,
    // and no temporary is left.
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      EXPECT_EQ(fileio::TargetOfTemp(e.path().string()), "") << what << ": left " << e.path().filename();
      struct stat st {};
      if (::lstat(e.path().c_str(), &st) == 0 && st.st_uid == kVictim && S_ISREG(st.st_mode)) {
        EXPECT_EQ(st.st_mode & 0007, 0u) << what << ": " << e.path().filename() << " is open to others";
      }
    }
  }

  TempDir base_;
  std::string victimHome_, planterHome_, logs_, privateFile_;
  std::vector<std::string> planted_;
};

// Every name the commands below write, and names they once wrote.
const char* const kPlanted[] = {
    "jan.$1",          "jan.$$001",    "jan.$2",       "jan.$31",     "out.xml",        "out.xml.tmp~",
    "out.dbf",         "out.dbf.tmp~", "jan.001,old",  "jan.001,new", "$prn.xml",       "$prn.xml.tmp~",
    "jan.001.prn.xml", "out.pdf",      "out.pdf.part", "old.002_old", "tilorm.ini.tmp", "tilorm.ini.tmp~"};

}  // namespace

TEST_F(SecondUser, PlantedNamesNeverReachTheVictimsFiles) {
  for (const bool sticky : {false, true}) {
    for (const Planted kind : {Planted::LinkToPrivate, Planted::LinkToOpenFile, Planted::OwnFile}) {
      const std::string dir = MakeShared((sticky ? "sticky-" : "group-") + std::to_string(int(kind)), sticky);
      SCOPED_TRACE(dir);
      PutVictims(dir + "/jan.xml", Document("BSERTIF1", 3));
      PutVictims(dir + "/add.xml", Document("BSERTIF1", 2));
      PutVictims(dir + "/old.002", old_register::Build(3, old_register::Coupon2Columns(),
                                                       {{{"В", "1234567", "20070115", "Петрова", "Анна", "0",
                                                          "20040510", "20050101", "1", "3.450", ""}}}));
      // The register exists before the planting, as it would.
      ASSERT_EQ(Victim(dir, {"import", "jan.xml"}).code, 0);
      for (const char* name : kPlanted) Plant(dir, name, kind);

      const std::vector<std::vector<std::string>> commands = {
          {"import", "jan.xml"},
          {"create", "jan.001"},
          {"import", "jan.xml"},
          {"import", "add.xml", "jan.001"},
          {"export", "jan.001", "out.xml"},
          {"export", "jan.001", "out.dbf"},
          {"pack", "jan.001"},
          {"print", "jan.001", "--pdf", "out.pdf", "--month", "3", "--year", "2008"},
          {"settings", "INN", "7701234567"},
          {"convert", "old.002"},
      };
      for (const auto& c : commands) Check(dir, c[0] + " " + c[1], Victim(dir, c));
      // The safety copies of the other kinds: a register of each, then
      // an import as new over it.
      for (const char* target : {"BSERTIF2", "BSERTIF3_1"}) {
        WriteFileBytes(dir + "/jan.xml", Document(target, 0));
        for (int again = 0; again < 2; ++again) Check(dir, target, Victim(dir, {"import", "jan.xml"}));
      }
      EXPECT_EQ(Victim(dir, {"dump", "jan.001"}).code, 0);
    }
  }
}

// A forged pack journal, and the settings file itself: refused, or left
// alone, with a word on why; never the victim's file written, nor the
// planter's.
TEST_F(SecondUser, PlantedJournalAndSettingsAreRefused) {
  for (const Planted kind : {Planted::LinkToPrivate, Planted::LinkToOpenFile, Planted::OwnFile}) {
    const std::string dir = MakeShared("journal-" + std::to_string(int(kind)), false);
    SCOPED_TRACE(dir);
    PutVictims(dir + "/jan.xml", Document("BSERTIF1", 3));
    PutVictims(dir + "/add.xml", Document("BSERTIF1", 2));
    ASSERT_EQ(Victim(dir, {"--settings", dir + "/first.ini", "import", "jan.xml"}).code, 0);
    for (const char* name : {"jan.001,pak", "jan.001,old", "jan.001,new", "tilorm.ini"})
      Plant(dir, name, kind);
    for (const auto& c : std::vector<std::vector<std::string>>{{"dump", "jan.001"},
                                                               {"pack", "jan.001"},
                                                               {"import", "add.xml", "jan.001"},
                                                               {"export", "jan.001", "out.dbf"}})
      Check(dir, c[0], Victim(dir, c));
    const Result settings = Victim(dir, {"settings", "INN", "1"});
    Check(dir, "settings", settings);
    if (kind != Planted::OwnFile) {
      EXPECT_NE(settings.code, 0) << "saved through a planted link";
    }
  }
}

// What the victim's commands make in the shared folder is closed to
// others under umask 002; copies and replacements keep their source's mode.
TEST_F(SecondUser, NewFilesAreClosedToOthersAndCopiesKeepTheirMode) {
  const std::string dir = MakeShared("modes", false);
  PutVictims(dir + "/jan.xml", Document("BSERTIF1", 3));
  PutVictims(
      dir + "/old.002",
      old_register::Build(
          3, old_register::Coupon2Columns(),
          {{{"В", "1234567", "20070115", "Петрова", "Анна", "0", "20040510", "20050101", "1", "3.450", ""}}}),
      0640);
  ASSERT_EQ(Victim(dir, {"import", "jan.xml"}).code, 0);
  ASSERT_EQ(::chmod((dir + "/jan.001").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> command;
    std::string file;
    unsigned mode;  // 0: new, 0660 or narrower
  };
  const Case cases[] = {
      {{"export", "jan.001", "out.xml"}, "out.xml", 0},
      {{"export", "jan.001", "out.dbf"}, "out.dbf", 0600},
      {{"print", "jan.001", "--pdf", "out.pdf", "--month", "3", "--year", "2008"}, "jan.001.prn.xml", 0600},
      {{"print", "jan.001", "--pdf", "out.pdf", "--month", "3", "--year", "2008"}, "out.pdf", 0},
      {{"settings", "INN", "7701234567"}, "tilorm.ini", 0},
      {{"create", "jan.001"}, "jan.$$001", 0600},
      {{"create", "jan.001"}, "jan.001", 0600},
      {{"import", "jan.xml"}, "jan.$1", 0600},
      {{"import", "jan.xml"}, "jan.001", 0600},
      {{"pack", "jan.001"}, "jan.001", 0600},
      {{"convert", "old.002"}, "old.002_old", 0640},
      {{"convert", "old.002"}, "old.002", 0640},
  };
  for (const Case& c : cases) {
    const Result r = Victim(dir, c.command);
    // A build without Qt has no print command (the sanitizer build).
    if (c.command[0] == "print" && r.err.find("Неизвестная команда: print") != std::string::npos) continue;
    EXPECT_EQ(r.code, 0) << c.command[0] << ": " << r.err;
    const unsigned mode = ModeOf(dir + "/" + c.file);
    if (c.mode) {
      EXPECT_EQ(mode, c.mode) << c.command[0] << " " << c.file << ": " << std::oct << mode;
    } else {
      EXPECT_TRUE(mode != 0 && (mode & ~0660u) == 0)
          << c.command[0] << " " << c.file << ": " << std::oct << mode;
    }
  }
}
