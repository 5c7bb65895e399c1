// A file system that counts every step that changes the disk (creating,
// emptying, writing, cutting, syncing, renaming and removing files, syncing
// a folder) and stops at the chosen one: it kills its own process, as a
// crash or kill -9 would, or throws, as a failing disk would (once; the
// steps after it work). A write is cut in half first, as a kill in the
// middle of it leaves it; a removal that is stopped by throwing reports
// failure instead.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "storage/fileio.h"

namespace tilorm::test {

class StoppingFs : public fileio::FileSystem {
 public:
  enum class How { Kill, Throw };

  // Stops at step `stopAt` (from 1); 0 only counts.
  explicit StoppingFs(long stopAt = 0, How how = How::Kill) : stopAt_(stopAt), how_(how) {}

  // The steps taken so far, the stopped one included.
  long Steps() const { return steps_; }
  // Whether the stop was reached (by a process that throws).
  bool Stopped() const { return stopAt_ > 0 && steps_ >= stopAt_; }
  // Told of every step before it is taken: what it is and the file's path.
  std::function<void(const char* what, const std::string& path)> onStep;

  std::unique_ptr<fileio::File> Open(const std::string& p, fileio::Access a, fileio::Share s) override;
  std::unique_ptr<fileio::File> CreateNew(const std::string& p, unsigned mode) override;
  bool Exists(const std::string& p) override { return real_->Exists(p); }
  bool Remove(const std::string& p) override;
  void Rename(const std::string& from, const std::string& to) override;
  void SyncFolder(const std::string& path) override;
  std::optional<unsigned> ModeOf(const std::string& p) override { return real_->ModeOf(p); }
  std::pair<std::uint64_t, std::uint64_t> IdentityOf(const std::string& p) override {
    return real_->IdentityOf(p);
  }

 private:
  friend class StoppingFile;
  // Counts a step; true when it is the one to stop at.
  bool Due(const char* what, const std::string& path) {
    if (onStep) onStep(what, path);
    return ++steps_ == stopAt_;
  }
  // Kills the process, or throws what a failing disk gives for such a step.
  [[noreturn]] void Stop(bool systemCall);
  // A step that is all or nothing.
  void Step(const char* what, const std::string& path, bool systemCall) {
    if (Due(what, path)) Stop(systemCall);
  }

  long stopAt_;
  How how_;
  long steps_ = 0;
  std::shared_ptr<fileio::FileSystem> real_ = fileio::MakePosixFileSystem();
};

}  // namespace tilorm::test
