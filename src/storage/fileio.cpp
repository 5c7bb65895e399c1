/*
 * Puts POSIX files behind the File and FileSystem interfaces. Every open first refuses a path that
 * is not a regular file, opens it non-blocking, then takes an open-file-description lock on the
 * share range: a read lock for a shared open, a write lock for an exclusive one. Other processes
 * that hold a conflicting lock make the open fail with EFileInUse. pread, pwrite, setlk and sleep
 * go through a SysCalls table that every file shares. One process-wide FileSystem sits behind a
 * mutex and can be swapped. Rewrites go through Replacement: a randomly named temporary beside the
 * target is written, synced, closed and renamed over the target, then the folder is synced.
 */
#include "storage/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "core/text.h"

namespace tilorm::fileio {

EFileInUse::EFileInUse(const std::string& path)
    : Exception(Format("Файл \"%s\" используется другим процессом", path.c_str())), path_(path) {}

EAccessDenied::EAccessDenied(const std::string& path)
    : Exception(Format("Недостаточно прав на файл \"%s\"", path.c_str())) {}

// ReadAt returns a short count only when the file ends, so here a short count means the file ends
// inside the range: asking 32 bytes at offset 100 of a 120-byte file yields 20 and throws.
void File::ReadExact(std::uint64_t offset, void* buf, std::size_t n) {
  if (ReadAt(offset, buf, n) != n) throw EReadError();
}

namespace {

// Largest value an off_t offset can hold; offsets above it are refused before the cast to off_t
// could turn them negative.
constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Permission and read-only file system errors become EAccessDenied, a missing file gets its own
// message, and any other errno keeps the system's error text.
[[noreturn]] void ThrowOpenError(int err, const std::string& path) {
  if (err == EACCES || err == EPERM || err == EROFS) throw EAccessDenied(path);
  if (err == ENOENT) throw EOSError(err, Format("Файл \"%s\" не найден", path.c_str()));
  throw EOSError(err, Format("Не удалось открыть файл \"%s\": %s", path.c_str(), OSError(err).what()));
}

// A conflicting fcntl lock request fails with EAGAIN or EACCES depending on the system; both mean
// another holder has the range, not a real error.
bool Refused(int err) { return err == EAGAIN || err == EACCES; }

// Owns one descriptor and closes it at destruction unless Close already did; fd_ of -1 marks a
// closed file, which every operation then refuses.
class PosixFile : public File {
 public:
  PosixFile(std::shared_ptr<const SysCalls> sys, int fd, std::string path, bool readOnly)
      : sys_(std::move(sys)), fd_(fd), path_(std::move(path)), readOnly_(readOnly) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  const std::string& Path() const override { return path_; }
  bool IsReadOnly() const override { return readOnly_; }

  // pread may return fewer bytes than asked, so it loops until n bytes or end of file: n = 10 with
  // reads of 6 then 4 gives 10; reads of 6 then 0 give 6.
  std::size_t ReadAt(std::uint64_t offset, void* buf, std::size_t n) override {
    if (fd_ < 0 || offset > kMaxOffset) throw EReadError();
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < n) {
      // offset + done grows each round, so the range check is repeated before every cast to off_t.
      if (offset + done > kMaxOffset) throw EReadError();
      ssize_t r = sys_->pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        throw EReadError();
      }
      if (r == 0) break;  // end of file
      done += static_cast<std::size_t>(r);
    }
    return done;
  }

