#include "core/infile.h"

#include "core/errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <streambuf>

namespace tilorm {

namespace {

// A read-only stream buffer over a file descriptor. The system is asked for
// 64 KiB at a time, so a caller reading small blocks does not pay a system call
// for each; reads of that size or more go straight into the caller's buffer.
class FdReadBuf : public std::streambuf {
 public:
  explicit FdReadBuf(int fd) : fd_(fd) {}
  ~FdReadBuf() override { ::close(fd_); }
  FdReadBuf(const FdReadBuf&) = delete;
  FdReadBuf& operator=(const FdReadBuf&) = delete;

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    std::streamsize n = ReadSome(buf_, sizeof buf_);
    if (n <= 0) return traits_type::eof();
    setg(buf_, buf_, buf_ + n);
    return traits_type::to_int_type(*gptr());
  }

  std::streamsize xsgetn(char* s, std::streamsize count) override {
    std::streamsize done = 0;
    while (done < count) {
      std::streamsize buffered = egptr() - gptr();
      if (buffered > 0) {
        std::streamsize take = buffered < count - done ? buffered : count - done;
        std::memcpy(s + done, gptr(), static_cast<std::size_t>(take));
        gbump(static_cast<int>(take));
        done += take;
        continue;
      }
      std::streamsize n;
      if (count - done >= static_cast<std::streamsize>(sizeof buf_)) {
        n = ReadSome(s + done, static_cast<std::size_t>(count - done));
        if (n <= 0) break;
        done += n;
      } else {
        n = ReadSome(buf_, sizeof buf_);
        if (n <= 0) break;
        setg(buf_, buf_, buf_ + n);
      }
    }
    return done;
  }

  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    // The descriptor is ahead of the reading position by what is buffered.
    if (dir == std::ios_base::cur) {
      off_type ahead = egptr() - gptr();
      if (off == 0) {  // tellg: keep the buffer
        off_t at = ::lseek(fd_, 0, SEEK_CUR);
        return at < 0 ? pos_type(off_type(-1)) : pos_type(static_cast<off_type>(at) - ahead);
      }
      off -= ahead;
    }
    off_t r = ::lseek(fd_, static_cast<off_t>(off), whence);
    if (r < 0) return pos_type(off_type(-1));
    setg(buf_, buf_, buf_);
    return pos_type(static_cast<off_type>(r));
  }

  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }

 private:
  std::streamsize ReadSome(char* s, std::size_t n) {
    for (;;) {
      ssize_t r = ::read(fd_, s, n);
      if (r >= 0) return r;
      if (errno != EINTR) throw EReadError();
    }
  }

  int fd_;
  char buf_[65536];
};

class FdInputStream : public std::istream {
 public:
  explicit FdInputStream(int fd) : std::istream(nullptr), buf_(fd) {
    rdbuf(&buf_);
    // A failing read inside the buffer must reach the caller, not set badbit.
    exceptions(std::ios_base::badbit);
  }

 private:
  FdReadBuf buf_;
};

}  // namespace

std::unique_ptr<std::istream> OpenInputFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw OSError(errno);
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw OSError(EISDIR);
  }
  return std::make_unique<FdInputStream>(fd);
}

}  // namespace tilorm
