// Several workstations on one register, played by real separate processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <vector>

#include "mtdbf_fixture.h"
#include "support/errors.h"
#include "support/holder.h"

using namespace tilorm;
using namespace tilorm::test;

namespace {

// Runs `body` in a child process; its answer is the exit code (an
// exception is 99).
pid_t Spawn(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child %d: %s\n", static_cast<int>(getpid()), e.what());
    } catch (...) {
    }
    _exit(code);
  }
  return pid;
}

int Wait(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 100;
}

// A one-shot start signal for children.
struct Gate {
  int fd[2];
  Gate() {
    if (pipe(fd) != 0) std::abort();
  }
  ~Gate() {
    close(fd[0]);
    if (fd[1] >= 0) close(fd[1]);
  }
  void WaitOpen() {
    close(fd[1]);
    char c;
    (void)!read(fd[0], &c, 1);
  }
  void Open() {
    close(fd[1]);
    fd[1] = -1;
  }
};

}  // namespace

TEST(DbfProcesses, TwoWritersAppendingAtOnceLoseNothing) {
  Register reg;
  reg.Create()->Close();
  Gate gate;
  auto writer = [&](int base) {
    return Spawn([&, base] {
      gate.WaitOpen();
      auto t = MakeTable(reg.path);
      t->Open();
      for (int i = 0; i < 500; ++i) {
        t->Append();
        t->FieldByName("SCERTIF").SetAsString("В");
        t->FieldByName("NCERTIF").SetAsInteger(base + i);
        t->FieldByName("LNAME").SetAsString("Писатель " + std::to_string(base));
        // A user whose post meets the other's lock twice posts again.
        for (int attempt = 0;; ++attempt) {
          try {
            t->Post();
            break;
          } catch (const EDBFError&) {
            if (attempt > 20) return 2;
          }
        }
      }
      return t->RecordCount() >= 500 ? 0 : 3;
    });
  };
  pid_t a = writer(10000), b = writer(20000);
  gate.Open();
  EXPECT_EQ(Wait(a), 0);
  EXPECT_EQ(Wait(b), 0);
  EXPECT_EQ(reg.HeaderCount(), 1000u);
  EXPECT_EQ(reg.Bytes().size(), kHeaderLen + 1000 * kRecSize + 1);
  auto t = reg.Open();
  ASSERT_EQ(t->RecordCount(), 1000);
  std::set<int> numbers;
  t->DisableControls();
  for (t->First(); !t->Eof(); t->Next()) {
    const int n = t->FieldByName("NCERTIF").AsInteger();
    numbers.insert(n);
    EXPECT_EQ(t->FieldByName("LNAME").AsString(), "Писатель " + std::to_string(n / 10000 * 10000));
  }
  t->EnableControls();
  EXPECT_EQ(numbers.size(), 1000u);
  EXPECT_EQ(*numbers.begin(), 10000);
  EXPECT_EQ(*numbers.rbegin(), 20499);
}

// Large imports at once: each bulk load waits for the others' blocks instead
// of giving up, and counts only the coupons it added itself.
TEST(DbfProcesses, BulkLoadsAtOnceAllFinishAndCountTheirOwn) {
  Register reg;
  reg.Create()->Close();
  Gate gate;
  constexpr int kLoaders = 4, kEach = 6000;
  std::vector<pid_t> kids;
  for (int w = 0; w < kLoaders; ++w)
    kids.push_back(Spawn([&, w] {
      gate.WaitOpen();
      auto t = MakeTable(reg.path);
      t->Open();
      t->DisableControls();
      t->SetConverting(true);
      for (int i = 0; i < kEach; ++i) Register::Add(*t, "В", w * 100000 + i, "Загрузка");
      t->SetConverting(false);
      return t->AppendedHere() == kEach ? 0 : 3;
    }));
  gate.Open();
  for (pid_t pid : kids) EXPECT_EQ(Wait(pid), 0);
  EXPECT_EQ(reg.HeaderCount(), static_cast<std::uint32_t>(kLoaders * kEach));
  EXPECT_EQ(reg.Bytes().size(), kHeaderLen + kLoaders * kEach * kRecSize + 1);
}