  // Unlike ReadAt it never accepts a short total: all n bytes are written or it throws. A
  // read-only file refuses here even when its descriptor was opened for writing to carry an
  // exclusive lock.
  void WriteAt(std::uint64_t offset, const void* buf, std::size_t n) override {
    if (fd_ < 0 || readOnly_ || offset > kMaxOffset) throw EWriteError();
    const auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
      if (offset + done > kMaxOffset) throw EWriteError();
      ssize_t r = sys_->pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        throw EWriteError();
      }
      if (r == 0) throw EWriteError();  // no progress: the disk is full or gone
      done += static_cast<std::size_t>(r);
    }
  }

  std::uint64_t Size() override {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) throw EReadError();
    return static_cast<std::uint64_t>(st.st_size);
  }

  void Truncate(std::uint64_t size) override {
    if (fd_ < 0 || readOnly_ || size > kMaxOffset) throw EWriteError();
    while (ftruncate(fd_, static_cast<off_t>(size)) != 0)
      if (errno != EINTR) throw EWriteError();
  }

  void Sync() override {
    if (fd_ < 0) throw EWriteError();
    while (::fsync(fd_) != 0)
      if (errno != EINTR) throw EWriteError();
  }

  // One retry after kLockRetryDelayMs: Busy means another holder still has the range, Failed means
  // a bad range or another error. A zero length is refused because fcntl would read it as a lock
  // to the end of the file.
  LockResult Lock(std::uint64_t offset, std::uint64_t length) override {
    // The second comparison rejects ranges whose end would overflow, e.g. offset kMaxOffset - 5
    // with length 10.
    if (fd_ < 0 || length == 0 || offset > kMaxOffset || length > kMaxOffset - offset)
      return LockResult::Failed;
    int err = TrySet(F_WRLCK, offset, length);
    if (err == 0) return LockResult::Locked;
    if (!Refused(err)) return LockResult::Failed;
    sys_->sleep(kLockRetryDelayMs);
    err = TrySet(F_WRLCK, offset, length);
    if (err == 0) return LockResult::Locked;
    return Refused(err) ? LockResult::Busy : LockResult::Failed;
  }

  // Invalid ranges and a closed file are ignored, and the unlock's own result is not checked.
  void Unlock(std::uint64_t offset, std::uint64_t length) override {
    if (fd_ < 0 || length == 0 || offset > kMaxOffset || length > kMaxOffset - offset) return;
    TrySet(F_UNLCK, offset, length);
  }

  // fd_ is cleared before the close, so even a throw leaves the object closed and the destructor
  // cannot close that number again.
  void Close() override {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    // Not repeated on EINTR: the descriptor is gone either way on Linux.
    if (::close(fd) != 0 && errno != EINTR) throw EWriteError();
  }

  // Only the permission bits reach fchmod; a closed file reports EBADF.
  void SetMode(unsigned mode) override {
    if (fd_ < 0 || ::fchmod(fd_, static_cast<mode_t>(mode & 07777)) != 0)
      throw OSError(fd_ < 0 ? EBADF : errno);
  }

  // Device and inode of the open file, {0, 0} when they cannot be read.
  std::pair<std::uint64_t, std::uint64_t> Identity() override {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) return {0, 0};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  }

  // 0, or the errno of the refusal. Interrupted calls are repeated.
  int TrySet(short type, std::uint64_t offset, std::uint64_t length) {
    // setlk defaults to F_OFD_SETLK, whose locks belong to the open file description, so two opens
    // of one file within one process still exclude each other.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    fl.l_pid = 0;  // required by open-file-description locks
    for (;;) {
      if (sys_->setlk(fd_, &fl) == 0) return 0;
      if (errno != EINTR) return errno;
    }
  }

 private:
  std::shared_ptr<const SysCalls> sys_;
  int fd_;
  std::string path_;
  bool readOnly_;
};

