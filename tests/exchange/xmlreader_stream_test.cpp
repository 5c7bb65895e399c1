// The reader's lower layers, block boundaries, files and very large tokens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <streambuf>

#include "core/errors.h"
#include "exchange/XUtils.h"

using namespace tilorm;

namespace {

// Serves a document made of a prefix, n copies of one byte and a suffix,
// without holding it in memory.
class GeneratedBuf : public std::streambuf {
 public:
  // The constructor only stores the parts; no bytes are produced until the stream asks for them
  // through underflow.
  GeneratedBuf(std::string prefix, char fill, std::size_t n, std::string suffix)
      : prefix_(std::move(prefix)), suffix_(std::move(suffix)), fill_(fill), n_(n) {}

 protected:
  // Refills chunk_ with up to 65536 bytes starting at offset at_, then advances at_ by the count
  // so the next call resumes there. Prefix and suffix bytes are copied one at a time, while the
  // fill run is written with memset in one step. For example, with a 3-byte prefix and a large n,
  // the first call copies 3 prefix bytes and then 65533 fill bytes.
  int_type underflow() override {
    std::size_t total = prefix_.size() + n_ + suffix_.size();
    // Once every byte has been served, eof is returned and the get area stays empty, so later
    // reads also see the end.
    if (at_ >= total) return traits_type::eof();
    std::size_t len = 0;
    while (len < sizeof chunk_ && at_ < total) {
      if (at_ >= prefix_.size() && at_ < prefix_.size() + n_) {
        // The run is limited both by the space left in chunk_ and by the fill bytes left, so it
        // can stop at the chunk edge or at the start of the suffix.
        std::size_t run = std::min(sizeof chunk_ - len, prefix_.size() + n_ - at_);
        std::memset(chunk_ + len, fill_, run);
        len += run;
        at_ += run;
        continue;
      }
      // Outside the fill run, a byte comes from the prefix while at_ is below its size; otherwise
      // it comes from the suffix, at offset at_ minus the prefix and the run.
      chunk_[len++] = at_ < prefix_.size() ? prefix_[at_] : suffix_[at_ - prefix_.size() - n_];
      ++at_;
    }
    setg(chunk_, chunk_, chunk_ + len);
    // chunk_[0] is always written here, because at_ < total guarantees that the loop ran at least
    // once.
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  std::string prefix_, suffix_;
  char fill_;
  std::size_t n_;
  std::size_t at_ = 0;
  // The get area points into this member, so it stays valid until the next underflow overwrites
  // it.
  char chunk_[65536];
};

// Fails after two blocks, as a disk that goes away.
class FailingBuf : public std::streambuf {
 public:
  // 8192 bytes whose first three become "<A>", so everything after the start tag is text that runs
  // past the first block.
  FailingBuf() : data_(8192, 'x') { data_.replace(0, 3, "<A>"); }

 protected:
  // The first call serves all of data_. The second call throws instead of returning eof, and the
  // test expects the reader to report that as EReadError rather than as the end of the document.
  int_type underflow() override {
    if (served_) throw std::runtime_error("device gone");
    served_ = true;
    setg(data_.data(), data_.data(), data_.data() + data_.size());
    return traits_type::to_int_type(data_[0]);
  }

 private:
  std::string data_;
  bool served_ = false;
};

}  // namespace

// Every byte value, including 0, must come back unchanged. After the end, ReadChar gives '\0' and
// Eof stays true.
TEST(TextReader, ReadsEveryByteAcrossBlocks) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i % 256);  // 0 bytes included
  // 1000 is not a multiple of 3 or 7, so the last block is partial (1000 = 333*3 + 1 = 142*7 + 6).
  // A block size of 4096 holds the whole input in one read.
  for (std::size_t block : {1u, 3u, 7u, 4096u}) {
    std::istringstream in(data);
    TTextReader r(in, block);
    std::string got;
    while (!r.Eof()) got += r.ReadChar();
    EXPECT_EQ(got, data) << "block " << block;
    EXPECT_EQ(r.ReadChar(), '\0');
    EXPECT_TRUE(r.Eof());
  }
}

