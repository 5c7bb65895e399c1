#include "storage/fileio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "storage/filestream.h"
#include "support/bytes.h"
#include "support/errors.h"
#include "support/holder.h"
#include "support/scratch.h"

using namespace tilorm;
using namespace tilorm::fileio;
using tilorm::test::ErrorOf;
using tilorm::test::Holder;
using tilorm::test::kNoError;
using tilorm::test::ReadFileBytes;
using tilorm::test::TempDir;
using tilorm::test::WriteFileBytes;

namespace {

long Elapsed(std::chrono::steady_clock::time_point t0) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
}

}  // namespace

TEST(FileIo, ReadWriteAtOffsets) {
  TempDir dir;
  std::string p = dir.File("a.001");
  WriteFileBytes(p, "0123456789");
  auto f = Files().Open(p, Access::ReadWrite, Share::Shared);
  f->WriteAt(8, "ABCD", 4);
  EXPECT_EQ(f->Size(), 12u);
  char buf[8] = {};
  EXPECT_EQ(f->ReadAt(6, buf, 8), 6u);  // short only at the end
  EXPECT_EQ(std::string(buf, 6), "67ABCD");
  EXPECT_THROW(f->ReadExact(10, buf, 4), EReadError);
  f->Truncate(3);
  f->Close();
  f->Close();
  EXPECT_EQ(ReadFileBytes(p), "012");
  EXPECT_THROW(f->ReadAt(0, buf, 1), EReadError);  // closed

  auto ro = Files().Open(p, Access::ReadOnly, Share::Shared);
  EXPECT_EQ(ErrorOf([&] { ro->WriteAt(0, "x", 1); }), EWriteError::kText);
  EXPECT_EQ(ro->Lock(0, 1), LockResult::Failed);  // not retried, not "busy"
}

TEST(FileIo, OpenFailuresSpeakRussian) {
  TempDir dir;
  EXPECT_EQ(ErrorOf([&] { Files().Open(dir.File("none.001"), Access::ReadWrite, Share::Shared); }),
            "Файл \"" + dir.File("none.001") + "\" не найден");
  EXPECT_EQ(ErrorOf([&] { Files().Open(dir.Path(), Access::ReadOnly, Share::Shared); }),
            "\"" + dir.Path() + "\" не является файлом");
  // A FIFO with no writer would block an open for ever: refused at once, by
  // every kind of open (run under a watchdog so that a hang fails the test).
  const std::string fifo = dir.File("pipe.001");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const std::string notAFile = "\"" + fifo + "\" не является файлом";
  pid_t watched = fork();
  if (watched == 0) {
    alarm(5);
    int bad = 0;
    for (auto a : {Access::ReadOnly, Access::ReadWrite})
      for (auto sh : {Share::Shared, Share::Exclusive})
        bad += ErrorOf([&] { Files().Open(fifo, a, sh); }) != notAFile;
    bad += ErrorOf([&] { OpenInputStream(fifo); }) != notAFile;
    _exit(bad);
  }
  int wst = 0;
  waitpid(watched, &wst, 0);
  EXPECT_TRUE(WIFEXITED(wst)) << "an open of a FIFO hung";
  EXPECT_EQ(WEXITSTATUS(wst), 0);

  // No rights: checked in a child that gives up root, since root may open anything.
  std::string p = dir.File("locked.001");
  WriteFileBytes(p, "x");
  chmod(p.c_str(), 0600);
  chmod(dir.Path().c_str(), 0755);
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
    if (geteuid() != 0) chmod(p.c_str(), 0);
    std::string msg = ErrorOf([&] { MakePosixFileSystem()->Open(p, Access::ReadWrite, Share::Shared); });
    _exit(msg == "Недостаточно прав на файл \"" + p + "\"" ? 0 : 1);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
}

// Share modes against another process, and against a second open of this one.
TEST(FileIo, ShareModesConflictLikeWorkstations) {
  TempDir dir;
  std::string p = dir.File("a.001");
  WriteFileBytes(p, "data");
  struct Case {
    Share held, wanted;
    bool ok;
  } cases[] = {{Share::Shared, Share::Shared, true},
               {Share::Shared, Share::Exclusive, false},
               {Share::Exclusive, Share::Shared, false},
               {Share::Exclusive, Share::Exclusive, false}};
  const std::string inUse = "Файл \"" + p + "\" используется другим процессом";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.held)) + "/" + std::to_string(int(c.wanted)));
    {
      Holder other(p, c.held);
      ASSERT_TRUE(other.Ok());
      EXPECT_EQ(ErrorOf([&] { Files().Open(p, Access::ReadWrite, c.wanted); }), c.ok ? kNoError : inUse);
      EXPECT_EQ(ErrorOf([&] { Files().Open(p, Access::ReadOnly, c.wanted); }), c.ok ? kNoError : inUse);
    }
    {
      auto mine = Files().Open(p, Access::ReadWrite, c.held);
      EXPECT_EQ(ErrorOf([&] { Files().Open(p, Access::ReadWrite, c.wanted); }), c.ok ? kNoError : inUse);
      mine->Close();
      EXPECT_EQ(ErrorOf([&] { Files().Open(p, Access::ReadWrite, c.wanted); }), kNoError);
    }
  }
  // Once the other process is gone, the file is free again.
  { Holder other(p, Share::Exclusive); }
  EXPECT_EQ(ErrorOf([&] { Files().Open(p, Access::ReadWrite, Share::Exclusive); }), kNoError);
  // The share lock lies far beyond the data and never meets a record lock.
  auto f = Files().Open(p, Access::ReadWrite, Share::Shared);
  Holder other(p, Share::Shared);
  EXPECT_EQ(f->Lock(0, 32), LockResult::Locked);
}

