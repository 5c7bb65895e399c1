// File access for register files on a shared disk: opening with a share
// mode, reading and writing at offsets, byte-range locks, copying over.
//
// Locks are POSIX open-file-description locks (F_OFD_SETLK): they belong to
// one open of a file, so two tables of one process conflict exactly as two
// workstations do, and they survive on network file systems where flock()
// would become a whole-file lock. The share mode of an open is a lock on one
// byte at kShareLockOffset, far beyond any register's data: a read lock for a
// shared open, a write lock for an exclusive one, held until the file is
// closed. A refused share lock fails the open with EFileInUse.
//
// Everything goes through the abstract File / FileSystem below. Files() is
// the one in use (POSIX by default); tests install another with
// ScopedFileSystem to inject failing writes or refused locks, or build a
// POSIX one over their own SysCalls to simulate short writes, interrupted
// calls and lock refusals at the system-call level.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/errors.h"

struct flock;

namespace tilorm::fileio {

enum class Access { ReadWrite, ReadOnly };
enum class Share { Exclusive, Shared };

// What a byte-range lock attempt ended with. Busy: another holder refused it
// twice (before and after the 200 ms wait). Failed: any other failure (not
// retried), e.g. a lock on a file opened read-only.
enum class LockResult { Locked, Busy, Failed };

inline constexpr std::uint64_t kShareLockOffset = 1ULL << 40;  // 1 TiB
inline constexpr std::uint64_t kShareLockLength = 1;
inline constexpr int kLockRetryDelayMs = 200;

// Permission bits of every file the program makes: registers hold names,
// SNILS and passports, so the clerks' group may read and write them and
// others nothing. A umask or a default ACL may narrow this, never widen it.
inline constexpr unsigned kNewFileMode = 0660;

// Temporaries end so: a kill may leave one behind (a full copy of personal
// data), and the next replacement of the same file recognises and removes it.
inline constexpr const char* kTempMark = ".tlm~";

// Someone holds the file open in a mode that excludes this open (or this
// copy over it): "Файл "%s" используется другим процессом".
class EFileInUse : public Exception {
 public:
  explicit EFileInUse(const std::string& path);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The system refused access for lack of rights: "Недостаточно прав на файл "%s"".
class EAccessDenied : public Exception {
 public:
  explicit EAccessDenied(const std::string& path);
};

class File {
 public:
  virtual ~File() = default;
  virtual const std::string& Path() const = 0;
  virtual bool IsReadOnly() const = 0;
  // Reads up to n bytes at `offset`; fewer only at the end of the file.
  // A failing read throws EReadError.
  virtual std::size_t ReadAt(std::uint64_t offset, void* buf, std::size_t n) = 0;
  // Writes all n bytes at `offset` or throws EWriteError (also on a file
  // opened read-only).
  virtual void WriteAt(std::uint64_t offset, const void* buf, std::size_t n) = 0;
  virtual std::uint64_t Size() = 0;
  virtual void Truncate(std::uint64_t size) = 0;  // EWriteError on failure
  // Waits until what was written is on the disk (EWriteError on failure).
  virtual void Sync() = 0;
  // Exclusive lock on [offset, offset + length), without waiting; when
  // another holder refuses it, waits 200 ms and tries exactly once more.
  // A zero length is refused (Failed): it would mean "to the end of the file".
  virtual LockResult Lock(std::uint64_t offset, std::uint64_t length) = 0;
  virtual void Unlock(std::uint64_t offset, std::uint64_t length) = 0;
  // Releases every lock of this open. Idempotent; the destructor closes too
  // (and ignores a failure there). An explicit Close reports a failure of
  // the system's close with EWriteError: on a network disk that is where a
  // delayed write error shows.
  virtual void Close() = 0;
  // Sets the permission bits (EOSError on failure).
  virtual void SetMode(unsigned mode);
  // The device and inode of the open file; {0, 0} where there is none.
  virtual std::pair<std::uint64_t, std::uint64_t> Identity();

  // ReadAt that must get all n bytes (EReadError otherwise).
  void ReadExact(std::uint64_t offset, void* buf, std::size_t n);
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file. A missing file, missing rights (EAccessDenied)
  // and a refused share mode (EFileInUse) throw; so does anything else, with
  // the system's text. Anything but a regular file (a folder, a FIFO, a
  // device) is refused before it is opened, so that an open never blocks. An exclusive read-only open still
  // needs write access to take its write lock; without it the open falls back to a read lock.
  virtual std::unique_ptr<File> Open(const std::string& path, Access access, Share share) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // Deletes a file; false when it could not be deleted (or was not there).
  virtual bool Remove(const std::string& path) = 0;

  // The defaults below work on the real disk; a test file system passes
  // them on or fails them on purpose.

