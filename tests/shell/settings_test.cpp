/*
 * Tests TDM's settings store in the LPU section of an ini file, plus the file-name helpers,
 * program start-up with its clock check, the services frames borrow, and the locale rules for Qt
 * dialogs versus the program's own windows. A TDM is built on a path. LoadSettings reads that
 * file, and SaveSettings writes back only the keys set since the load, leaving other lines and
 * sections as they were. StartProgram fills a TProgram and reports refusals through the fixture's
 * messages_ log. The clock it checks is pinned with clock::SetFixed.
 */
#include <QDate>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>

#include "core/text.h"
#include "registers/uCustFrame.h"
#include "shell/inifile.h"
#include "shell/shell_app.h"
#include "shell/uDM.h"
#include "shell/uMRUList.h"
#include "shell/uMain.h"
#include "shell_test_util.h"
#include "widgets/qtext.h"

namespace tilorm {
namespace {

class SettingsTest : public test::ShellTest {};

TEST_F(SettingsTest, LoadTrimsKeysToCapitalsAndCutsValues) {
  std::string p = Path("t.ini");
  std::string longValue(300, 'x');
  std::string longCyr;
  for (int i = 0; i < 260; ++i) longCyr += "Ж";
  test::WriteFileBytes(p,
                       "[LPU]\r\n inn = 7701234567 \r\nreg_Num=12=34\r\nno equals sign\r\nLONG=" + longValue +
                           "\r\nCYR=" + Utf8ToCp1251(longCyr) + "\r\nEMPTY=\r\n[FileHist]\r\n1=/a.001\r\n");
  TDM dm(p);
  dm.LoadSettings();
  EXPECT_EQ(dm.Keys(), (std::vector<std::string>{"INN", "REG_NUM", "LONG", "CYR", "EMPTY"}));
  EXPECT_EQ(dm.GetSetting("INN"), "7701234567");
  EXPECT_EQ(dm.GetSetting("reg_num"), "12=34");
  // Values are cut to 250 characters: the 300 x's come back as 250.
  EXPECT_EQ(dm.GetSetting("LONG"), std::string(250, 'x'));
  // The cut counts characters, not bytes. The 260 Ж written in the file's single-byte encoding
  // come back as 250 characters, each two bytes in UTF-8.
  EXPECT_EQ(CharCount(dm.GetSetting("CYR")), 250u);
  EXPECT_EQ(dm.GetSetting("EMPTY"), "");
  // Lookups ignore case, FileHist entries are not loaded, and an unknown key gives an empty
  // string.
  EXPECT_EQ(dm.GetSetting("1"), "") << "FileHist is not the store's";
  EXPECT_EQ(dm.GetSetting("MISSING"), "");
}

TEST_F(SettingsTest, MissingFileGivesAnEmptyStoreAndSaveCreatesIt) {
  std::string p = Path("none.ini");
  TDM dm(p);
  dm.LoadSettings();
  EXPECT_TRUE(dm.Keys().empty());
  dm.SetSetting("inn", "1");
  dm.SetSetting("Name", "Роддом");
  dm.SetSetting("INN", "2");
  // Setting a key in another case replaces the value under the upper-cased key. Keys stay in the
  // order first set.
  EXPECT_EQ(dm.Keys(), (std::vector<std::string>{"INN", "NAME"}));
  dm.SaveSettings();
  // A missing file is created holding only the LPU section, with CR LF endings and values
  // converted back to the file's single-byte encoding.
  EXPECT_EQ(test::ReadFileBytes(p), "[LPU]\r\nINN=2\r\nNAME=\xD0\xEE\xE4\xE4\xEE\xEC\r\n");
}

TEST_F(SettingsTest, SaveLeavesOtherKeysAndSectionsAsTheyWere) {
  std::string p = Path("t.ini");
  test::WriteFileBytes(p, "[LPU]\r\nINN=1\r\nImportedKey=  kept  \r\n\r\n[FileHist]\r\n1=/a.001\r\n");
  TDM dm(p);
  dm.LoadSettings();
  dm.SetSetting("INN", "2");
  dm.SetSetting("KPP", "770101001");
  dm.SaveSettings();
  std::string bytes = test::ReadFileBytes(p);
  // A key not set again is not rewritten: its line stays byte for byte.
  EXPECT_EQ(bytes,
            "[LPU]\r\nINN=2\r\nImportedKey=  kept  \r\nKPP=770101001\r\n\r\n[FileHist]\r\n1=/a.001\r\n");
}

TEST_F(SettingsTest, DuplicateKeyKeepsTheFirstValueThroughASave) {
  std::string p = Path("t.ini");
  test::WriteFileBytes(p, "[LPU]\r\nINN=1\r\ninn=2\r\n");
  TDM dm(p);
  dm.LoadSettings();
  // The first of two keys differing only in case wins, and a save keeps it.
  EXPECT_EQ(dm.GetSetting("INN"), "1");
  dm.SaveSettings();
  dm.LoadSettings();
  EXPECT_EQ(dm.GetSetting("INN"), "1");
}

TEST_F(SettingsTest, MultiLineAndCyrillicValuesSurviveSaveAndReload) {
  std::string p = Path("t.ini");
  const std::string name = "ГБУЗ \"Родильный дом №2\"\r\nотделение\\2";
  const std::string address = "г. Ёлкино,\r\nул. Мира, д. 1\r\n\r\nкорп. 2";
  {
    TDM dm(p);
    dm.SetSetting("NAME", name);
    dm.SetSetting("ADRES", address);
    dm.SetSetting("DDOC", "  .  .    ");
    dm.SaveSettings();
  }
  // The CR LF pairs and the backslash in the values must not split a key over several lines, yet
  // the reload returns them unchanged.
  EXPECT_EQ(IniFile(p).ReadSection("LPU").size(), 3u) << "one line per key";
  TDM dm(p);
  dm.LoadSettings();
  EXPECT_EQ(dm.GetSetting("NAME"), name);
  EXPECT_EQ(dm.GetSetting("ADRES"), address);
  // Blanks around a value are not kept on reading.
  EXPECT_EQ(dm.GetSetting("DDOC"), ".  .");
}

TEST_F(SettingsTest, FileNameRules) {
  EXPECT_EQ(ChangeFileExt("/opt/app/tilorm", ".ini"), "/opt/app/tilorm.ini");
  // Only an extension in the last path part is replaced. A dot in a directory name is left alone,
  // and a name without an extension gains one.
  EXPECT_EQ(ChangeFileExt("/opt/my.app/tilorm", ".ini"), "/opt/my.app/tilorm.ini");
  EXPECT_EQ(ChangeFileExt("/opt/app/tilorm.exe", ".ini"), "/opt/app/tilorm.ini");
  EXPECT_EQ(ChangeFileExt("/r/jan.001", ".$$001"), "/r/jan.$$001");
  std::string exe = ExecutablePath();
  EXPECT_EQ(DefaultSettingsPath(), exe + ".ini");
  // The test binary has no extension, so the settings path is its full path plus ".ini".
  EXPECT_EQ(ExecutableDir() + "/test_shell", exe);
}

class StartUpTest : public test::ShellTest {};

TEST_F(StartUpTest, ClockNotLaterThanTheFirstOf2006RefusesToStart) {
  const double first2006 = EncodeDate(2006, 1, 1);
  // EncodeDate counts days, so one second is 1/86400 of a day. A clock at the cutoff or before it
  // refuses to start, while one second later starts.
  const double second = 1.0 / 86400;
  struct Case {
    double now;
    bool starts;
  };
  for (Case c : {Case{first2006 - 400, false}, Case{first2006 - second, false}, Case{first2006, false},
                 Case{first2006 + second, true}, Case{double(EncodeDate(2030, 6, 1)), true}}) {
    clock::SetFixed(c.now);
    messages_->Clear();
    // A fresh TProgram per case. On refusal it gets no main window, and exactly one error names
    // the bad system date.
    TProgram program;
    bool started = StartProgram(Path("t.ini"), program);
    EXPECT_EQ(started, c.starts) << c.now;
    if (c.starts) {
      ASSERT_TRUE(program.main);
      EXPECT_EQ(program.main->windowTitle().toStdString(), "Тилорм");
      EXPECT_TRUE(messages_->Log().empty());
    } else {
      EXPECT_FALSE(program.main);
      ASSERT_EQ(messages_->Log().size(), 1u);
      EXPECT_EQ(messages_->Log()[0].kind, MessageKind::Error);
      EXPECT_EQ(messages_->Log()[0].caption, "Тилорм");
      EXPECT_EQ(messages_->LastText(), kBadSystemDateMessage);
    }
  }
}

TEST_F(StartUpTest, StartLoadsTheSettingsAndTheRecentFiles) {
  std::string p = Path("t.ini");
  test::WriteFileBytes(p, "[LPU]\r\nINN=7701234567\r\n[FileHist]\r\n1=/r/a.001\r\n2=/r/b.002\r\n");
  TProgram program;
  ASSERT_TRUE(StartProgram(p, program));
  EXPECT_EQ(program.dm->GetSetting("INN"), "7701234567");
  // Starting also makes the program's store the one TDM::Instance returns.
  EXPECT_EQ(TDM::Instance(), program.dm.get());
  EXPECT_EQ(program.main->MMRUList->Names(), (std::vector<std::string>{"/r/a.001", "/r/b.002"}));
}

// Each frame the main window makes is lent the program's services, and
// when the program ends none of them points into it any more.
TEST_F(StartUpTest, FramesAreLentTheProgramsServicesUntilItEnds) {
  // Held outside the block, so the shared services outlive the TProgram and can be checked after
  // it ends.
  std::shared_ptr<TFrameServices> lent;
  {
    TProgram program;
    ASSERT_TRUE(StartProgram(Path("t.ini"), program));
    lent = program.frameServices;
    program.main->ShowFrame(1);
    TCustFrame* f = program.main->CurrentFrame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->SettingsStore(), program.dm.get());
    EXPECT_TRUE(lent->print && lent->certificateLookup && lent->handoverCheck);
  }
  // When the program ends, the services object is kept but emptied, so a frame holding it no
  // longer reaches the program.
  EXPECT_EQ(lent->settings, nullptr);
  EXPECT_FALSE(lent->print || lent->certificateLookup || lent->handoverCheck);
}

// Qt's file dialog reads the environment's locale for sizes and dates: a
// program started under another one asks for the Russian.
TEST(QtLocaleEnvironment, ARussianLocaleIsAskedForUnlessOneIsSet) {
  struct Case {
    const char *all, *messages, *lang;
    bool asks;
  } cases[] = {
      {nullptr, nullptr, nullptr, true},         {"C", nullptr, nullptr, true},
      {"C.UTF-8", nullptr, "ru_RU.UTF-8", true}, {nullptr, nullptr, "ru_RU.UTF-8", false},
      {"", "ru_RU.UTF-8", "en_US.UTF-8", false}, {nullptr, "en_US.UTF-8", "ru_RU.UTF-8", true},
      {"ru_RU.KOI8-R", nullptr, nullptr, false},
  };
  // In these cases a non-empty LC_ALL wins, then LC_MESSAGES, then LANG, and an empty LC_ALL
  // counts as unset. Russian is asked for when the winner is unset, C, C.UTF-8 or not Russian. For
  // example, C.UTF-8 in LC_ALL hides a Russian LANG, while ru_RU with any encoding is accepted.
  for (const Case& c : cases)
    EXPECT_EQ(NeedsRussianLocale(c.all, c.messages, c.lang), c.asks)
        << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
}

// Qt's own dialogs speak Russian (sizes, months); the program's windows and
// everything typed in them keep the point and dd.mm.yyyy.
TEST_F(StartUpTest, QtDialogsSpeakRussianWhileInputsKeepThePoint) {
  std::string p = Path("t.ini");
  test::WriteFileBytes(p, "[LPU]\r\nINN=7701234567\r\n");
  TProgram program;
  ASSERT_TRUE(StartProgram(p, program));
  ASSERT_TRUE(InstallRussianTranslation());
  // Number formatting keeps the point even with the Russian translation installed.
  EXPECT_EQ(Format("%.2f", 1.5), "1.50");
  for (QWidget* w : {static_cast<QWidget*>(program.main.get()), static_cast<QWidget*>(program.dlgParam.get()),
                     static_cast<QWidget*>(program.dict.get())}) {
    EXPECT_EQ(w->locale().decimalPoint(), QStringLiteral(".")) << w->objectName().toStdString();
    // The dd.MM.yyyy pattern formatted through each window's locale gives day, month and year in
    // digits.
    EXPECT_EQ(w->locale().toString(QDate(2026, 12, 9), QStringLiteral("dd.MM.yyyy")),
              QStringLiteral("09.12.2026"));
  }
  // A control made later inside a window follows it.
  auto* later = new QLineEdit(program.main.get());
  EXPECT_EQ(later->locale().decimalPoint(), QStringLiteral("."));
  // What a file dialog shows of a file: its size and its date in Russian.
  QFileDialog dlg(program.main.get());
  EXPECT_EQ(dlg.locale().language(), QLocale::Russian);
  // The file dialog's short month names are not the English ones.
  EXPECT_EQ(dlg.locale().monthName(12, QLocale::ShortFormat).toStdString().find("Dec"), std::string::npos);
}

}  // namespace
}  // namespace tilorm
