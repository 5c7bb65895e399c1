/*
 * Tests TMenuMRUList, the recent-files list that keeps its actions at the tail of a menu and
 * stores them in the FileHist section of an ini file. The fixture builds a menu with two commands
 * and a separator, then gives the list that menu and a separate action whose enabled state its
 * items copy. MenuTail reads back everything after those first three entries. The tests cover the
 * cap on added entries, case-insensitive matching, ampersand escaping, enabling, and load/save
 * round trips that leave other sections untouched.
 */
#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include "core/errors.h"
#include "shell/inifile.h"
#include "shell/uMRUList.h"
#include "shell_test_util.h"

namespace tilorm {
namespace {

class MruTest : public test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    menu_ = std::make_unique<QMenu>();
    menu_->addAction("Создать");
    menu_->addAction("Открыть");
    menu_->addSeparator();
    // Parented to the menu, so the menu owns and deletes it.
    action_ = new QAction(menu_.get());
    mru_ = std::make_unique<TMenuMRUList>();
    mru_->SetRecentMenu(menu_.get());
    mru_->SetAction(action_);
  }
  void TearDown() override {
    // The list goes first because it holds actions inside the menu.
    mru_.reset();
    menu_.reset();
    ShellTest::TearDown();
  }
  // The captions of the menu's list part, separator shown as "-".
  std::vector<std::string> MenuTail() const {
    std::vector<std::string> out;
    auto acts = menu_->actions();
    // Starting at 3 skips the two commands and the fixed separator. What follows is the list's own
    // separator and its items.
    for (auto i = 3; i < acts.size(); ++i)
      out.push_back(acts[i]->isSeparator() ? "-" : acts[i]->text().toStdString());
    return out;
  }

  std::unique_ptr<QMenu> menu_;
  QAction* action_ = nullptr;
  std::unique_ptr<TMenuMRUList> mru_;
};

TEST_F(MruTest, SixAddsKeepTheFiveMostRecent) {
  EXPECT_TRUE(MenuTail().empty()) << "no separator for an empty list";
  for (int i = 1; i <= 6; ++i) mru_->AddFile("/r/f" + std::to_string(i) + ".001");
  // Newest first: the sixth add pushes out f1, the oldest, leaving five.
  EXPECT_EQ(mru_->Names(),
            (std::vector<std::string>{"/r/f6.001", "/r/f5.001", "/r/f4.001", "/r/f3.001", "/r/f2.001"}));
  // Items are numbered from 1 in list order, after a separator that appears only once the list has
  // entries.
  EXPECT_EQ(MenuTail(), (std::vector<std::string>{"-", "1 /r/f6.001", "2 /r/f5.001", "3 /r/f4.001",
                                                  "4 /r/f3.001", "5 /r/f2.001"}));
}

TEST_F(MruTest, AddingAKnownPathInOtherCaseMovesTheStoredEntry) {
  mru_->AddFile("/r/Январь.001");
  mru_->AddFile("/r/b.002");
  // The match ignores case, Cyrillic included. No entry is added, and the stored spelling moves to
  // the front.
  mru_->AddFile("/R/ЯНВАРЬ.001");
  EXPECT_EQ(mru_->Names(), (std::vector<std::string>{"/r/Январь.001", "/r/b.002"}));
  // Removal matches without regard to case. Removing an unknown path changes nothing, and blank or
  // empty adds are ignored.
  mru_->RemoveFile("/r/B.002");
  EXPECT_EQ(mru_->Names(), std::vector<std::string>{"/r/Январь.001"});
  mru_->RemoveFile("/r/other.001");
  mru_->AddFile("   ");
  mru_->AddFile("");
  EXPECT_EQ(MenuTail(), (std::vector<std::string>{"-", "1 /r/Январь.001"}));
}

TEST_F(MruTest, SevenEntriesFromTheFileStaySevenAfterAnAdd) {
  std::string p = Path("t.ini");
  std::string ini = "[LPU]\r\nINN=1\r\n[FileHist]\r\n";
  // Key names and their numbers do not count; the order of the lines does.
  const char* keys[] = {"7", "1", "x", "2", "3", "3", "9"};
  // Each value has blanks on both sides, which loading trims, as the front check shows.
  for (int i = 0; i < 7; ++i) ini += std::string(keys[i]) + "=  /r/f" + std::to_string(i) + ".001  \r\n";
  test::WriteFileBytes(p, ini);
  mru_->LoadFromIni(p);
  // Loading keeps all seven, so the five-entry cap applies to adds only. After an add the new path
  // goes in front and the oldest, f6, drops out, keeping seven. The menu then holds seven items
  // plus the separator.
  ASSERT_EQ(mru_->Items().size(), 7);
  EXPECT_EQ(mru_->Names().front(), "/r/f0.001");
  mru_->AddFile("/r/new.001");
  ASSERT_EQ(mru_->Names().size(), 7u);
  EXPECT_EQ(mru_->Names().front(), "/r/new.001");
  EXPECT_EQ(mru_->Names().back(), "/r/f5.001");
  EXPECT_EQ(MenuTail().size(), 8u);
}