TEST(XmlReaderStream, PushBackMatchAndBlanks) {
  std::istringstream in("<!-- x");
  TXmlReaderStream s(in);
  // With false the character is only peeked, so the next ReadChar returns the same '<'.
  EXPECT_EQ(s.ReadChar(false), '<');
  EXPECT_EQ(s.ReadChar(), '<');
  EXPECT_FALSE(s.Match("!DOCTYPE"));   // mismatch after two equal characters
  // A failed Match consumes nothing, so after the DOCTYPE mismatch this Match still starts at
  // "!--".
  EXPECT_TRUE(s.Match("!--", false));  // peek only
  EXPECT_TRUE(s.Match("!--"));
  // The text left is " x". The failed Match leaves it in place, so SkipBlanks and ReadChar still
  // reach 'x'.
  EXPECT_FALSE(s.Match(" xy"));  // the input ends inside the text
  s.SkipBlanks();
  EXPECT_EQ(s.ReadChar(), 'x');
  EXPECT_TRUE(s.Eof());
  EXPECT_EQ(s.ReadChar(), '\0');

  // Pushed-back characters can be read even after Eof. PushBackText puts its text in front so that
  // it reads in order, giving " \t12ab" here.
  s.PushBack('b');
  s.PushBack('a');  // the last pushed is read first
  s.PushBackText(" \t12");
  EXPECT_FALSE(s.Eof());
  s.SkipBlanks();
  EXPECT_TRUE(s.Match("12a"));
  EXPECT_EQ(s.ReadChar(), 'b');
  EXPECT_TRUE(s.Eof());
}

// The opening "<R a=\"" is 6 bytes, so the closing quote of the first attribute sits at offsets
// 4076 to 4106, across the 4096 edge. Later delimiters move with it.
TEST(XmlReader, TokensAcrossBlockBoundaries) {
  // Every delimiter is made to fall on, before and after the 4096-byte block
  // edge; the tokens must come out the same.
  for (std::size_t pad = 4070; pad <= 4100; ++pad) {
    std::string filler(pad, 'f');
    // The document contains a comment with an inner "--", an unquoted attribute, an instruction, a
    // CR LF text, CDATA with lone ']' characters and a blank before its '>', and an end tag with
    // trailing blanks.
    std::string doc =
        "<R a=\"" + filler + "\" b=" + "u" + "><!--c--c--><?pi v?>\r\n" + filler + "<![CDATA[d]d]] ></R  >";
    std::istringstream in(doc);
    TXmlReader r;
    r.SetStream(in);
    ASSERT_EQ(r.Next(), xtStartTag);
    ASSERT_EQ(r.Next(), xtAttribute);
    EXPECT_EQ(r.Value(), filler);
    ASSERT_EQ(r.Next(), xtAttribute);
    EXPECT_EQ(r.Value(), "u");
    ASSERT_EQ(r.Next(), xtStartTagEnd);
    ASSERT_EQ(r.Next(), xtComment);
    EXPECT_EQ(r.Value(), "c--c");
    ASSERT_EQ(r.Next(), xtInstruction);
    EXPECT_EQ(r.Value(), "v");
    ASSERT_EQ(r.Next(), xtText);
    // The leading CR LF is kept as part of the text token because the text also holds non-blank
    // bytes.
    EXPECT_EQ(r.Value(), "\r\n" + filler);
    ASSERT_EQ(r.Next(), xtCData);
    EXPECT_EQ(r.Value(), "d]d");
    ASSERT_EQ(r.Next(), xtEndTag);
    EXPECT_EQ(r.Next(), xtEndOfDocument) << pad;
  }
}

