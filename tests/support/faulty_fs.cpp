/*
 * A file system that wraps only files whose path ends with suffix in Faulty. A temporary file is
 * judged by the path of the file it will replace. Faulty forwards every call except ReadAt and
 * WriteAt, which read the shared FaultyFs fields at each call, so a test may change them after a
 * file is open. The size cap is checked before the write budget.
 */
#include "support/faulty_fs.h"

#include "core/errors.h"

namespace tilorm::test {
namespace {

class Faulty : public fileio::File {
 public:
  Faulty(std::unique_ptr<fileio::File> f, FaultyFs& fs) : f_(std::move(f)), fs_(fs) {}
  const std::string& Path() const override { return f_->Path(); }
  bool IsReadOnly() const override { return f_->IsReadOnly(); }
  std::size_t ReadAt(std::uint64_t o, void* b, std::size_t n) override {
    // Checked on every call, so reads can start failing at any time after the file is opened.
    if (fs_.failReads) throw EReadError();
    return f_->ReadAt(o, b, n);
  }
  void WriteAt(std::uint64_t o, const void* b, std::size_t n) override {
    // The size is recorded before any check, so failed writes appear in writes too.
    fs_.writes.push_back(n);
    if (fs_.sizeCap >= 0 && static_cast<long long>(o + n) > fs_.sizeCap) {
      if (static_cast<long long>(o) < fs_.sizeCap)
        f_->WriteAt(o, b, static_cast<std::size_t>(fs_.sizeCap - o));
      throw EWriteError();
    }
    if (fs_.writeBudget >= 0 && static_cast<long long>(n) > fs_.writeBudget) {
      f_->WriteAt(o, b, static_cast<std::size_t>(fs_.writeBudget));  // a part reaches the disk
      // For example, with a budget of 30, a 50-byte write puts 30 bytes. The budget then drops to
      // 0, so every later non-empty write fails; with failOnce it becomes -1 instead, which means
      // no limit.
      fs_.writeBudget = fs_.failOnce ? -1 : 0;
      throw EWriteError();
    }
    // For example, a budget of 100 less a 40-byte write leaves 60.
    if (fs_.writeBudget >= 0) fs_.writeBudget -= static_cast<long long>(n);
    f_->WriteAt(o, b, n);
  }
  std::uint64_t Size() override { return f_->Size(); }
  void Truncate(std::uint64_t s) override { f_->Truncate(s); }
  void Sync() override { f_->Sync(); }
  fileio::LockResult Lock(std::uint64_t o, std::uint64_t l) override { return f_->Lock(o, l); }
  void Unlock(std::uint64_t o, std::uint64_t l) override { f_->Unlock(o, l); }
  void Close() override { f_->Close(); }
  void SetMode(unsigned m) override { f_->SetMode(m); }
  std::pair<std::uint64_t, std::uint64_t> Identity() override { return f_->Identity(); }

 private:
  std::unique_ptr<fileio::File> f_;
  FaultyFs& fs_;
};

}  // namespace

std::unique_ptr<fileio::File> FaultyFs::Open(const std::string& p, fileio::Access a, fileio::Share s) {
  return Wrap(real_->Open(p, a, s));
}

std::unique_ptr<fileio::File> FaultyFs::CreateNew(const std::string& p, unsigned mode) {
  return Wrap(real_->CreateNew(p, mode));
}

std::unique_ptr<fileio::File> FaultyFs::Wrap(std::unique_ptr<fileio::File> f) {
  // A temporary fails as the file it will replace would.
  const std::string target = fileio::TargetOfTemp(f->Path());
  // When TargetOfTemp gives an empty string, the file's own path is matched instead.
  const std::string& p = target.empty() ? f->Path() : target;
  // An empty suffix matches every path.
  if (p.size() >= suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0)
    return std::make_unique<Faulty>(std::move(f), *this);
  // Files that do not match come back unwrapped, so they never fail and their writes are not
  // recorded.
  return f;
}

}  // namespace tilorm::test
