#include "core/errors.h"
#include "core/infile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <string>

using namespace tilorm;

TEST(InputFile, ReadsSeeksAndReportsFailures) {
  char path[] = "/tmp/tilorm_infile_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string data(10000, 'x');
  data[9000] = 'y';
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(fd);

  auto in = OpenInputFile(path);
  char buf[5000];
  in->read(buf, 10);
  EXPECT_EQ(in->gcount(), 10);
  EXPECT_EQ(in->tellg(), 10);
  in->seekg(9000);
  EXPECT_EQ(in->get(), 'y');
  EXPECT_EQ(in->tellg(), 9001);
  in->seekg(0, std::ios::end);
  EXPECT_EQ(in->tellg(), 10000);
  in->seekg(5001);
  in->read(buf, sizeof buf);  // a read past the end stops short
  EXPECT_EQ(in->gcount(), 4999);
  EXPECT_TRUE(in->eof());
  in.reset();
  unlink(path);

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