// sys_ is shared with every file it opens, so each file keeps the call table alive after this file
// system is replaced.
class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(SysCalls calls) : sys_(std::make_shared<const SysCalls>(std::move(calls))) {}

  std::unique_ptr<File> Open(const std::string& path, Access access, Share share) override {
    // A replacement renamed over the path between the open and the share
    // lock leaves this open on the old file: open again, a bounded number
    // of times (every round means someone else finished a replacement).
    for (int round = 0;; ++round) {
      auto file = OpenOnce(path, access, share);
      const auto id = file->Identity();
      // The descriptor's identity is compared with what the path names now; round 0 on the old
      // inode while the path names a new one opens again. After round 20 (21 opens) the last file
      // is returned regardless.
      if (round >= 20 || id == IdentityFollowing(path)) return file;
    }
  }

  // O_EXCL with O_NOFOLLOW makes an existing file or a symbolic link at the path fail instead of
  // being reused; the exclusive share lock marks the new file as in use from the start.
  std::unique_ptr<File> CreateNew(const std::string& path, unsigned mode) override {
    RefuseNonRegular(path);
    int fd = OpenFd(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, static_cast<mode_t>(mode & 0777));
    if (fd < 0) {
      if (errno == EEXIST) throw EOSError(EEXIST, Format("Файл \"%s\" уже существует", path.c_str()));
      ThrowOpenError(errno, path);
    }
    // The PosixFile owns the descriptor before the checks run, so a throw from CheckRegular or
    // TakeShareLock closes it through the destructor.
    auto file = std::make_unique<PosixFile>(sys_, fd, path, false);
    CheckRegular(fd, path);
    TakeShareLock(*file, F_WRLCK);
    return file;
  }

 private:
  // Follows links with stat, unlike IdentityOf's lstat, so a path that is a link to the opened
  // file counts as the same file.
  static std::pair<std::uint64_t, std::uint64_t> IdentityFollowing(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {0, 0};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  }

  std::unique_ptr<PosixFile> OpenOnce(const std::string& path, Access access, Share share) {
    bool readOnly = access == Access::ReadOnly;
    // A write lock needs a descriptor open for writing, also for an exclusive
    // read-only open; such an open never writes (the file refuses it).
    int flags = (readOnly && share == Share::Shared) ? O_RDONLY : O_RDWR;
    RefuseNonRegular(path);
    int fd = OpenFd(path, flags, 0);
    // Any number of shared opens hold read locks together; one exclusive open's write lock
    // excludes all of them.
    short shareLock = share == Share::Exclusive ? F_WRLCK : F_RDLCK;
    // A file the caller may not write, e.g. mode 0444, still opens for an exclusive read, but then
    // with a read-only descriptor and a read lock, so other shared opens are not kept out.
    if (fd < 0 && readOnly && share == Share::Exclusive &&
        (errno == EACCES || errno == EPERM || errno == EROFS)) {
      fd = OpenFd(path, O_RDONLY, 0);
      shareLock = F_RDLCK;
    }
    if (fd < 0) ThrowOpenError(errno, path);
    auto file = std::make_unique<PosixFile>(sys_, fd, path, readOnly);
    CheckRegular(fd, path);
    TakeShareLock(*file, shareLock);
    return file;
  }

 public:
  // stat follows links, so a link to nowhere counts as missing.
  bool Exists(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }

  bool Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

 private:
  // Non-blocking, so that a FIFO put in place after the check below still
  // cannot hang the open; the flag is dropped again once the file is known
  // to be a regular one.
  static int OpenFd(const std::string& path, int flags, mode_t mode) {
    int fd;
    // Repeated only when a signal interrupts the open.
    do fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
  }

  [[noreturn]] static void ThrowNotAFile(const std::string& path) {
    throw EOSError(EISDIR, Format("\"%s\" не является файлом", path.c_str()));
  }

  // Opening a FIFO waits for its other end, a device may do anything: the
  // kind of file is checked before the open. A missing file is left to the
  // open (which reports it, or creates it).
  static void RefuseNonRegular(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) ThrowNotAFile(path);
  }

  // fstat of the descriptor itself catches a path swapped between RefuseNonRegular's stat and the
  // open. Clearing O_NONBLOCK afterwards makes later reads and writes block normally; if F_GETFL
  // fails the flag stays.
  static void CheckRegular(int fd, const std::string& path) {
    struct stat st {};
    if (fstat(fd, &st) != 0) ThrowOpenError(errno, path);
    if (!S_ISREG(st.st_mode)) ThrowNotAFile(path);
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }

  // No retry, unlike Lock: a refusal on the share range throws EFileInUse at once, any other error
  // an EOSError with the system's text.
  static void TakeShareLock(PosixFile& f, short type) {
    int err = f.TrySet(type, kShareLockOffset, kShareLockLength);
    if (err == 0) return;
    if (Refused(err)) throw EFileInUse(f.Path());
    throw EOSError(err,
                   Format("Не удалось заблокировать файл \"%s\": %s", f.Path().c_str(), OSError(err).what()));
  }

  std::shared_ptr<const SysCalls> sys_;
};

