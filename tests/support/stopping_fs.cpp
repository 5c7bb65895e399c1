/*
 * Wraps every file the real file system opens or creates in StoppingFile, so file-level steps are
 * counted by the same StoppingFs as the folder-level ones. Reads, locks, size, mode and identity
 * pass straight through uncounted. Writes, truncation, sync, create, rename, remove and folder
 * sync each count one step. At the chosen step, Stop sends the process SIGKILL or, in throwing
 * mode, throws.
 */
#include "support/stopping_fs.h"

#include <signal.h>

#include <cerrno>

#include "core/errors.h"

namespace tilorm::test {

class StoppingFile : public fileio::File {
 public:
  StoppingFile(std::unique_ptr<fileio::File> f, StoppingFs& fs) : f_(std::move(f)), fs_(fs) {}
  const std::string& Path() const override { return f_->Path(); }
  bool IsReadOnly() const override { return f_->IsReadOnly(); }
  std::size_t ReadAt(std::uint64_t o, void* b, std::size_t n) override { return f_->ReadAt(o, b, n); }
  void WriteAt(std::uint64_t o, const void* b, std::size_t n) override {
    // At the stop, the first half of the bytes is written (n = 7 writes 3) before Stop, which
    // never returns, so the full write below is not reached.
    if (fs_.Due("write", Path())) {
      f_->WriteAt(o, b, n / 2);
      fs_.Stop(false);
    }
    f_->WriteAt(o, b, n);
  }
  std::uint64_t Size() override { return f_->Size(); }
  void Truncate(std::uint64_t s) override {
    fs_.Step("truncate", Path(), false);
    f_->Truncate(s);
  }
  void Sync() override {
    fs_.Step("sync", Path(), false);
    f_->Sync();
  }
  fileio::LockResult Lock(std::uint64_t o, std::uint64_t l) override { return f_->Lock(o, l); }
  void Unlock(std::uint64_t o, std::uint64_t l) override { f_->Unlock(o, l); }
  void Close() override { f_->Close(); }
  void SetMode(unsigned m) override { f_->SetMode(m); }
  std::pair<std::uint64_t, std::uint64_t> Identity() override { return f_->Identity(); }

 private:
  std::unique_ptr<fileio::File> f_;
  StoppingFs& fs_;
};

void StoppingFs::Stop(bool systemCall) {
  if (how_ == How::Kill) {
    ::raise(SIGKILL);
    for (;;) ::pause();  // SIGKILL is never blocked; this only satisfies [[noreturn]]
  }
  // Steps flagged as system calls (create, rename, remove) fail as an EIO system error; writes,
  // truncation and syncs throw EWriteError.
  if (systemCall) throw EOSError(EIO, "Ошибка ввода-вывода (остановка теста)");
  throw EWriteError();
}

std::unique_ptr<fileio::File> StoppingFs::Open(const std::string& p, fileio::Access a, fileio::Share s) {
  // Opening is not counted as a step, since it leaves the disk unchanged.
  return std::make_unique<StoppingFile>(real_->Open(p, a, s), *this);
}

std::unique_ptr<fileio::File> StoppingFs::CreateNew(const std::string& p, unsigned mode) {
  Step("create new", p, true);
  return std::make_unique<StoppingFile>(real_->CreateNew(p, mode), *this);
}

bool StoppingFs::Remove(const std::string& p) {
  if (Due("remove", p)) {
    // In throwing mode, a removal at the stop throws nothing: it reports false and leaves the file
    // in place.
    if (how_ == How::Kill) Stop(true);
    return false;
  }
  return real_->Remove(p);
}

void StoppingFs::Rename(const std::string& from, const std::string& to) {
  // Both paths reach onStep as one text, in the form "from -> to".
  Step("rename", from + " -> " + to, true);
  real_->Rename(from, to);
}

void StoppingFs::SyncFolder(const std::string& path) {
  Step("sync folder of", path, false);
  real_->SyncFolder(path);
}

}  // namespace tilorm::test
