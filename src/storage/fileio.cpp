#include "storage/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "core/text.h"

namespace tilorm::fileio {

EFileInUse::EFileInUse(const std::string& path)
    : Exception(Format("Файл \"%s\" используется другим процессом", path.c_str())), path_(path) {}

EAccessDenied::EAccessDenied(const std::string& path)
    : Exception(Format("Недостаточно прав на файл \"%s\"", path.c_str())) {}

void File::ReadExact(std::uint64_t offset, void* buf, std::size_t n) {
  if (ReadAt(offset, buf, n) != n) throw EReadError();
}

namespace {

constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

[[noreturn]] void ThrowOpenError(int err, const std::string& path) {
  if (err == EACCES || err == EPERM || err == EROFS) throw EAccessDenied(path);
  if (err == ENOENT) throw EOSError(err, Format("Файл \"%s\" не найден", path.c_str()));
  throw EOSError(err, Format("Не удалось открыть файл \"%s\": %s", path.c_str(), OSError(err).what()));
}

bool Refused(int err) { return err == EAGAIN || err == EACCES; }

class PosixFile : public File {
 public:
  PosixFile(std::shared_ptr<const SysCalls> sys, int fd, std::string path, bool readOnly)
      : sys_(std::move(sys)), fd_(fd), path_(std::move(path)), readOnly_(readOnly) {}
  ~PosixFile() override { Close(); }

  const std::string& Path() const override { return path_; }
  bool IsReadOnly() const override { return readOnly_; }

  std::size_t ReadAt(std::uint64_t offset, void* buf, std::size_t n) override {
    if (fd_ < 0 || offset > kMaxOffset) throw EReadError();
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < n) {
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

  LockResult Lock(std::uint64_t offset, std::uint64_t length) override {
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

  void Unlock(std::uint64_t offset, std::uint64_t length) override {
    if (fd_ < 0 || length == 0 || offset > kMaxOffset || length > kMaxOffset - offset) return;
    TrySet(F_UNLCK, offset, length);
  }

  void Close() override {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

  // 0, or the errno of the refusal. Interrupted calls are repeated.
  int TrySet(short type, std::uint64_t offset, std::uint64_t length) {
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

class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(SysCalls calls) : sys_(std::make_shared<const SysCalls>(std::move(calls))) {}

  std::unique_ptr<File> Open(const std::string& path, Access access, Share share) override {
    bool readOnly = access == Access::ReadOnly;
    // A write lock needs a descriptor open for writing, also for an exclusive
    // read-only open; such an open never writes (the file refuses it).
    int flags = (readOnly && share == Share::Shared) ? O_RDONLY : O_RDWR;
    RefuseNonRegular(path);
    int fd = OpenFd(path, flags, 0);
    short shareLock = share == Share::Exclusive ? F_WRLCK : F_RDLCK;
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

  std::unique_ptr<File> Create(const std::string& path, Share share) override {
    RefuseNonRegular(path);
    int fd = OpenFd(path, O_RDWR | O_CREAT, 0666);
    if (fd < 0) ThrowOpenError(errno, path);
    auto file = std::make_unique<PosixFile>(sys_, fd, path, false);
    CheckRegular(fd, path);
    TakeShareLock(*file, share == Share::Exclusive ? F_WRLCK : F_RDLCK);
    file->Truncate(0);
    return file;
  }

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

  static void CheckRegular(int fd, const std::string& path) {
    struct stat st {};
    if (fstat(fd, &st) != 0) ThrowOpenError(errno, path);
    if (!S_ISREG(st.st_mode)) ThrowNotAFile(path);
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }

  static void TakeShareLock(PosixFile& f, short type) {
    int err = f.TrySet(type, kShareLockOffset, kShareLockLength);
    if (err == 0) return;
    if (Refused(err)) throw EFileInUse(f.Path());
    throw EOSError(err,
                   Format("Не удалось заблокировать файл \"%s\": %s", f.Path().c_str(), OSError(err).what()));
  }

  std::shared_ptr<const SysCalls> sys_;
};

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

FileSystem& Files() {
  std::lock_guard<std::mutex> g(FsMutex());
  return *CurrentFs();
}

std::shared_ptr<FileSystem> SetFileSystem(std::shared_ptr<FileSystem> fs) {
  std::lock_guard<std::mutex> g(FsMutex());
  auto old = CurrentFs();
  CurrentFs() = fs ? std::move(fs) : MakePosixFileSystem();
  return old;
}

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

void CopyFileOver(const std::string& src, const std::string& dst) {
  FileSystem& fs = Files();
  auto in = fs.Open(src, Access::ReadOnly, Share::Shared);
  auto out = fs.Create(dst, Share::Exclusive);
  CopyContents(*in, *out);
  out->Close();
  in->Close();
}

}  // namespace tilorm::fileio