// Function-local statics are built on first use, so the mutex and the default file system exist
// whenever a caller first asks, whatever the static initialisation order.
std::mutex& FsMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<FileSystem>& CurrentFs() {
  static std::shared_ptr<FileSystem> fs = MakePosixFileSystem();
  return fs;
}

}  // namespace

SysCalls DefaultSysCalls() {
  SysCalls s;
  s.pread = [](int fd, void* buf, std::size_t n, off_t off) { return ::pread(fd, buf, n, off); };
  s.pwrite = [](int fd, const void* buf, std::size_t n, off_t off) { return ::pwrite(fd, buf, n, off); };
  s.setlk = [](int fd, struct flock* fl) { return ::fcntl(fd, F_OFD_SETLK, fl); };
  s.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  return s;
}

std::shared_ptr<FileSystem> MakePosixFileSystem(SysCalls calls) {
  return std::make_shared<PosixFileSystem>(std::move(calls));
}

// The mutex is held only while the current pointer is read.
FileSystem& Files() {
  std::lock_guard<std::mutex> g(FsMutex());
  return *CurrentFs();
}

// A null argument installs a fresh POSIX file system with the default calls; the previous one is
// returned so a caller can put it back.
std::shared_ptr<FileSystem> SetFileSystem(std::shared_ptr<FileSystem> fs) {
  std::lock_guard<std::mutex> g(FsMutex());
  auto old = CurrentFs();
  CurrentFs() = fs ? std::move(fs) : MakePosixFileSystem();
  return old;
}

// Copies in 1 MiB blocks from offset 0; a short block means the source ended: a 2.5 MiB source
// reads 1, 1 and 0.5 MiB. The final Truncate cuts off whatever a longer destination held beyond
// the copied length.
void CopyContents(File& src, File& dst) {
  constexpr std::size_t kBlock = 1 << 20;
  std::vector<char> buf(kBlock);
  std::uint64_t offset = 0;
  for (;;) {
    std::size_t n = src.ReadAt(offset, buf.data(), buf.size());
    if (n == 0) break;
    dst.WriteAt(offset, buf.data(), n);
    offset += n;
    if (n < buf.size()) break;
  }
  dst.Truncate(offset);
}

// Base defaults: SetMode does nothing, Identity reports {0, 0}.
void File::SetMode(unsigned) {}

std::pair<std::uint64_t, std::uint64_t> File::Identity() { return {0, 0}; }