TEST(DbfProcesses, LockHeldElsewhereFailsThePostAndWritesNothing) {
  Register reg;
  {
    auto t = reg.Create();
    Register::Add(*t, "В", 1, "Один");
  }
  auto t = reg.Open();
  const std::string before = reg.Bytes();
  {
    // Another workstation holds the header lock for good: the append waits
    // its ten seconds, then fails and writes nothing.
    Holder other(reg.path, fileio::Share::Shared, 0, 32);
    ASSERT_TRUE(other.Ok());
    t->Append();
    t->FieldByName("LNAME").SetAsString("Новый");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorOf([&] { t->Post(); }), "Запись заблокирована другим пользователем.");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(9));
    EXPECT_LE(waited, std::chrono::seconds(13));
    EXPECT_EQ(t->State(), TDataSetState::dsInsert);
    EXPECT_EQ(t->FieldByName("LNAME").AsString(), "Новый");
    EXPECT_EQ(reg.Bytes(), before);
    t->Cancel();
  }
  {
    Holder other(reg.path, fileio::Share::Shared, kHeaderLen, kRecSize);
    ASSERT_TRUE(other.Ok());
    t->Edit();
    t->FieldByName("LNAME").SetAsString("Иной");
    EXPECT_EQ(ErrorOf([&] { t->Post(); }), "Запись заблокирована другим пользователем.");
    EXPECT_EQ(t->State(), TDataSetState::dsEdit);
    t->Cancel();
    EXPECT_EQ(ErrorOf([&] { t->Delete(); }), "Запись заблокирована другим пользователем.");
    EXPECT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(reg.Bytes(), before);
  }
  {
    // A lock given up within the 200 ms wait lets the post through.
    Holder other(reg.path, fileio::Share::Shared, 0, 32, 50);
    ASSERT_TRUE(other.Ok());
    Register::Add(*t, "В", 2, "Второй");
    EXPECT_EQ(reg.HeaderCount(), 2u);
  }
  {
    // A header lock held far longer than one retry (another workstation's
    // large block) is waited for: the append goes through.
    Holder other(reg.path, fileio::Share::Shared, 0, 32, 1500);
    ASSERT_TRUE(other.Ok());
    Register::Add(*t, "В", 3, "Третий");
    EXPECT_EQ(reg.HeaderCount(), 3u);
    EXPECT_EQ(t->AppendedHere(), 2u);
  }
}

TEST(DbfProcesses, TwoEditorsOfOneRecordTheLaterWins) {
  Register reg;
  {
    auto t = reg.Create();
    Register::Add(*t, "В", 1, "Исходный");
  }
  auto t = reg.Open();
  t->Edit();  // holds no lock while the user types
  t->FieldByName("LNAME").SetAsString("Первый редактор");
  pid_t child = Spawn([&] {
    auto c = MakeTable(reg.path);
    c->Open();
    c->Edit();
    c->FieldByName("LNAME").SetAsString("Второй редактор");
    c->Post();
    return 0;
  });
  ASSERT_EQ(Wait(child), 0);
  EXPECT_EQ(reg.RecordBytes(0).substr(17, 15), Utf8ToCp866("Второй редактор"));
  t->Post();
  EXPECT_EQ(reg.RecordBytes(0).substr(17, 15), Utf8ToCp866("Первый редактор"));
  EXPECT_EQ(reg.HeaderCount(), 1u);
}

TEST(DbfProcesses, OthersAppendsAppearAtRefreshAndTheirDeletesAreSkipped) {
  Register reg;
  auto t = reg.Create();
  for (int i = 1; i <= 3; ++i) Register::Add(*t, "В", i, ("N" + std::to_string(i)).c_str());
  pid_t child = Spawn([&] {
    auto c = MakeTable(reg.path);
    c->Open();
    c->SetRecNo(2);
    c->Delete();  // N2
    Register::Add(*c, "В", 4, "N4");
    return 0;
  });
  ASSERT_EQ(Wait(child), 0);
  // Still the old view: N2 is skipped when read, N4 not yet seen.
  EXPECT_EQ(t->RecordCount(), 3);
  std::vector<std::string> seen;
  for (t->First(); !t->Eof(); t->Next()) seen.push_back(t->FieldByName("LNAME").AsString());
  EXPECT_EQ(seen, (std::vector<std::string>{"N1", "N3"}));
  t->Refresh();
  EXPECT_EQ(Names(*t), (std::vector<std::string>{"N1", "N3", "N4"}));
}

TEST(DbfProcesses, AnEditIsNotSavedOverAnotherWorkstationsDelete) {
  Register reg;
  {
    auto t = reg.Create();
    for (int i = 1; i <= 2; ++i) Register::Add(*t, "В", i, ("N" + std::to_string(i)).c_str());
  }
  auto t = reg.Open();
  t->Edit();
  t->FieldByName("LNAME").SetAsString("Исправленный");
  pid_t child = Spawn([&] {
    auto c = MakeTable(reg.path);
    c->Open();
    c->Delete();  // N1
    return 0;
  });
  ASSERT_EQ(Wait(child), 0);
  const std::string deleted = reg.Bytes();
  ASSERT_EQ(deleted[kHeaderLen], '*');
  EXPECT_EQ(ErrorOf([&] { t->Post(); }), "Запись удалена другим пользователем.");
  // Nothing written, and the clerk keeps what was typed.
  EXPECT_EQ(reg.Bytes(), deleted);
  EXPECT_EQ(t->State(), TDataSetState::dsEdit);
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "Исправленный");
  t->Cancel();
  // The other record still saves, and the deleted one stays deleted.
  t->Refresh();
  ASSERT_EQ(t->RecordCount(), 1);
  t->Edit();
  t->FieldByName("LNAME").SetAsString("Второй исправлен");
  t->Post();
  EXPECT_EQ(reg.RecordBytes(1).substr(17, 16), Utf8ToCp866("Второй исправлен"));
  EXPECT_EQ(reg.RecordBytes(0)[0], '*');
}

