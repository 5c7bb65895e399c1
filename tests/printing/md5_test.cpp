// The register digest: RFC 1321 values, chunked input, streams and files.
#include "printing/md5.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/errors.h"

using namespace tilorm;

namespace {

// Digests a whole string in one MD5Update; the other tests compare against it. DigestToHex gives
// the upper-case hex that the expected values use.
std::string Md5Hex(const std::string& s) {
  MD5Context ctx;
  MD5Init(ctx);
  MD5Update(ctx, s.data(), s.size());
  TMD5Digest d;
  MD5Final(d, ctx);
  return DigestToHex(d);
}

// Reports a size beyond 2 GiB without holding any data.
class HugeBuf : public std::streambuf {
 public:
  // Only seeking is overridden: seekg(0, end) reports size_, and the stream holds no bytes. This
  // lets a length check made by seeking be tested past 2 GiB without the memory.
  explicit HugeBuf(std::streamoff size) : size_(size) {}

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    // beg takes off as given, cur adds it to the last position and end adds it to size_.
    pos_ = dir == std::ios_base::beg ? off : dir == std::ios_base::cur ? pos_ + off : size_ + off;
    return pos_type(pos_);
  }
  pos_type seekpos(pos_type p, std::ios_base::openmode m) override {
    return seekoff(off_type(p), std::ios_base::beg, m);
  }

 private:
  std::streamoff size_;
  std::streamoff pos_ = 0;
};

}  // namespace

TEST(Md5, Rfc1321TestSuite) {
  struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text;
  // A million bytes run through many 64-byte blocks in a single update.
  EXPECT_EQ(Md5Hex(std::string(1000000, 'a')), "7707D6AE4E027C70EEA2A935C2296F21");
}

// MD5 padding adds a 0x80 byte and an 8-byte length, so 55 bytes still fit in one 64-byte block
// while 56 need a second. 119 and 120 are the same edge one block later.
TEST(Md5, PiecesGiveTheSameDigestAsOneUpdate) {
  // Lengths around the 56- and 64-byte padding edges, fed in every piece size.
  for (std::size_t len : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 200u}) {
    std::string data;
    for (std::size_t i = 0; i < len; ++i) data += static_cast<char>(i * 37 + 11);
    std::string whole = Md5Hex(data);
    for (std::size_t piece = 1; piece <= 70; ++piece) {
      MD5Context ctx;
      MD5Init(ctx);
      // The last piece is cut short by min; for example, length 57 in pieces of 10 ends with 7
      // bytes.
      for (std::size_t at = 0; at < len; at += piece)
        MD5Update(ctx, data.data() + at, std::min(piece, len - at));
      TMD5Digest d;
      MD5Final(d, ctx);
      ASSERT_EQ(DigestToHex(d), whole) << "length " << len << " piece " << piece;
    }
  }
}

TEST(Md5, StreamDigestReadsFromTheStartAndRestoresThePosition) {
  // The stream is at 123 when StreamDigest gets it. The digest still covers all the data, and
  // tellg and good() show that the position and state come back.
  std::string data(10000, 'q');  // more than two 4096-byte reads
  data += "tail";
  std::istringstream in(data);
  in.seekg(123);
  EXPECT_EQ(DigestToHex(StreamDigest(in)), Md5Hex(data));
  EXPECT_EQ(in.tellg(), 123);
  EXPECT_TRUE(in.good());

  // A stream that was read to its end before works the same.
  std::istringstream done("abc");
  std::string s;
  // The read goes to the end and sets eof; the digest of "abc" shows that the stream is rewound
  // anyway.
  done >> s;
  EXPECT_EQ(DigestToHex(StreamDigest(done)), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(Md5, StreamsBeyondTwoGigabytesAreRefused) {
  HugeBuf over(std::streamoff(1) << 31);  // 2 GiB: one byte past a signed 32-bit size
  std::istream in(&over);
  EXPECT_THROW(StreamDigest(in), ERangeError);
}

TEST(Md5, FileDigest) {
  char path[] = "/tmp/tilorm_md5_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "abc", 3), 3);
  close(fd);
  EXPECT_EQ(DigestToHex(FileDigest(path)), "900150983CD24FB0D6963F7D28E17F72");
  // Once the file is unlinked, the same path raises EOSError instead of giving a digest.
  unlink(path);
  EXPECT_THROW(FileDigest(path), EOSError);
}