namespace {

// A POSIX file system of its own, independent of the swappable current one; the base CreateNew
// uses it.
FileSystem& PosixDefault() {
  static std::shared_ptr<FileSystem> fs = MakePosixFileSystem();
  return *fs;
}

// "a/b.dbf" gives "a", "b.dbf" gives ".", "/b.dbf" gives "/".
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Six characters drawn from 36 give 36^6 = 2,176,782,336 possible names per target.
constexpr std::size_t kTempRandomLength = 6;
// A temporary younger than this may be between its writer's close and its
// rename, when it holds no lock: it is left alone.
constexpr int kStaleTempSeconds = 60;

bool EndsWith(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::unique_ptr<File> FileSystem::CreateNew(const std::string& path, unsigned mode) {
  return PosixDefault().CreateNew(path, mode);
}

void FileSystem::Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    throw EOSError(errno, Format("Не удалось переименовать файл \"%s\" в \"%s\": %s", from.c_str(),
                                 to.c_str(), OSError(errno).what()));
}

// The rename becomes durable only once the folder itself is synced. failed is computed before
// close, so close cannot change the errno it tests.
void FileSystem::SyncFolder(const std::string& path) {
  const std::string dir = FolderOf(path);
  int fd;
  do fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) throw EWriteError();
  int rc;
  do rc = ::fsync(fd);
  while (rc != 0 && errno == EINTR);
  // Some file systems cannot sync a folder (EINVAL): their renames are
  // as durable as they get.
  const bool failed = rc != 0 && errno != EINVAL && errno != EROFS;
  ::close(fd);
  if (failed) throw EWriteError();
}

// stat follows links; the result keeps the setuid, setgid and sticky bits along with the
// permissions.
std::optional<unsigned> FileSystem::ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<unsigned>(st.st_mode & 07777);
}

// lstat reports a symbolic link's own identity; {0, 0} means nothing is at the path, which
// PutInPlace reads as no target to lock.
std::pair<std::uint64_t, std::uint64_t> FileSystem::IdentityOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {0, 0};
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// "data.dbf" gives "data.dbf.", six random letters or digits, then kTempMark. The thread_local
// generator is seeded from random_device, the process id and the clock, so threads and processes
// draw different names.
std::string TempNameFor(const std::string& target) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng(
      std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::string name = target + ".";
  for (std::size_t i = 0; i < kTempRandomLength; ++i) name += kChars[rng() % (sizeof kChars - 1)];
  return name + kTempMark;
}

// Undoes TempNameFor, giving "" for anything else. The length check demands the mark, six
// characters, the dot and at least one character of target; the dot must sit right before the six,
// e.g. "data.dbf.k3x9a2" plus the mark gives "data.dbf".
std::string TargetOfTemp(const std::string& path) {
  const std::size_t mark = std::strlen(kTempMark);
  if (!EndsWith(path, kTempMark) || path.size() < mark + kTempRandomLength + 2) return {};
  const std::size_t dot = path.size() - mark - kTempRandomLength - 1;
  if (path[dot] != '.') return {};
  for (std::size_t i = dot + 1; i < dot + 1 + kTempRandomLength; ++i)
    if (!std::isalnum(static_cast<unsigned char>(path[i]))) return {};
  return path.substr(0, dot);
}

// Candidates must start with the target's base name; TargetOfTemp is then applied repeatedly, so a
// temporary of a temporary of the target is found too.
void RemoveStaleTemps(const std::string& target) {
  const std::string dir = FolderOf(target);
  const std::string base = BaseNameOf(target);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> found;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.compare(0, base.size(), base) != 0) continue;
    // A temporary of a temporary (a document written aside and then
    // rewritten aside again) belongs to the target as well.
    for (std::string of = TargetOfTemp(name); !of.empty(); of = TargetOfTemp(of))
      if (of == base) {
        found.push_back(dir + "/" + name);
        break;
      }
  }
  ::closedir(d);
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  for (const std::string& path : found) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Files changed within the last 60 seconds are skipped, whoever holds them.
    if (now - st.st_mtime < kStaleTempSeconds) continue;
    // Opened without following links and without blocking, so a FIFO or a link placed under the
    // name cannot hang or redirect it.
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat fst {};
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(kShareLockOffset);
    fl.l_len = static_cast<off_t>(kShareLockLength);
    // Its writer holds the share lock until the rename: a lock we get means
    // the writer is gone.
    if (::fstat(fd, &fst) == 0 && fst.st_ino == st.st_ino && fst.st_dev == st.st_dev &&
        ::fcntl(fd, F_OFD_SETLK, &fl) == 0) {
      struct stat again {};
      // Checked once more just before unlink, so a file renamed into that name meanwhile is kept;
      // closing the descriptor releases the lock.
      if (::lstat(path.c_str(), &again) == 0 && again.st_ino == st.st_ino && again.st_dev == st.st_dev)
        ::unlink(path.c_str());
    }
    ::close(fd);
  }
}

