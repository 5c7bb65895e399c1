// A pack killed at any moment loses no coupon: a real pack process is
// stopped at each of its writes (half-way through the write, for the torn
// case), and the next open must show exactly the live coupons of before.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "mtdbf_fixture.h"
#include "support/stopping_fs.h"

using namespace tilorm;
using namespace tilorm::test;
using tilorm::test::ReadFileBytes;
using tilorm::test::WriteFileBytes;

namespace {

// Runs a pack in a child process that dies at step `killAt`. True when the
// child was killed, false when the pack finished before that step.
bool PackKilledAt(const std::string& path, int killAt) {
  pid_t pid = fork();
  if (pid == 0) {
    fileio::SetFileSystem(std::make_shared<StoppingFs>(killAt));
    int code = 0;
    try {
      code = dbf::PackTable(path, 0, "", false) == dbf::PackResult::Packed ? 0 : 2;
    } catch (...) {
      code = 3;
    }
    _exit(code);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) return true;
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "pack at step " << killAt << " status " << st;
  return false;
}

// The live coupons by number, with their surnames.
std::map<int, std::string> LiveCoupons(TmDbfTable& t) {
  std::map<int, std::string> out;
  t.DisableControls();
  for (t.First(); !t.Eof(); t.Next()) {
    const int n = t.FieldByName("NCERTIF").AsInteger();
    EXPECT_TRUE(out.emplace(n, t.FieldByName("LNAME").AsString()).second) << "coupon " << n << " twice";
  }
  t.EnableControls();
  return out;
}

bool Exists(const std::string& p) { return fileio::Files().Exists(p); }

// A register of two blocks of the copy's size, every third coupon deleted.
std::map<int, std::string> FillRegister(Register& reg) {
  auto t = reg.Create(true);
  t->SetConverting(true);
  for (int i = 1; i <= 20000; ++i) Register::Add(*t, "В", i, ("Фамилия " + std::to_string(i)).c_str());
  t->SetConverting(false);
  t->DisableControls();
  for (t->First(); !t->Eof();) {
    if (t->FieldByName("NCERTIF").AsInteger() % 3 == 0)
      t->Delete();
    else
      t->Next();
  }
  t->EnableControls();
  return LiveCoupons(*t);
}

}  // namespace

TEST(DbfPackRecovery, KilledAtEveryStepTheNextOpenShowsTheSameCoupons) {
  Register reg;
  const auto before = FillRegister(reg);
  ASSERT_EQ(before.size(), 13334u);
  ASSERT_GT(reg.Bytes().size(), 1u << 20);
  const std::string original = reg.Bytes();
  const auto files = dbf::PackFilesOf(reg.path);

  int killed = 0;
  for (int step = 1; step < 200; ++step) {
    WriteFileBytes(reg.path, original);
    const bool died = PackKilledAt(reg.path, step);
    {
      auto t = reg.Open();
      EXPECT_EQ(LiveCoupons(*t), before) << "killed at step " << step;
    }
    EXPECT_FALSE(Exists(files.marker)) << step;
    EXPECT_FALSE(Exists(files.old)) << step;
    EXPECT_FALSE(Exists(files.packed)) << step;
    // Whatever the open settled on packs on as usual.
    EXPECT_EQ(dbf::PackTable(reg.path, 0, "", false), dbf::PackResult::Packed);
    EXPECT_EQ(reg.Bytes().size(), kHeaderLen + before.size() * kRecSize + 1) << step;
    if (!died) break;
    ++killed;
  }
  // Copies, syncs, marker, copy-back in two blocks, clean-up: well over a dozen.
  EXPECT_GT(killed, 12);
}

TEST(DbfPackRecovery, PacksRacingEachOtherNeverSeeAnInterruptedPack) {
  Register reg;
  {
    auto t = reg.Create();
    for (int i = 1; i <= 300; ++i) Register::Add(*t, "В", i, "Имя");
  }
  // Two workstations pack, and a third opens, over and over: each pack
  // either packs or finds the register in use, never a pack of the other's
  // taken for an interrupted one.
  auto worker = [&](bool packs) {
    pid_t pid = fork();
    if (pid == 0) {
      int bad = 0;
      for (int round = 0; round < 40; ++round) {
        try {
          if (packs) {
            (void)dbf::PackTable(reg.path, 0, "", false);
          } else {
            auto t = MakeTable(reg.path);
            t->Open();
            bad += t->RecordCount() != 300;
          }
        } catch (const fileio::EFileInUse&) {
          // Someone packs or holds it right now: the next round tries again.
        } catch (const std::exception& e) {
          std::fprintf(stderr, "round %d: %s\n", round, e.what());
          ++bad;
        }
      }
      _exit(bad > 0 ? 1 : 0);
    }
    return pid;
  };
  pid_t a = worker(true), b = worker(true), c = worker(false);
  for (pid_t pid : {a, b, c}) {
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "worker " << pid;
  }
  EXPECT_FALSE(dbf::PackInterrupted(reg.path));
  EXPECT_FALSE(Exists(dbf::PackFilesOf(reg.path).old));
  auto t = reg.Open();
  EXPECT_EQ(t->RecordCount(), 300);
}
