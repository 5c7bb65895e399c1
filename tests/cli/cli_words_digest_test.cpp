// tilorm-cli digest and words, run as the user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"

namespace {

using cli_test::Result;
using cli_test::RunCli;
using tilorm::test::ReadFileBytes;

}  // namespace

// Each case runs the command with one amount and expects exit code 0 and the amount in Russian
// words. Kopecks print as two digits, so 1001.5 gives 50. A negative amount starts with the minus
// word.
TEST(CliWords, PrintsTheAmountInWords) {
  struct {
    const char* arg;
    const char* out;
  } cases[] = {
      {"2000", "Две тысячи рублей\n"},
      {"1001.5", "Одна тысяча один рубль 50 копеек\n"},
      {"-5.25", "Минус пять рублей 25 копеек\n"},
      {"0", "Ноль рублей\n"},
  };
  for (const auto& c : cases) {
    Result r = RunCli({"words", c.arg});
    EXPECT_EQ(r.code, 0) << c.arg << ": " << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// Text that is not a point-decimal number fails with code 2, empty standard output and the message
// on standard error; this includes a comma decimal and nan. 1e12 parses but is above the largest
// amount the words can hold.
TEST(CliWords, RefusesWhatIsNotAnAmount) {
  struct {
    const char* arg;
    const char* err;
  } cases[] = {
      {"abc", "'abc' - неверное числовое значение.\n"},
      {"5,25", "'5,25' - неверное числовое значение.\n"},
      {"nan", "'nan' - неверное числовое значение.\n"},
      {"1e12", "Сумма 1000000000000.00 слишком велика для записи прописью (не более 999999999999.99)\n"},
  };
  for (const auto& c : cases) {
    Result r = RunCli({"words", c.arg});
    EXPECT_EQ(r.code, 2) << c.arg;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // A wrong count of arguments, none or two, also ends with code 2.
  EXPECT_EQ(RunCli({"words"}).code, 2);
  EXPECT_EQ(RunCli({"words", "1", "2"}).code, 2);
}

TEST(CliDigest, PrintsTheDigestText) {
  // The file holds the three bytes abc, and its digest prints as upper-case hex on one line.
  char path[] = "/tmp/tilorm_cli_digest_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "abc", 3), 3);
  close(fd);
  Result r = RunCli({"digest", path});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "900150983CD24FB0D6963F7D28E17F72\n");
  unlink(path);

  // After the file is removed, the same command must fail with code 2, empty output and some error
  // text.
  r = RunCli({"digest", path});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(r.err.empty());
}