// Stale temporaries are swept first. A name collision (EEXIST) draws a new name, at most 9 tries;
// any other error rethrows at once. The mode comes from modeFrom when given, otherwise from the
// target if KeptModeOf allows, masked to 0777; if that fails the temporary is closed and removed
// before rethrowing.
Replacement::Replacement(std::string target, const std::string& modeFrom) : target_(std::move(target)) {
  FileSystem& fs = Files();
  RemoveStaleTemps(target_);
  for (int attempt = 0;; ++attempt) {
    temp_ = TempNameFor(target_);
    try {
      out_ = fs.CreateNew(temp_);
      break;
    } catch (const EOSError& e) {
      if (e.Error() != EEXIST || attempt >= 8) throw;
    }
  }
  try {
    const auto mode = modeFrom.empty() ? KeptModeOf(target_) : fs.ModeOf(modeFrom);
    if (mode) out_->SetMode(*mode & 0777);
  } catch (...) {
    out_.reset();
    fs.Remove(temp_);
    throw;
  }
}

// Without a Commit the temporary is closed and deleted, so a throw while writing leaves the target
// as it was.
Replacement::~Replacement() {
  if (done_) return;
  out_.reset();
  Files().Remove(temp_);
}

// The sync comes before the close and the rename, so the target name never points at unwritten
// data; if any step throws, done_ stays false and the destructor deletes the temporary.
void Replacement::Commit(bool lockTarget) {
  out_->Sync();
  out_->Close();
  PutInPlace(temp_, target_, lockTarget);
  done_ = true;
}

// With lockTarget and an existing target, the target is opened exclusively and held across the
// rename: another process holding it makes the replacement fail with EFileInUse. Any other open
// failure is ignored. held closes only at return, after the folder sync.
void PutInPlace(const std::string& temp, const std::string& target, bool lockTarget) {
  FileSystem& fs = Files();
  std::unique_ptr<File> held;
  if (lockTarget && fs.IdentityOf(target) != std::pair<std::uint64_t, std::uint64_t>{0, 0}) {
    try {
      held = fs.Open(target, Access::ReadOnly, Share::Exclusive);
    } catch (const EFileInUse&) {
      throw;
    } catch (const std::exception&) {
      // Not a file we can open (a link to nowhere, another user's file we
      // cannot read): renaming over it replaces only the name.
    }
  }
  fs.Rename(temp, target);
  fs.SyncFolder(target);
}

// Only a regular file owned by the effective user gives a mode; a link, another user's file or a
// missing one give nothing, and the replacement keeps the mode it was created with.
std::optional<unsigned> KeptModeOf(const std::string& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return std::nullopt;
  return static_cast<unsigned>(st.st_mode & 0777);
}

// Gives a file written elsewhere the target's kept mode and syncs and closes it under an exclusive
// open, the steps Commit takes before PutInPlace.
void ReadyToReplace(const std::string& path, const std::string& target) {
  auto f = Files().Open(path, Access::ReadWrite, Share::Exclusive);
  if (const auto mode = KeptModeOf(target)) f->SetMode(*mode);
  f->Sync();
  f->Close();
}

// The copy takes the source's mode through Replacement; the source stays open under a shared lock
// until the replacement is committed.
void CopyFileOver(const std::string& src, const std::string& dst) {
  FileSystem& fs = Files();
  auto in = fs.Open(src, Access::ReadOnly, Share::Shared);
  Replacement out(dst, src);
  CopyContents(*in, out.Out());
  out.Commit(true);  // with the source still open: a copy over itself is refused
  in->Close();
}

}  // namespace tilorm::fileio