TEST_F(MruTest, PathsWithBlanksAndAmpersandsComeBackWhole) {
  const std::string odd = "/home/user/Мои реестры/март & апрель.001";
  mru_->AddFile(odd);
  ASSERT_EQ(mru_->Items().size(), 1);
  QAction* item = mru_->Items()[0];
  EXPECT_EQ(mru_->FileNameOfItem(item), odd);
  // Doubled, so the menu shows the ampersand rather than an accelerator.
  EXPECT_NE(item->text().toStdString().find("&& "), std::string::npos);
}

TEST_F(MruTest, FileNameOfSomethingElseFails) {
  QObject notAnItem;
  try {
    mru_->FileNameOfItem(&notAnItem);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Sender for MMRUList must be Tmenuitem");
  }
}

TEST_F(MruTest, ItemsFollowTheCommandAndRunOnlyWhenItIsEnabled) {
  mru_->AddFile("/r/a.001");
  mru_->AddFile("/r/b.001");
  QSignalSpy chosen(mru_.get(), &TMenuMRUList::ItemChosen);
  // Items follow the command action's enabled state, and triggering a disabled item emits nothing.
  action_->setEnabled(false);
  for (QAction* a : mru_->Items()) EXPECT_FALSE(a->isEnabled());
  mru_->Items()[1]->trigger();
  EXPECT_EQ(chosen.count(), 0);
  action_->setEnabled(true);
  for (QAction* a : mru_->Items()) EXPECT_TRUE(a->isEnabled());
  mru_->Items()[1]->trigger();
  ASSERT_EQ(chosen.count(), 1);
  // ItemChosen carries the triggered action. Items()[1] is a.001 because b.001 was added last.
  EXPECT_EQ(mru_->FileNameOfItem(chosen[0][0].value<QAction*>()), "/r/a.001");
}

TEST_F(MruTest, SaveWritesExactlyTheListShown) {
  std::string p = Path("t.ini");
  test::WriteFileBytes(p,
                       "[LPU]\r\nNAME=x\r\n[FileHist]\r\n1=/old1.001\r\n2=/old2.001\r\n3=/"
                       "old3.001\r\nnote=x\r\n\r\n[Z]\r\na=1\r\n");
  mru_->AddFile("/r/b.002");
  mru_->AddFile("/r/a.001");
  mru_->SaveToIni(p);
  // Save rewrites FileHist as keys 1..n in list order and drops every old key, the non-numeric
  // note included. LPU, the blank line and section Z stay as they were.
  EXPECT_EQ(test::ReadFileBytes(p),
            "[LPU]\r\nNAME=x\r\n[FileHist]\r\n1=/r/a.001\r\n2=/r/b.002\r\n\r\n[Z]\r\na=1\r\n");
  // An empty entry skipped at load leaves no key behind, so the next start
  // does not list a file twice.
  test::WriteFileBytes(p, "[FileHist]\r\n1=\r\n2=/r/a.001\r\n3=/r/b.002\r\n");
  // Two load/save rounds check that the numbering settles. The empty 1= is skipped, and a and b
  // become keys 1 and 2 with no leftover key.
  for (int run = 0; run < 2; ++run) {
    mru_->LoadFromIni(p);
    mru_->SaveToIni(p);
  }
  mru_->LoadFromIni(p);
  EXPECT_EQ(mru_->Names(), (std::vector<std::string>{"/r/a.001", "/r/b.002"}));
  EXPECT_EQ(test::ReadFileBytes(p), "[FileHist]\r\n1=/r/a.001\r\n2=/r/b.002\r\n");
}

TEST_F(MruTest, LoadCutsEntriesAndSkipsEmptyOnes) {
  std::string p = Path("t.ini");
  test::WriteFileBytes(p, "[FileHist]\r\n1=/" + std::string(300, 'd') + "\r\n2=\r\n3=/b.001\r\n");
  mru_->LoadFromIni(p);
  ASSERT_EQ(mru_->Names().size(), 2u);
  // The 301-character value, leading slash included, is cut to 255, and the empty entry is
  // skipped.
  EXPECT_EQ(mru_->Names()[0].size(), 255u);
  EXPECT_EQ(mru_->Names()[1], "/b.001");
  // A missing file empties the list and removes its separator from the menu.
  mru_->LoadFromIni(Path("missing.ini"));
  EXPECT_TRUE(mru_->Names().empty());
  EXPECT_TRUE(MenuTail().empty());
}

}  // namespace
}  // namespace tilorm