  // Creates a file that must not exist yet, never through a symbolic link
  // (O_EXCL | O_NOFOLLOW): a name someone else placed is refused with
  // EOSError(EEXIST). Opened read-write, exclusive share lock taken.
  virtual std::unique_ptr<File> CreateNew(const std::string& path, unsigned mode = kNewFileMode);
  // Renames a file over another in the same folder in one step; a link at
  // `to` is replaced, never followed. EOSError on failure.
  virtual void Rename(const std::string& from, const std::string& to);
  // Waits until the folder holding `path` has its entries on the disk.
  virtual void SyncFolder(const std::string& path);
  // The permission bits of a file (following a link), or nothing.
  virtual std::optional<unsigned> ModeOf(const std::string& path);
  // The device and inode a path names without following a link; {0, 0}
  // when it names nothing.
  virtual std::pair<std::uint64_t, std::uint64_t> IdentityOf(const std::string& path);
};

// The system calls behind the POSIX file system.
struct SysCalls {
  std::function<ssize_t(int fd, void* buf, std::size_t n, off_t offset)> pread;
  std::function<ssize_t(int fd, const void* buf, std::size_t n, off_t offset)> pwrite;
  std::function<int(int fd, struct flock* lock)> setlk;  // fcntl(fd, F_OFD_SETLK, lock)
  std::function<void(int ms)> sleep;
};
SysCalls DefaultSysCalls();
std::shared_ptr<FileSystem> MakePosixFileSystem(SysCalls calls = DefaultSysCalls());

// The file system in use.
FileSystem& Files();
// Installs a file system and returns the previous one; nullptr restores POSIX.
std::shared_ptr<FileSystem> SetFileSystem(std::shared_ptr<FileSystem> fs);

class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(std::shared_ptr<FileSystem> fs) : old_(SetFileSystem(std::move(fs))) {}
  ~ScopedFileSystem() { SetFileSystem(old_); }
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  std::shared_ptr<FileSystem> old_;
};

// Writes the whole of `src` over `dst` from offset 0 and cuts `dst` to that
// size; reads in large blocks. Throws EReadError / EWriteError.
void CopyContents(File& src, File& dst);

// The one way a whole file is replaced. The new content goes into a
// temporary made new and exclusively beside the target (never through a
// planted name or link); Commit syncs it, closes it (checked), renames it
// over the target and syncs the folder. Until Commit the target is
// untouched; a Replacement destroyed without Commit removes its temporary.
// The result keeps the permission bits of `modeFrom`, for a copy, else those
// KeptModeOf(target) gives, else kNewFileMode.
class Replacement {
 public:
  explicit Replacement(std::string target, const std::string& modeFrom = {});
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  File& Out() { return *out_; }
  const std::string& Target() const { return target_; }
  // Puts the temporary in place. With `lockTarget` an existing target is
  // held under its exclusive share lock while it is renamed over, so a
  // register someone has open is never replaced under them (EFileInUse).
  void Commit(bool lockTarget = false);

 private:
  std::string target_, temp_;
  std::unique_ptr<File> out_;
  bool done_ = false;
};

// Renames a complete file (made under a TempNameFor name) over `target` as
// Replacement::Commit does: with `lockTarget`, under the existing target's
// exclusive share lock; then syncs the folder. The file must be on the disk
// already (synced by its writer, or by ReadyToReplace).
void PutInPlace(const std::string& temp, const std::string& target, bool lockTarget);

// The permission bits a replacement of `target` keeps: those of a regular
// file of this user's own. A link, or a file of another clerk's (who may
// have placed it, open to all), gives nothing: the replacement is made with
// kNewFileMode then.
std::optional<unsigned> KeptModeOf(const std::string& target);

// Readies a complete file its writer has closed (a register a table built
// aside) to take `target`'s place, as Replacement::Commit does before its
// rename: it gets the permission bits KeptModeOf(target) gives, waits until
// it is on the disk and is closed with the close checked. EWriteError
// (EFileInUse while someone holds it open).
void ReadyToReplace(const std::string& path, const std::string& target);

// A unique temporary name beside `target` (target + "." + random + kTempMark).
std::string TempNameFor(const std::string& target);
// The target a temporary name belongs to, or empty when `path` is none.
std::string TargetOfTemp(const std::string& path);
// Removes the temporaries of `target` that a killed process left behind:
// those no live process holds (their writer keeps the share lock until the
// rename).
void RemoveStaleTemps(const std::string& target);

// Copies a file over another by Replacement: the destination is replaced
// only by a complete copy, and keeps the source's permission bits. The source is opened shared;
// an existing destination is renamed over under its exclusive share lock, so
// the copy fails with EFileInUse while someone holds the destination open.
// A failure throws EReadError / EWriteError / EOSError with the destination
// as it was.
void CopyFileOver(const std::string& src, const std::string& dst);

}  // namespace tilorm::fileio
