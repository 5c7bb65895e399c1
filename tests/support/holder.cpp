#include "support/holder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace tilorm::test {

Holder::Holder(const std::string& path, fileio::Share share, std::uint64_t lockOffset,
               std::uint64_t lockLength, int unlockAfterMs) {
  int ready[2], control[2];
  // Close-on-exec, so that programs a test starts do not keep the pipes open.
  if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(control, O_CLOEXEC) != 0) std::abort();
  pid_ = fork();
  if (pid_ < 0) std::abort();
  if (pid_ == 0) {
    close(ready[0]);
    close(control[1]);  // else the child never sees the parent let go
    char status = 'R';
    std::unique_ptr<fileio::File> f;
    try {
      f = fileio::MakePosixFileSystem()->Open(path, fileio::Access::ReadWrite, share);
      if (lockLength > 0 && f->Lock(lockOffset, lockLength) != fileio::LockResult::Locked) status = 'L';
    } catch (...) {
      status = 'E';  // the parent learns it from the status byte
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

Holder::~Holder() { Release(); }

void Holder::Release() {
  if (pid_ <= 0) return;
  close(control_);
  kill(pid_, SIGKILL);  // it only holds the file: never wait on it
  int st = 0;
  waitpid(pid_, &st, 0);
  pid_ = -1;
}

}  // namespace tilorm::test
