// tilorm-cli create and pack, run as the user runs them, against registers
// that another process may hold open.
#include <gtest/gtest.h>

#include "cli_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using cli_test::Result;
using cli_test::RunCli;
using cli_test::Slurp;


void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

bool Exists(const std::string& p) { return std::filesystem::exists(p); }

// Another workstation with the register open in shared mode: a read lock on
// the share byte far beyond the data, as every open of a register takes.
class OtherUser {
 public:
  explicit OtherUser(const std::string& path) {
    int ready[2], control[2];
    // Close-on-exec, so that the programs the test starts do not keep the pipes open.
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(control, O_CLOEXEC) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(control[1]);  // else the child never sees the parent let go
      int fd = open(path.c_str(), O_RDWR);
      struct flock fl {};
      fl.l_type = F_RDLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = static_cast<off_t>(1ULL << 40);
      fl.l_len = 1;
      char ok = (fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0) ? 'R' : 'E';
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      char c;
      (void)!read(control[0], &c, 1);
      _exit(0);
    }
    close(ready[1]);
    close(control[0]);
    control_ = control[1];
    char ok = 0;
    if (read(ready[0], &ok, 1) != 1) ok = 0;
    close(ready[0]);
    ok_ = ok == 'R';
  }
  ~OtherUser() {
    close(control_);
    kill(pid_, SIGKILL);  // it only holds a lock: never wait on it
    int st;
    waitpid(pid_, &st, 0);
  }
  bool Ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  int control_ = -1;
  bool ok_ = false;
};

class CliRegisters : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tilorm-cli-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string File(const std::string& n) const { return dir + "/" + n; }
  std::string dir;
};

unsigned U16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

}  // namespace

TEST_F(CliRegisters, CreateEveryKind) {
  struct {
    const char* name;
    unsigned headerLength, recordLength;
  } cases[] = {{"jan.001", 865, 484}, {"jan.002", 1633, 573}, {"jan.031", 2529, 1597}, {"jan.032", 2529, 1597}};
  for (const auto& c : cases) {
    Result r = RunCli({"--today", "15.03.2007", "create", File(c.name)});
    ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, "");
    std::string b = Slurp(File(c.name));
    ASSERT_EQ(b.size(), c.headerLength) << c.name;
    EXPECT_EQ(b.substr(0, 4), std::string("\x03\x6B\x03\x0F", 4));  // the creation date follows --today
    EXPECT_EQ(U16(b, 8), c.headerLength);
    EXPECT_EQ(U16(b, 10), c.recordLength);
    EXPECT_EQ(b[14], 4);
    EXPECT_EQ(b.back(), '\x0D');
    EXPECT_FALSE(Exists(File(std::string(c.name).replace(4, 0, "$$"))));  // nothing to keep
  }
}

TEST_F(CliRegisters, CreateKeepsTheSafetyCopy) {
  std::string p = File("jan.031");
  Spit(p, "coupons of January");
  ASSERT_EQ(RunCli({"create", p}).code, 0);
  EXPECT_EQ(Slurp(File("jan.$$031")), "coupons of January");
  EXPECT_EQ(Slurp(p).size(), 2529u);
  // A second New overwrites the older copy.
  std::string empty = Slurp(p);
  ASSERT_EQ(RunCli({"create", p}).code, 0);
  EXPECT_EQ(Slurp(File("jan.$$031")), empty);
}

TEST_F(CliRegisters, CreateRefusals) {
  Result r = RunCli({"create", File("jan.xml")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "Неизвестный тип реестра \"" + File("jan.xml") +
                       "\": расширение должно быть .001, .002, .031 или .032.\n");
  EXPECT_FALSE(Exists(File("jan.xml")));

  std::string p = File("feb.001");
  Spit(p, "in use");
  OtherUser other(p);
  ASSERT_TRUE(other.Ok());
  r = RunCli({"create", p});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "Файл \"" + p + "\" используется другим процессом.\n");
  EXPECT_EQ(Slurp(p), "in use");
}

TEST_F(CliRegisters, PackDropsDeletedCoupons) {
  std::string p = File("mar.001");
  ASSERT_EQ(RunCli({"--today", "01.04.2007", "create", p}).code, 0);
  std::string b = Slurp(p);
  std::string live(484, 'a'), dead(484, 'b');
  live[0] = ' ';
  dead[0] = '*';
  b += live + dead + live + "\x1A";
  b[4] = 3;
  Spit(p, b);
  Result r = RunCli({"pack", p});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string want = b.substr(0, 865) + live + live + "\x1A";
  want[4] = 2;
  EXPECT_EQ(Slurp(p), want);
  EXPECT_FALSE(Exists(p + ",old"));
  EXPECT_FALSE(Exists(p + ",new"));
}

TEST_F(CliRegisters, PackRefusals) {
  std::string p = File("apr.002");
  ASSERT_EQ(RunCli({"create", p}).code, 0);
  std::string b = Slurp(p) + "*" + std::string(572, 'x');
  b[4] = 1;
  Spit(p, b);
  {
    OtherUser other(p);
    ASSERT_TRUE(other.Ok());
    Result r = RunCli({"pack", p});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "Реестр используется другим пользователем, упаковка не выполнена.\n");
    EXPECT_EQ(Slurp(p), b);
    EXPECT_FALSE(Exists(p + ",old"));
  }
  EXPECT_EQ(RunCli({"pack", p}).code, 0);  // free again

  Result r = RunCli({"pack", File("none.001")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "Table " + File("none.001") + " does not exist.\n");
  Spit(File("broken.001"), std::string(40, '\0'));
  r = RunCli({"pack", File("broken.001")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "Повреждён заголовок таблицы: в файле нет описаний полей.\n");
  EXPECT_EQ(Slurp(File("broken.001")), std::string(40, '\0'));
}
