// A file system that passes every call on to the real disk and counts it:
// by kind, with the bytes read and written and how many reads and writes
// were smaller than a bulk block. It can also wait a fixed time before each
// call, as a share on a local network makes every call a round trip.
#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "storage/fileio.h"

namespace tilorm::test {

enum class FsCall {
  Open,
  CreateNew,
  Exists,
  Remove,
  Rename,
  SyncFolder,
  ModeOf,
  IdentityOf,
  Read,
  Write,
  Size,
  Truncate,
  Sync,
  Lock,
  Unlock,
  Close,
  SetMode,
  Identity,
};
inline constexpr std::size_t kFsCallKinds = static_cast<std::size_t>(FsCall::Identity) + 1;
const char* FsCallName(FsCall c);

struct FsCounts {
  std::array<long long, kFsCallKinds> calls{};
  long long bytesRead = 0, bytesWritten = 0;
  long long smallReads = 0, smallWrites = 0;  // below kBulkBlock
  long long readsAtStart = 0;                 // reads from offset 0: the header again
  long long Of(FsCall c) const { return calls[static_cast<std::size_t>(c)]; }
  long long Total() const;
};

class CountingFs : public fileio::FileSystem {
 public:
  static constexpr std::size_t kBulkBlock = 64 << 10;

  explicit CountingFs(std::chrono::microseconds delay = {}) : delay_(delay) {}

  FsCounts counts;
  void Reset() { counts = FsCounts(); }
  void SetDelay(std::chrono::microseconds d) { delay_ = d; }

  std::unique_ptr<fileio::File> Open(const std::string& p, fileio::Access a, fileio::Share s) override;
  std::unique_ptr<fileio::File> CreateNew(const std::string& p, unsigned mode) override;
  bool Exists(const std::string& p) override;
  bool Remove(const std::string& p) override;
  void Rename(const std::string& from, const std::string& to) override;
  void SyncFolder(const std::string& path) override;
  std::optional<unsigned> ModeOf(const std::string& path) override;
  std::pair<std::uint64_t, std::uint64_t> IdentityOf(const std::string& path) override;

  // Counts one call (and waits the delay); for the wrapped files.
  void Count(FsCall c);

 private:
  std::unique_ptr<fileio::File> Wrap(std::unique_ptr<fileio::File> f);
  std::chrono::microseconds delay_;
  std::shared_ptr<fileio::FileSystem> real_ = fileio::MakePosixFileSystem();
};

}  // namespace tilorm::test
