// Test helpers: a scratch directory, and another process that holds a file
// open (and, if asked, a byte range locked) the way a second workstation
// would.
#pragma once
#include "storage/fileio.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace tilorm::testing {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tilorm-test-XXXXXX";
    char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    path_ = d;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A child process holding `path` open with `share` until Release() (or the
// destructor). With lockLength > 0 it also locks that range; with
// unlockAfterMs >= 0 it drops the range lock after that many milliseconds
// but keeps the file open.
class Holder {
 public:
  Holder(const std::string& path, fileio::Share share, std::uint64_t lockOffset = 0, std::uint64_t lockLength = 0,
         int unlockAfterMs = -1) {
    int ready[2], control[2];
    // Close-on-exec, so that programs a test starts do not keep the pipes open.
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(control, O_CLOEXEC) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(control[1]);
      char status = 'R';
      std::unique_ptr<fileio::File> f;
      try {
        f = fileio::MakePosixFileSystem()->Open(path, fileio::Access::ReadWrite, share);
        if (lockLength > 0 && f->Lock(lockOffset, lockLength) != fileio::LockResult::Locked) status = 'L';
      } catch (...) {
        status = 'E';
      }
      if (write(ready[1], &status, 1) != 1) _exit(3);
      if (status == 'R' && lockLength > 0 && unlockAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(unlockAfterMs));
        f->Unlock(lockOffset, lockLength);
      }
      char c;
      (void)!read(control[0], &c, 1);  // until the parent releases (or dies)
      _exit(0);
    }
    close(ready[1]);
    close(control[0]);
    control_ = control[1];
    char status = 0;
    if (read(ready[0], &status, 1) != 1) status = '?';
    close(ready[0]);
    ok_ = status == 'R';
  }
  ~Holder() { Release(); }
  // Whether the child got its open (and its lock).
  bool Ok() const { return ok_; }
  void Release() {
    if (pid_ <= 0) return;
    close(control_);
    kill(pid_, SIGKILL);  // it only holds the file: never wait on it
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int control_ = -1;
  bool ok_ = false;
};

}  // namespace tilorm::testing
