// What the pieces of TmDbfTable (mtdbf*.cpp) share; no other file includes it.
#pragma once
#include <cstdint>

#include "storage/mtdbf.h"

namespace tilorm {
namespace mtdbf_internal {

// Sets a pointer for the life of a scope.
template <class T>
class Scoped {
 public:
  Scoped(T& slot, T value) : slot_(slot), saved_(slot) { slot = value; }
  ~Scoped() { slot_ = saved_; }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;

 private:
  T& slot_;
  T saved_;
};

}  // namespace mtdbf_internal

class TmDbfTable::LockGuard {
 public:
  // No file: exclusive mode, where no lock is taken.
  LockGuard(fileio::File* f, std::uint64_t offset, std::uint64_t length, bool releaseFirst)
      : offset_(offset), length_(length) {
    if (!f) return;
    if (releaseFirst) f->Unlock(offset, length);
    if (f->Lock(offset, length) != fileio::LockResult::Locked) throw EDBFError(kLocked);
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