TEST(FileIo, RecordLocksWaitOnceThenGiveUp) {
  TempDir dir;
  std::string p = dir.File("a.001");
  WriteFileBytes(p, std::string(400, ' '));
  auto f = Files().Open(p, Access::ReadWrite, Share::Shared);
  {
    Holder other(p, Share::Shared, 100, 50);
    ASSERT_TRUE(other.Ok());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(f->Lock(120, 10), LockResult::Busy);
    EXPECT_GE(Elapsed(t0), 200);
    EXPECT_LT(Elapsed(t0), 1000);
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(f->Lock(150, 10), LockResult::Locked);  // next to it: free at once
    EXPECT_LT(Elapsed(t0), 100);
    f->Unlock(150, 10);
  }
  {
    // Released while we wait: the single retry gets it.
    Holder other(p, Share::Shared, 0, 32, 50);
    ASSERT_TRUE(other.Ok());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(f->Lock(0, 32), LockResult::Locked);
    EXPECT_GE(Elapsed(t0), 200);
    // Our lock now keeps the other process out, too.
    Holder third(p, Share::Shared, 10, 1);
    EXPECT_FALSE(third.Ok());
    f->Unlock(0, 32);
    Holder fourth(p, Share::Shared, 10, 1);
    EXPECT_TRUE(fourth.Ok());
  }
  // Two opens in one process conflict as two workstations do.
  auto g = Files().Open(p, Access::ReadWrite, Share::Shared);
  ASSERT_EQ(g->Lock(0, 32), LockResult::Locked);
  EXPECT_EQ(f->Lock(16, 1), LockResult::Busy);
  g->Close();  // closing releases its locks
  EXPECT_EQ(f->Lock(16, 1), LockResult::Locked);
  EXPECT_EQ(f->Lock(16, 0), LockResult::Failed);
}

