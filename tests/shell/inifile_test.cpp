#include "shell/inifile.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/errors.h"
#include "core/text.h"
#include "shell/uDM.h"
#include "shell_test_util.h"
#include "storage/fileio.h"
#include "support/faulty_fs.h"

namespace tilorm {
namespace {

class IniFileTest : public test::ShellTest {};

TEST_F(IniFileTest, MissingFileReadsEmptyAndFirstWriteCreatesIt) {
  std::string p = Path("new.ini");
  EXPECT_EQ(IniReadString(p, "LPU", "INN", "def"), "def");
  EXPECT_TRUE(IniFile(p).ReadSection("LPU").empty());
  IniWriteString(p, "LPU", "INN", "7701234567");
  EXPECT_EQ(test::ReadFileBytes(p), "[LPU]\r\nINN=7701234567\r\n");
  IniWriteString(p, "FileHist", "1", "/a.001");
  EXPECT_EQ(test::ReadFileBytes(p), "[LPU]\r\nINN=7701234567\r\n\r\n[FileHist]\r\n1=/a.001\r\n");
}

TEST_F(IniFileTest, SectionsAndKeysMatchWithoutCase) {
  std::string p = Path("t.ini");
  test::WriteFileBytes(p, Utf8ToCp1251("[lpu]\r\n  inn = 12 \r\n[Реквизиты]\r\nимя=x\r\n"));
  IniFile f(p);
  EXPECT_EQ(f.ReadString("LPU", "INN"), "12");
  EXPECT_EQ(f.ReadString("РЕКВИЗИТЫ", "ИМЯ"), "x");
  f.WriteString("Lpu", "Inn", "34");
  f.Save();
  EXPECT_EQ(test::ReadFileBytes(p),
            "[lpu]\r\nInn=34\r\n[\xD0\xE5\xEA\xE2\xE8\xE7\xE8\xF2\xFB]\r\n\xE8\xEC\xFF=x\r\n");
}

TEST_F(IniFileTest, WriteAppendsToItsSectionAndLeavesOtherLinesAlone) {
  std::string p = Path("t.ini");
  const std::string before =
      "; settings\r\n[LPU]\r\n  A = 1 \r\n;KEY=comment\r\n\r\n[FileHist]\r\n1=/x.001\r\n";
  test::WriteFileBytes(p, before);
  IniWriteString(p, "LPU", "B", "2");
  EXPECT_EQ(test::ReadFileBytes(p),
            "; settings\r\n[LPU]\r\n  A = 1 \r\n;KEY=comment\r\nB=2\r\n\r\n[FileHist]\r\n1=/x.001\r\n");
  // A commented-out key is not the key.
  IniWriteString(p, "LPU", "KEY", "v");
  EXPECT_NE(test::ReadFileBytes(p).find(";KEY=comment\r\nB=2\r\nKEY=v\r\n"), std::string::npos);
}

TEST_F(IniFileTest, SectionLinesInFileOrderWithLineEndsOfAnyKind) {
  std::string p = Path("t.ini");
  test::WriteFileBytes(p, "[FileHist]\n3=/c.001\r\n1=/a.001\r2=/b.001\n\n[LPU]\nX=1");
  EXPECT_EQ(IniFile(p).ReadSection("FileHist"),
            (std::vector<std::string>{"3=/c.001", "1=/a.001", "2=/b.001"}));
  EXPECT_EQ(IniFile(p).ReadSection("LPU"), std::vector<std::string>{"X=1"});
}

TEST_F(IniFileTest, CyrillicIsCp1251OnDiskAndUtf8InMemory) {
  std::string p = Path("t.ini");
  IniWriteString(p, "LPU", "NAME", "ГУЗ «Роддом №1» — Ёлкино 中");
  std::string bytes = test::ReadFileBytes(p);
  // Guillemets and the dash exist in CP1251; what has no place there is "?".
  EXPECT_EQ(bytes,
            "[LPU]\r\nNAME=\xC3\xD3\xC7 \xAB\xD0\xEE\xE4\xE4\xEE\xEC \xB9"
            "1\xBB \x97 \xA8\xEB\xEA\xE8\xED\xEE ?\r\n");
  EXPECT_EQ(IniReadString(p, "lpu", "name"), "ГУЗ «Роддом №1» — Ёлкино ?");
}

TEST_F(IniFileTest, ALineBreakInAValueCannotSplitTheLine) {
  std::string p = Path("t.ini");
  IniWriteString(p, "LPU", "ADRES", "line1\r\n[FileHist]\nline3");
  EXPECT_EQ(IniFile(p).ReadSection("LPU").size(), 1u);
  EXPECT_FALSE(IniFile(p).HasSection("FileHist"));
}

TEST_F(IniFileTest, ValueEncodingKeepsHandWrittenTextAndMultiLineValues) {
  struct Case {
    std::string text, stored, readBack;
  };
  const Case cases[] = {
      {"ул. Ленина, 1\r\nкаб. 5", "\\~ул. Ленина, 1\\nкаб. 5", "ул. Ленина, 1\r\nкаб. 5"},
      {"a\nb\rc", "\\~a\\nb\\nc", "a\r\nb\r\nc"},
      {"a\r\n\r\nb", "\\~a\\n\\nb", "a\r\n\r\nb"},
      // Backslashes in a one-line value are the value's own.
      {"C:\\temp\\new\\x", "C:\\temp\\new\\x", "C:\\temp\\new\\x"},
      {"\\\\server\\share\\", "\\\\server\\share\\", "\\\\server\\share\\"},
      // Beside a line break, and a one-line value that starts with the mark.
      {"C:\\new\r\nD:\\", "\\~C:\\\\new\\nD:\\\\", "C:\\new\r\nD:\\"},
      {"\\~x\\n", "\\~\\\\~x\\\\n", "\\~x\\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeLineBreaks(c.text), c.stored) << c.text;
    EXPECT_EQ(UnescapeLineBreaks(c.stored), c.readBack) << c.stored;
  }
}

TEST_F(IniFileTest, HandWrittenFileSurvivesLoadAndSaveByteForByte) {
  std::string p = Path("t.ini");
  // Odd spacing, comments, a key before any section, a duplicate section,
  // bytes CP1251 leaves undefined, no line break at the end.
  const std::string hand =
      "top=1\r\n; comment\r\n[LPU]\r\n  Path = C:\\temp\\new\\x  \r\nUNC=\\\\srv\\n\\t\r\n\r\n\r\n"
      "[lpu]\r\nPath=second\r\n[Other]\r\nraw=\x98\xFF\r\n\r\n";
  test::WriteFileBytes(p, hand);
  {
    IniFile f(p);
    EXPECT_EQ(f.ReadString("LPU", "path"), "C:\\temp\\new\\x");
    EXPECT_EQ(UnescapeLineBreaks(f.ReadString("LPU", "UNC")), "\\\\srv\\n\\t");
    f.Save();
  }
  EXPECT_EQ(test::ReadFileBytes(p), hand);
  // Writing one key leaves every other line as it stood.
  IniWriteString(p, "Other", "raw", "2");
  IniWriteString(p, "lpu", "NEW", "3");
  EXPECT_EQ(
      test::ReadFileBytes(p),
      "top=1\r\n; comment\r\n[LPU]\r\n  Path = C:\\temp\\new\\x  \r\nUNC=\\\\srv\\n\\t\r\nNEW=3\r\n\r\n\r\n"
      "[lpu]\r\nPath=second\r\n[Other]\r\nraw=2\r\n\r\n");
}

TEST_F(IniFileTest, LargeFilesLoadInLinearTime) {
  std::string p = Path("t.ini");
  std::string big = "[LPU]\r\n";
  for (int i = 0; i < 80000; ++i) big += "KEY" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
  big += std::string(5000000, '\n');  // a long tail of blank lines
  big += "[Last]\r\nk=v\r\n";
  test::WriteFileBytes(p, big);
  const auto start = std::chrono::steady_clock::now();
  TDM dm(p);
  dm.LoadSettings();
  IniFile f(p);
  EXPECT_EQ(f.ReadString("Last", "k"), "v");
  EXPECT_EQ(dm.GetSetting("KEY79999"), "value 79999");
  for (int i = 0; i < 80000; i += 7) dm.SetSetting("KEY" + std::to_string(i), "x");
  dm.SaveSettings();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 8.0);  // a scan per key took minutes here
  EXPECT_EQ(IniFile(p).ReadString("LPU", "KEY7"), "x");
  EXPECT_EQ(IniFile(p).ReadString("LPU", "KEY8"), "value 8");
}

TEST_F(IniFileTest, FailedWritesAreReportedAndKeepTheOldFile) {
  EXPECT_THROW(IniWriteString(Path("no/such/dir/t.ini"), "LPU", "A", "1"), Exception);
  std::string p = Path("t.ini");
  test::WriteFileBytes(p, "[LPU]\r\nA=1\r\n");
  // The disk fills up while the new text is written: the old file stays,
  // and no temporary is left beside it.
  {
    auto fs = std::make_shared<test::FaultyFs>();
    fs->suffix = "t.ini";
    fs->writeBudget = 3;
    fileio::ScopedFileSystem scope(fs);
    EXPECT_THROW(IniWriteString(p, "LPU", "A", "2"), Exception);
  }
  EXPECT_EQ(test::ReadFileBytes(p), "[LPU]\r\nA=1\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1);
  // A directory where the file should be is no settings file; nor is a
  // FIFO, which must not hang the program waiting for a writer.
  EXPECT_THROW(IniFile{dir_.Path()}, Exception);
  const std::string fifo = Path("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  pid_t watched = ::fork();
  if (watched == 0) {
    ::alarm(5);
    int bad = 0;
    try {
      IniFile f(fifo);
    } catch (const Exception& e) {
      bad += std::string(e.what()) != "Не удалось прочитать файл настроек '" + fifo + "': не является файлом";
    }
    try {
      IniWriteString(fifo, "LPU", "A", "1");
      ++bad;
    } catch (const Exception&) {
      // Refused, as it should be.
    }
    ::_exit(bad);
  }
  int st = 0;
  ::waitpid(watched, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "a FIFO as the settings file hung or was taken";
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  ::chmod(dir_.Path().c_str(), 0500);
  try {
    IniWriteString(p, "LPU", "A", "2");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Не удалось записать файл настроек"), std::string::npos);
  }
  ::chmod(dir_.Path().c_str(), 0700);
  EXPECT_EQ(test::ReadFileBytes(p), "[LPU]\r\nA=1\r\n");
}

// Another clerk of the group may place links in a folder they share; a save
// must never write through one. The package's own link, made by root in a
// folder only root writes, is followed.
TEST_F(IniFileTest, SaveNeverWritesThroughAPlantedLink) {
  const std::string victim = Path("private.txt");
  test::WriteFileBytes(victim, "mine\n");
  const std::string shared = Path("shared");
  std::filesystem::create_directory(shared);
  ::chmod(shared.c_str(), 0770);  // a folder the group may write
  const std::string ini = shared + "/tilorm.ini";
  ASSERT_EQ(::symlink(victim.c_str(), ini.c_str()), 0);
  try {
    IniWriteString(ini, "LPU", "A", "1");
    ADD_FAILURE() << "wrote through a planted link";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("символическая ссылка"), std::string::npos) << e.what();
  }
  EXPECT_EQ(test::ReadFileBytes(victim), "mine\n");
  // The temporary names of before, planted as links, are never opened.
  std::filesystem::remove(ini);
  for (const char* name : {"/tilorm.ini.tmp", "/tilorm.ini.tmp~"})
    ASSERT_EQ(::symlink(victim.c_str(), (shared + name).c_str()), 0);
  IniWriteString(ini, "LPU", "A", "1");
  EXPECT_EQ(test::ReadFileBytes(victim), "mine\n");
  EXPECT_EQ(test::ReadFileBytes(ini), "[LPU]\r\nA=1\r\n");
  struct stat st {};
  ASSERT_EQ(::lstat(ini.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0007, 0u) << "others may read the settings";
  if (::geteuid() != 0) GTEST_SKIP() << "the package's link is root's";
  // root's link in root's own closed folder is the package's: followed once.
  const std::string closed = Path("opt");
  std::filesystem::create_directory(closed);
  ::chmod(closed.c_str(), 0755);
  const std::string real = shared + "/real.ini";
  test::WriteFileBytes(real, "[LPU]\r\n");
  ASSERT_EQ(::symlink(real.c_str(), (closed + "/tilorm.ini").c_str()), 0);
  IniWriteString(closed + "/tilorm.ini", "LPU", "B", "2");
  EXPECT_EQ(test::ReadFileBytes(real), "[LPU]\r\nB=2\r\n");
  ASSERT_EQ(::lstat((closed + "/tilorm.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Workstations saving settings at once: every writer succeeds, no line is
// torn and no key is lost.
TEST_F(IniFileTest, ConcurrentSavesKeepEveryKey) {
  const std::string p = Path("tilorm.ini");
  constexpr int kWriters = 6, kRounds = 15;
  std::vector<pid_t> kids;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    if (pid == 0) {
      int failed = 0;
      for (int r = 0; r < kRounds; ++r) {
        try {
          IniWriteString(p, "HEADER", "K" + std::to_string(w) + "_" + std::to_string(r),
                         std::string(200, 'a' + w));
        } catch (const std::exception& e) {
          std::fprintf(stderr, "writer %d: %s\n", w, e.what());
          ++failed;
        }
      }
      ::_exit(failed);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "a writer failed";
  }
  IniFile f(p);
  const auto lines = f.ReadSection("HEADER");
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kWriters * kRounds));
  for (int w = 0; w < kWriters; ++w)
    for (int r = 0; r < kRounds; ++r)
      EXPECT_EQ(f.ReadString("HEADER", "K" + std::to_string(w) + "_" + std::to_string(r)),
                std::string(200, 'a' + w));
}

}  // namespace
}  // namespace tilorm