TEST(XmlReader, FiftyMegabyteAttributeInAHundredMegabyteDocument) {
  // 50u << 20 is 52428800 bytes.
  const std::size_t value = 50u << 20, text = 50u << 20;
  GeneratedBuf buf("<?xml version=\"1.0\"?><BIRTH_SERTIF><A x=\"", '\xE9', value, "");
  std::istream in(&buf);
  TXmlReader r;
  r.SetStream(in);
  ASSERT_EQ(r.Next(), xtInstruction);
  ASSERT_EQ(r.Next(), xtStartTag);
  ASSERT_EQ(r.Next(), xtStartTagEnd);
  ASSERT_EQ(r.Next(), xtStartTag);
  // The document is cut inside the value: the whole 50 MB are gathered first.
  EXPECT_THROW(r.Next(), EXmlReader);

  // After the value come a closing quote, a second attribute and 8 spaces. Those spaces come out
  // as a text token, and the end of the document is accepted with A and BIRTH_SERTIF still open.
  GeneratedBuf full("<BIRTH_SERTIF><A x=\"", '\xE9', value, "\" y='1'>" + std::string(8, ' '));
  std::istream fin(&full);
  r.SetStream(fin);
  // SetStream resets the element stack, so these calls read BIRTH_SERTIF's start tag, its tag end
  // and A's start tag again.
  r.Next();
  r.Next();
  r.Next();
  ASSERT_EQ(r.Next(), xtAttribute);
  EXPECT_EQ(r.Name(), "x");
  ASSERT_EQ(r.Value().size(), value);
  EXPECT_EQ(r.Value().find_first_not_of('\xE9'), std::string::npos);
  ASSERT_EQ(r.Next(), xtAttribute);
  EXPECT_EQ(r.Value(), "1");
  EXPECT_EQ(r.Next(), xtStartTagEnd);
  EXPECT_EQ(r.Next(), xtText);
  EXPECT_EQ(r.Next(), xtEndOfDocument);

  // And a text token of 50 MB after it, 100 MB in all.
  GeneratedBuf both("<A x=\"" + std::string(16, 'v') + "\">", 'w', value + text, "</A>");
  std::istream bin(&both);
  r.SetStream(bin);
  // These skip A's start tag, attribute x and the tag end.
  r.Next();
  r.Next();
  r.Next();
  ASSERT_EQ(r.Next(), xtText);
  EXPECT_EQ(r.Value().size(), value + text);
  EXPECT_EQ(r.Next(), xtEndTag);
  EXPECT_EQ(r.Next(), xtEndOfDocument);
}

TEST(XmlReader, ReadsAFile) {
  char path[] = "/tmp/tilorm_xmlreader_XXXXXX";
  // mkstemp creates the file and fills in the name. Only the path is needed, so the descriptor is
  // closed at once.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<BIRTH_SERTIF><HEADER "
           "FROM=\"\xCC\"/></BIRTH_SERTIF>";
  }
  // The reader opens the file from its path. Close releases it before unlink.
  TXmlReader r(path);
  EXPECT_EQ(r.Next(), xtInstruction);
  EXPECT_EQ(r.Next(), xtStartTag);
  EXPECT_EQ(r.Next(), xtStartTagEnd);
  EXPECT_EQ(r.Next(), xtStartTag);
  EXPECT_EQ(r.Next(), xtAttribute);
  EXPECT_EQ(r.Value(), "\xCC");
  r.Close();
  unlink(path);

  // A file that cannot be opened raises EOSError, not EXmlReader.
  EXPECT_THROW(TXmlReader("/nonexistent/dir/doc.xml"), EOSError);
}

TEST(XmlReader, AFailingReadIsAnError) {
  FailingBuf buf;
  std::istream in(&buf);
  TXmlReader r;
  r.SetStream(in);
  // The first block holds the whole start tag. Reading the text that follows needs a second block,
  // and that read throws.
  EXPECT_EQ(r.Next(), xtStartTag);
  EXPECT_EQ(r.Next(), xtStartTagEnd);
  EXPECT_THROW(r.Next(), EReadError);
}