// System-call faults: short and interrupted transfers, refused and failing locks.
TEST(FileIo, SystemCallFaults) {
  TempDir dir;
  std::string p = dir.File("a.001");
  WriteFileBytes(p, "");

  int writes = 0, reads = 0, lockCalls = 0, sleeps = 0, sleptMs = 0;
  std::vector<int> lockErrors;  // errno per setlk call; 0 = granted; past the end: real call
  SysCalls sys = DefaultSysCalls();
  auto real = DefaultSysCalls();
  sys.pwrite = [&](int fd, const void* b, std::size_t n, off_t off) -> ssize_t {
    if (++writes % 3 == 1) {
      errno = EINTR;
      return -1;
    }
    return real.pwrite(fd, b, std::min<std::size_t>(n, 3), off);  // at most 3 bytes a call
  };
  sys.pread = [&](int fd, void* b, std::size_t n, off_t off) -> ssize_t {
    if (++reads % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return real.pread(fd, b, std::min<std::size_t>(n, 2), off);
  };
  sys.setlk = [&](int fd, struct flock* fl) -> int {
    std::size_t i = static_cast<std::size_t>(lockCalls++);
    if (fl->l_start == static_cast<off_t>(kShareLockOffset) || i >= lockErrors.size())
      return real.setlk(fd, fl);
    if (lockErrors[i] == 0) return 0;
    errno = lockErrors[i];
    return -1;
  };
  sys.sleep = [&](int ms) {
    ++sleeps;
    sleptMs += ms;
  };
  auto fs = MakePosixFileSystem(sys);
  auto f = fs->Open(p, Access::ReadWrite, Share::Shared);

  const std::string text = "Реестр талонов";
  f->WriteAt(0, text.data(), text.size());
  EXPECT_EQ(ReadFileBytes(p), text);
  std::string back(text.size(), '\0');
  f->ReadExact(0, back.data(), back.size());
  EXPECT_EQ(back, text);

  struct Case {
    std::vector<int> errors;
    LockResult result;
    int calls, sleeps;
  } cases[] = {
      {{0}, LockResult::Locked, 1, 0},
      {{EAGAIN, 0}, LockResult::Locked, 2, 1},
      {{EACCES, 0}, LockResult::Locked, 2, 1},
      {{EAGAIN, EAGAIN}, LockResult::Busy, 2, 1},
      {{EINTR, EAGAIN, EINTR, 0}, LockResult::Locked, 4, 1},
      {{ENOLCK}, LockResult::Failed, 1, 0},
      {{EAGAIN, EBADF}, LockResult::Failed, 2, 1},
  };
  for (const auto& c : cases) {
    lockErrors = c.errors;
    lockCalls = sleeps = sleptMs = 0;
    EXPECT_EQ(f->Lock(0, 10), c.result) << c.errors.size();
    EXPECT_EQ(lockCalls, c.calls);
    EXPECT_EQ(sleeps, c.sleeps);
    EXPECT_EQ(sleptMs, 200 * c.sleeps);
  }

  // A write that makes no progress fails rather than spinning.
  sys.pwrite = [](int, const void*, std::size_t, off_t) -> ssize_t { return 0; };
  auto stuck = MakePosixFileSystem(sys)->Open(p, Access::ReadWrite, Share::Shared);
  EXPECT_EQ(ErrorOf([&] { stuck->WriteAt(0, "abc", 3); }), EWriteError::kText);
  sys.pwrite = [](int, const void*, std::size_t, off_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  auto full = MakePosixFileSystem(sys)->Open(p, Access::ReadWrite, Share::Shared);
  EXPECT_EQ(ErrorOf([&] { full->WriteAt(0, "abc", 3); }), EWriteError::kText);
  sys.pread = [](int, void*, std::size_t, off_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  auto broken = MakePosixFileSystem(sys)->Open(p, Access::ReadWrite, Share::Shared);
  char c;
  EXPECT_EQ(ErrorOf([&] { broken->ReadAt(0, &c, 1); }), EReadError::kText);
}

TEST(FileIo, RemoveSaysWhetherThereWasAFileToRemove) {
  TempDir dir;
  const std::string p = dir.File("fresh.001");
  Files().CreateNew(p)->Close();
  EXPECT_TRUE(Files().Exists(p));
  EXPECT_TRUE(Files().Remove(p));
  EXPECT_FALSE(Files().Exists(p));
  EXPECT_FALSE(Files().Remove(p));
}

// What a writer killed mid-way left beside a target is swept by the next
// write of that target once it is a minute old and nobody holds it; what
// belongs to another name, is fresh, or is still held stays.
TEST(FileIo, ReplacementSweepsStaleTemporariesOfItsTarget) {
  TempDir dir;
  const std::string target = dir.File("out.xml");
  struct Case {
    const char* name;
    bool old;
    bool held;
    bool swept;
  };
  const Case cases[] = {
      {"out.xml.a1b2c3.tlm~", true, false, true},   {"out.xml.a1b2c3.tlm~.d4e5f6.tlm~", true, false, true},
      {"out.xml.zzzzzz.tlm~", false, false, false}, {"out.xml.h0ld3r.tlm~", true, true, false},
      {"out.xml.bak", true, false, false},          {"outer.xml.a1b2c3.tlm~", true, false, false},
      {"out.xml.a1b2.tlm~", true, false, false},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir.File(c.name), "partial");
    if (c.old) {
      const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, dir.File(c.name).c_str(), times, 0), 0);
    }
  }
  Holder held(dir.File("out.xml.h0ld3r.tlm~"), Share::Shared);
  ASSERT_TRUE(held.Ok());
  {
    Replacement r(target);
    r.Out().WriteAt(0, "whole", 5);
    r.Commit();
  }
  EXPECT_EQ(ReadFileBytes(target), "whole");
  for (const Case& c : cases) EXPECT_EQ(!Files().Exists(dir.File(c.name)), c.swept) << c.name;
}

TEST(FileIo, CopyFileOverKeepsIdentityAndRespectsHolders) {
  TempDir dir;
  std::string src = dir.File("src.001"), dst = dir.File("dst.001");
  std::string big(3 * (1 << 20) + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
  WriteFileBytes(src, big);
  WriteFileBytes(dst, std::string(5 * (1 << 20), 'x'));  // longer: must be cut
  // The copy keeps the source's permission bits, not the destination's.
  chmod(src.c_str(), 0600);
  chmod(dst.c_str(), 0666);
  CopyFileOver(src, dst);
  struct stat after {};
  stat(dst.c_str(), &after);
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  EXPECT_TRUE(ReadFileBytes(dst) == big);

  WriteFileBytes(src, "short");
  {
    Holder other(dst, Share::Shared);
    EXPECT_EQ(ErrorOf([&] { CopyFileOver(src, dst); }), "Файл \"" + dst + "\" используется другим процессом");
    EXPECT_TRUE(ReadFileBytes(dst) == big);
  }
  // A source held shared by someone else can still be copied.
  {
    Holder other(src, Share::Shared);
    CopyFileOver(src, dst);
    EXPECT_EQ(ReadFileBytes(dst), "short");
  }
  // Copying a file over itself does not empty it.
  EXPECT_THROW(CopyFileOver(src, src), EFileInUse);
  EXPECT_EQ(ReadFileBytes(src), "short");
  // A new destination is created.
  CopyFileOver(src, dir.File("new.001"));
  EXPECT_EQ(ReadFileBytes(dir.File("new.001")), "short");
  EXPECT_THROW(CopyFileOver(dir.File("missing"), dst), EOSError);
}
