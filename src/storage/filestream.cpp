#include "storage/filestream.h"

#include <cstring>
#include <streambuf>

namespace tilorm::fileio {

namespace {

// Reads the file 64 KiB at a time, so that small reads cost no system call
// each; reads of that size or more go straight into the caller's buffer.
class FileReadBuf : public std::streambuf {
 public:
  explicit FileReadBuf(std::unique_ptr<File> file) : file_(std::move(file)) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    std::size_t n = file_->ReadAt(next_, buf_, sizeof buf_);
    next_ += n;
    setg(buf_, buf_, buf_ + n);
    return n ? traits_type::to_int_type(*gptr()) : traits_type::eof();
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
      } else if (count - done >= static_cast<std::streamsize>(sizeof buf_)) {
        std::size_t n = file_->ReadAt(next_, s + done, static_cast<std::size_t>(count - done));
        if (n == 0) break;
        next_ += n;
        done += static_cast<std::streamsize>(n);
      } else if (underflow() == traits_type::eof()) {
        break;
      }
    }
    return done;
  }

  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    off_type here = static_cast<off_type>(next_) - (egptr() - gptr());
    off_type base = dir == std::ios_base::beg   ? 0
                    : dir == std::ios_base::cur ? here
                                                : static_cast<off_type>(file_->Size());
    off_type to = base + off;
    if (to < 0) return pos_type(off_type(-1));
    if (to != here) {
      next_ = static_cast<std::uint64_t>(to);
      setg(buf_, buf_, buf_);
    }
    return pos_type(to);
  }

  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }

 private:
  std::unique_ptr<File> file_;
  std::uint64_t next_ = 0;  // file offset of the byte after the buffer
  char buf_[65536];
};

class FileInputStream : public std::istream {
 public:
  explicit FileInputStream(std::unique_ptr<File> file) : std::istream(nullptr), buf_(std::move(file)) {
    rdbuf(&buf_);
    // A failing read must reach the caller as EReadError, not as a quiet end.
    exceptions(std::ios_base::badbit);
  }

 private:
  FileReadBuf buf_;
};

}  // namespace

std::unique_ptr<std::istream> OpenInputStream(const std::string& path, Share share) {
  return std::make_unique<FileInputStream>(Files().Open(path, Access::ReadOnly, share));
}

}  // namespace tilorm::fileio
