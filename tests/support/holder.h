// Another workstation, played by a child process: it holds a file open (and,
// if asked, a byte range locked) until released.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "storage/fileio.h"

namespace tilorm::test {

class Holder {
 public:
  // Holds `path` open with `share`. With lockLength > 0 it also locks that
  // range; with unlockAfterMs >= 0 it drops the range lock after that many
  // milliseconds but keeps the file open.
  Holder(const std::string& path, fileio::Share share, std::uint64_t lockOffset = 0,
         std::uint64_t lockLength = 0, int unlockAfterMs = -1);
  ~Holder();
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  // Whether the child got its open (and its lock).
  bool Ok() const { return ok_; }
  // Ends the child; its open and locks go with it.
  void Release();

 private:
  pid_t pid_ = -1;
  int control_ = -1;
  bool ok_ = false;
};

}  // namespace tilorm::test
