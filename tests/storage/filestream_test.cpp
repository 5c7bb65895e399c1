#include "storage/filestream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/holder.h"
#include "support/scratch.h"

using namespace tilorm;
using namespace tilorm::fileio;
using tilorm::test::Holder;
using tilorm::test::TempDir;
using tilorm::test::WriteFileBytes;

TEST(FileStream, ReadsAndSeeks) {
  TempDir dir;
  std::string p = dir.File("doc.xml");
  std::string data(100000, 'x');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  data[9000] = 'Y';
  WriteFileBytes(p, data);

  auto in = OpenInputStream(p);
  char buf[5000];
  in->read(buf, 10);
  EXPECT_EQ(in->gcount(), 10);
  EXPECT_EQ(in->tellg(), 10);
  EXPECT_EQ(in->get(), 'k');  // asking the position loses nothing
  in->seekg(9000);
  EXPECT_EQ(in->get(), 'Y');
  EXPECT_EQ(in->tellg(), 9001);
  // Small reads through the buffer and large ones past it see the same bytes.
  std::string got;
  in->seekg(0);
  std::vector<char> big(70000);
  for (std::size_t n : {100u, 4096u, 70000u, 3u}) {
    in->read(big.data(), static_cast<std::streamsize>(n));
    got.append(big.data(), static_cast<std::size_t>(in->gcount()));
  }
  EXPECT_EQ(got.size(), 74199u);
  EXPECT_EQ(got, data.substr(0, got.size()));
  in->seekg(0, std::ios::end);
  EXPECT_EQ(in->tellg(), 100000);
  in->seekg(95001);
  in->read(buf, sizeof buf);  // a read past the end stops short
  EXPECT_EQ(in->gcount(), 4999);
  EXPECT_TRUE(in->eof());
}

TEST(FileStream, FailuresAreErrors) {
  TempDir dir;
  std::string p = dir.File("doc.xml");
  EXPECT_THROW(OpenInputStream(p), EOSError);
  WriteFileBytes(p, std::string(200000, 'z'));

  // A read that fails part-way is not a quiet end of the file.
  SysCalls calls = DefaultSysCalls();
  int reads = 0;
  auto pread = calls.pread;
  calls.pread = [&](int fd, void* b, std::size_t n, off_t off) -> ssize_t {
    if (++reads > 1) {
      errno = EIO;
      return -1;
    }
    return pread(fd, b, n, off);
  };
  {
    ScopedFileSystem fs(MakePosixFileSystem(calls));
    auto in = OpenInputStream(p);
    char buf[4096];
    EXPECT_THROW(while (in->read(buf, sizeof buf)){}, EReadError);
    EXPECT_EQ(reads, 2);
  }

  // A file held exclusively elsewhere is not read.
  Holder other(p, Share::Exclusive);
  ASSERT_TRUE(other.Ok());
  EXPECT_THROW(OpenInputStream(p), EFileInUse);
}
