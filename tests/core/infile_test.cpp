/*
 * Checks the stream OpenInputFile returns, using a 100000-byte temporary file of a repeating
 * alphabet. It covers positioning that survives buffering, reads both smaller and larger than the
 * buffer, a short read at the end, and the errno that EOSError carries when opening fails.
 */
#include "core/errors.h"
#include "core/infile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace tilorm;

TEST(InputFile, ReadsSeeksAndReportsFailures) {
  char path[] = "/tmp/tilorm_infile_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string data(100000, 'x');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  // Byte 9000 is made unique so the seek can be told apart from the repeating alphabet.
  data[9000] = 'Y';
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(fd);

  auto in = OpenInputFile(path);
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
  EXPECT_EQ(got, data.substr(0, got.size()));
  // 100 + 4096 + 70000 + 3 bytes are read from the start.
  EXPECT_EQ(got.size(), 74199u);
  in->seekg(0, std::ios::end);
  EXPECT_EQ(in->tellg(), 100000);
  in->seekg(95001);
  in->read(buf, sizeof buf);  // a read past the end stops short
  // Only 100000 - 95001 = 4999 bytes remain after the seek.
  EXPECT_EQ(in->gcount(), 4999);
  EXPECT_TRUE(in->eof());
  in.reset();
  unlink(path);

  // A failed open throws EOSError with the system errno: ENOENT for the removed file and EISDIR
  // for a directory.
  try {
    OpenInputFile(path);
    FAIL() << "a missing file opened";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.Error(), ENOENT);
  }
  try {
    OpenInputFile("/tmp");
    FAIL() << "a directory opened";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.Error(), EISDIR);
  }
}
