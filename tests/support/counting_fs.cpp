/*
 * A file system that forwards every call to the POSIX file system and counts it. Each file from
 * Open or CreateNew is wrapped in Counted, which forwards to the real file and records the call
 * through CountingFs::Count. Count also sleeps for the configured delay, so reads and writes pay
 * it too. Counted keeps a reference to its CountingFs, so the file system must outlive every file
 * it has handed out.
 */
#include "support/counting_fs.h"

#include <numeric>
#include <thread>

namespace tilorm::test {
namespace {

class Counted : public fileio::File {
 public:
  Counted(std::unique_ptr<fileio::File> f, CountingFs& fs) : f_(std::move(f)), fs_(fs) {}
  // Counts a close only if Close() was never called, so each file adds exactly one close.
  ~Counted() override {
    // The real file closes in its destructor: that is a call too.
    if (!closed_) fs_.Count(FsCall::Close);
  }
  const std::string& Path() const override { return f_->Path(); }
  bool IsReadOnly() const override { return f_->IsReadOnly(); }
  std::size_t ReadAt(std::uint64_t o, void* b, std::size_t n) override {
    fs_.Count(FsCall::Read);
    const std::size_t got = f_->ReadAt(o, b, n);
    // bytesRead adds the bytes actually returned, while smallReads is judged by the size
    // requested.
    fs_.counts.bytesRead += static_cast<long long>(got);
    // For example, a 4096-byte read counts as small, since kBulkBlock is 65536.
    if (n < CountingFs::kBulkBlock) ++fs_.counts.smallReads;
    // A read from offset 0 is taken as the header being read again.
    if (o == 0) ++fs_.counts.readsAtStart;
    return got;
  }
  void WriteAt(std::uint64_t o, const void* b, std::size_t n) override {
    fs_.Count(FsCall::Write);
    f_->WriteAt(o, b, n);
    // WriteAt returns nothing, so the requested size n is what gets added.
    fs_.counts.bytesWritten += static_cast<long long>(n);
    if (n < CountingFs::kBulkBlock) ++fs_.counts.smallWrites;
  }
  std::uint64_t Size() override {
    fs_.Count(FsCall::Size);
    return f_->Size();
  }
  void Truncate(std::uint64_t s) override {
    fs_.Count(FsCall::Truncate);
    f_->Truncate(s);
  }
  void Sync() override {
    fs_.Count(FsCall::Sync);
    f_->Sync();
  }
  fileio::LockResult Lock(std::uint64_t o, std::uint64_t l) override {
    fs_.Count(FsCall::Lock);
    return f_->Lock(o, l);
  }
  void Unlock(std::uint64_t o, std::uint64_t l) override {
    fs_.Count(FsCall::Unlock);
    f_->Unlock(o, l);
  }
  void Close() override {
    // closed_ is set so that a second Close, or the destructor, adds no further count.
    if (!closed_) fs_.Count(FsCall::Close);
    closed_ = true;
    f_->Close();
  }
  void SetMode(unsigned m) override {
    fs_.Count(FsCall::SetMode);
    f_->SetMode(m);
  }
  std::pair<std::uint64_t, std::uint64_t> Identity() override {
    fs_.Count(FsCall::Identity);
    return f_->Identity();
  }

 private:
  std::unique_ptr<fileio::File> f_;
  CountingFs& fs_;
  bool closed_ = false;
};

}  // namespace

const char* FsCallName(FsCall c) {
  // This table must list names in the same order as the FsCall enumerators, because the enum value
  // is used as the index.
  static const char* const names[kFsCallKinds] = {
      "open",  "create new", "exists",   "remove", "rename", "sync folder", "mode",  "id of",    "read",
      "write", "size",       "truncate", "sync",   "lock",   "unlock",      "close", "set mode", "identity"};
  return names[static_cast<std::size_t>(c)];
}

// Sums the call counts of every kind; byte totals and small-call counts are not included.
long long FsCounts::Total() const { return std::accumulate(calls.begin(), calls.end(), 0LL); }

void CountingFs::Count(FsCall c) {
  ++counts.calls[static_cast<std::size_t>(c)];
  // The delay defaults to zero, which means no sleep at all.
  if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
}

std::unique_ptr<fileio::File> CountingFs::Wrap(std::unique_ptr<fileio::File> f) {
  return std::make_unique<Counted>(std::move(f), *this);
}

std::unique_ptr<fileio::File> CountingFs::Open(const std::string& p, fileio::Access a, fileio::Share s) {
  Count(FsCall::Open);
  return Wrap(real_->Open(p, a, s));
}

std::unique_ptr<fileio::File> CountingFs::CreateNew(const std::string& p, unsigned mode) {
  Count(FsCall::CreateNew);
  return Wrap(real_->CreateNew(p, mode));
}

bool CountingFs::Exists(const std::string& p) {
  Count(FsCall::Exists);
  return real_->Exists(p);
}

bool CountingFs::Remove(const std::string& p) {
  Count(FsCall::Remove);
  return real_->Remove(p);
}

void CountingFs::Rename(const std::string& from, const std::string& to) {
  Count(FsCall::Rename);
  real_->Rename(from, to);
}

void CountingFs::SyncFolder(const std::string& path) {
  Count(FsCall::SyncFolder);
  real_->SyncFolder(path);
}

std::optional<unsigned> CountingFs::ModeOf(const std::string& path) {
  Count(FsCall::ModeOf);
  return real_->ModeOf(path);
}

std::pair<std::uint64_t, std::uint64_t> CountingFs::IdentityOf(const std::string& path) {
  Count(FsCall::IdentityOf);
  return real_->IdentityOf(path);
}

}  // namespace tilorm::test