TEST(DbfProcesses, AnotherWorkstationsEditBetweenTwoWalksIsSeen) {
  Register reg;
  {
    auto t = reg.Create();
    for (int i = 1; i <= 50; ++i) Register::Add(*t, "В", i, "Прежний");
  }
  auto t = reg.Open();
  auto walk = [&] {
    std::vector<std::string> names;
    t->DisableControls();
    for (t->First(); !t->Eof(); t->Next()) names.push_back(t->FieldByName("LNAME").AsString());
    t->EnableControls();
    return names;
  };
  ASSERT_EQ(walk(), std::vector<std::string>(50, "Прежний"));
  pid_t child = Spawn([&] {
    auto c = MakeTable(reg.path);
    c->Open();
    c->SetRecNo(30);
    c->Edit();
    c->FieldByName("LNAME").SetAsString("Новый");
    c->Post();
    return 0;
  });
  ASSERT_EQ(Wait(child), 0);
  std::vector<std::string> want(50, "Прежний");
  want[29] = "Новый";
  EXPECT_EQ(walk(), want);
}

TEST(DbfProcesses, UndeleteTakesTheRecordLockAndFailsWhileAnotherHoldsIt) {
  Register reg;
  {
    auto t = reg.Create();
    for (int i = 1; i <= 2; ++i) Register::Add(*t, "В", i, ("N" + std::to_string(i)).c_str());
    t->Delete();  // N2
  }
  auto t = reg.Open();
  const std::string before = reg.Bytes();
  {
    Holder other(reg.path, fileio::Share::Shared, kHeaderLen + kRecSize, kRecSize);
    ASSERT_TRUE(other.Ok());
    EXPECT_EQ(ErrorOf([&] { t->Undelete(1); }), "Запись заблокирована другим пользователем.");
    EXPECT_EQ(reg.Bytes(), before);
    EXPECT_EQ(Names(*t), std::vector<std::string>{"N1"});
  }
  // A lock on the neighbouring record is no obstacle.
  Holder neighbour(reg.path, fileio::Share::Shared, kHeaderLen, kRecSize);
  ASSERT_TRUE(neighbour.Ok());
  t->Undelete(1);
  EXPECT_EQ(reg.RecordBytes(1)[0], ' ');
  EXPECT_EQ(Names(*t), (std::vector<std::string>{"N1", "N2"}));
}

TEST(DbfProcesses, UndeleteSeesWhatOtherWorkstationsDidMeanwhile) {
  Register reg;
  auto t = reg.Create();
  for (int i = 1; i <= 3; ++i) Register::Add(*t, "В", i, ("N" + std::to_string(i)).c_str());
  pid_t child = Spawn([&] {
    auto c = MakeTable(reg.path);
    c->Open();
    c->SetRecNo(2);
    c->Delete();  // N2
    Register::Add(*c, "В", 4, "N4");
    c->Delete();                          // N4, appended here and deleted at once
    Register::Add(*c, "В", 2, "Другая");  // N2's certificate, live again
    return 0;
  });
  ASSERT_EQ(Wait(child), 0);
  // Listed from the file as it is now, not as this table read it.
  std::vector<int> deleted;
  t->ForEachDeleted([&](std::int32_t phys) { deleted.push_back(phys); });
  EXPECT_EQ(deleted, (std::vector<int>{1, 3}));
  // The key check of a restore sees the other's new coupon.
  auto refuseHeldKey = [&] {
    if (!t->KeyHolders("cCERTIF", t->FieldByName("cCERTIF").AsString(), 0).empty()) throw Exception("занят");
  };
  const std::string before = reg.Bytes();
  EXPECT_EQ(ErrorOf([&] { t->Undelete(1, refuseHeldKey); }), "занят");
  EXPECT_EQ(reg.Bytes(), before);
  t->Undelete(3, refuseHeldKey);
  EXPECT_EQ(Names(*t), (std::vector<std::string>{"N1", "N3", "N4", "Другая"}));
  EXPECT_EQ(t->FieldByName("LNAME").AsString(), "N4");
  // Brought back elsewhere first: this one is told, and writes nothing.
  child = Spawn([&] {
    auto c = MakeTable(reg.path);
    c->Open();
    c->Undelete(1);
    return 0;
  });
  ASSERT_EQ(Wait(child), 0);
  const std::string after = reg.Bytes();
  EXPECT_EQ(ErrorOf([&] { t->Undelete(1); }), "Запись с номером 1 не помечена как удалённая.");
  EXPECT_EQ(reg.Bytes(), after);
  EXPECT_EQ(Names(*t), (std::vector<std::string>{"N1", "N2", "N3", "N4", "Другая"}));
}
