// What the pieces of TmDbfTable (mtdbf*.cpp) share; no other file includes it.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "core/scope.h"
#include "storage/mtdbf.h"

namespace tilorm {
namespace mtdbf_internal {

// Record: a busy lock fails at once (after the file's one retry), as a
// record another workstation edits must. Header: everyone appending takes
// the header lock for a moment; a busy one is waited for with growing
// pauses, up to kHeaderLockWaitMs, so large imports in parallel all finish.
enum class LockWait { Record, Header };
inline constexpr int kHeaderLockWaitMs = 10000;

}  // namespace mtdbf_internal

using mtdbf_internal::kHeaderLockWaitMs;
using mtdbf_internal::LockWait;

class TmDbfTable::LockGuard {
 public:
  // No file: exclusive mode, where no lock is taken. A lock this open holds
  // already is simply taken again (the locks belong to the open), so none
  // is released first: on a shared disk every call is a round trip.
  LockGuard(fileio::File* f, std::uint64_t offset, std::uint64_t length, LockWait wait = LockWait::Record)
      : offset_(offset), length_(length) {
    if (!f) return;
    fileio::LockResult r = f->Lock(offset, length);
    const auto start = std::chrono::steady_clock::now();
    for (int pause = 20; r == fileio::LockResult::Busy && wait == LockWait::Header;
         pause = std::min(pause * 2, 500)) {
      if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kHeaderLockWaitMs)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(pause));
      r = f->Lock(offset, length);
    }
    if (r != fileio::LockResult::Locked) throw EDBFError(kLocked);
    file_ = f;
  }
  ~LockGuard() {
    if (file_) {
      try {
        file_->Unlock(offset_, length_);
      } catch (...) {
        // Closing the file releases the lock anyway.
      }
    }
  }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  fileio::File* file_ = nullptr;
  std::uint64_t offset_, length_;
};

}  // namespace tilorm
