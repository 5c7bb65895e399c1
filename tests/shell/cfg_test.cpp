/*
 * Tests the settings dialog over a TDM store read from an ini file in the test's directory. Real
 * key and mouse events do the typing, saving and closing. Each test then checks the raw file bytes
 * (CRLF line ends, cp1251 text) and reopens through a fresh store. Open keeps dm_ once it is made,
 * so a test can prepare the store first, or reset it to force a reload from the file.
 */
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "core/text.h"
#include "shell/uCfg.h"
#include "shell/uDM.h"
#include "shell_test_util.h"

namespace tilorm {
namespace {

class CfgTest : public test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ini_ = Path("tilorm.ini");
  }
  std::unique_ptr<TDlgCfg> Open() {
    // The store is created only when no test has set one, so resetting dm_ before Open makes the
    // dialog read the file as it now stands.
    if (!dm_) dm_ = std::make_unique<TDM>(ini_);
    auto dlg = std::make_unique<TDlgCfg>(*dm_);
    dlg->show();
    return dlg;
  }
  // Returns what the control displays: a line edit's text with its mask applied, or a memo's plain
  // text with "\n" breaks; any other widget gives an empty string.
  QString Text(TDlgCfg& d, const char* key) {
    QWidget* w = d.Field(key);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->displayText();
    if (auto* m = qobject_cast<TMemoEdit*>(w)) return m->toPlainText();
    return {};
  }
  std::string ini_;
  std::unique_ptr<TDM> dm_;
};

// Every text control goes to the settings file under its key and comes back
// from it (the list and the date have tests of their own below).
TEST_F(CfgTest, EveryTextControlRoundTripsThroughTheSettingsFile) {
  // Twenty-one keys; TYPE (the list) and DDOC (the date) are the two further fields counted on the
  // size check.
  const char* keys[] = {"INN",   "REG_NUM", "KPP",   "OGRN",   "NAME", "ADRES", "GDOCTER",
                        "GBUH",  "ACC",     "BNAME", "BIC",    "KACC", "FINN",  "FKPP",
                        "FNAME", "FADRES",  "FACC",  "FBNAME", "FBIC", "FKACC", "NDOC"};
  // Each key gets its own value, "100" for the first through "120" for the last, so a value stored
  // under the wrong key is caught.
  auto value = [](std::size_t i) { return std::to_string(100 + i); };
  {
    auto dlg = Open();
    EXPECT_EQ(dlg->Fields().size(), std::size(keys) + 2);  // and the list and the date
    for (std::size_t i = 0; i < std::size(keys); ++i) {
      QWidget* w = dlg->Field(keys[i]);
      ASSERT_TRUE(w) << keys[i];
      // A control on a hidden page cannot take the focus, so the page that holds it is shown
      // first.
      dlg->pgCfg->setCurrentIndex(dlg->pgCfg->widget(0)->isAncestorOf(w) ? 0 : 1);
      w->setFocus();
      // Selecting everything makes the typed value replace what the field showed instead of adding
      // to it.
      if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
      test::TypeText(w, QString::fromStdString(value(i)));
    }
    QTest::mouseClick(dlg->btnSave, Qt::LeftButton);
  }
  const std::string bytes = test::ReadFileBytes(ini_);
  dm_.reset();
  auto dlg = Open();
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    // The leading "\n" anchors the key at the start of a line, so "KPP=" cannot match inside
    // "FKPP="; the trailing "\r\n" proves the value ends there.
    EXPECT_NE(bytes.find(std::string("\n") + keys[i] + "=" + value(i) + "\r\n"), std::string::npos)
        << keys[i];
    EXPECT_EQ(Text(*dlg, keys[i]).toStdString(), value(i)) << keys[i];
  }
}

TEST_F(CfgTest, OwnershipShownForAStoredText) {
  // The cases show that case matters: "Гос." and "МУП Мун" map to 0 and 1, while "госпиталь" and
  // "МУНИЦИПАЛЬНОЕ" fall to 2, as an empty text does.
  const std::pair<const char*, int> cases[] = {
      {"Государственное", 0}, {"Гос.", 0}, {"Муниципальное", 1},     {"МУП Мун", 1}, {"госпиталь", 2},
      {"МУНИЦИПАЛЬНОЕ", 2},   {"", 2},     {"Негосударственное", 2},
  };
  for (auto [stored, index] : cases) EXPECT_EQ(OwnershipIndex(stored), index) << stored;
  auto dlg = Open();
  EXPECT_EQ(dlg->c_Type->currentText().toStdString(), "Негосударственное") << "empty store";
}

TEST_F(CfgTest, SavingMunicipalWritesItAndReopeningSelectsIt) {
  test::WriteFileBytes(ini_, Utf8ToCp1251("[LPU]\r\nTYPE=Государственное\r\n"));
  {
    auto dlg = Open();
    EXPECT_EQ(dlg->c_Type->currentIndex(), 0);
    dlg->c_Type->setFocus();
    // Down from the state entry at index 0 moves to the next entry.
    QTest::keyClick(dlg->c_Type, Qt::Key_Down);
    EXPECT_EQ(dlg->c_Type->currentText().toStdString(), "Муниципальное");
    QTest::mouseClick(dlg->btnSave, Qt::LeftButton);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
  }
  // The entry's text, not its index, is stored, in cp1251.
  EXPECT_NE(test::ReadFileBytes(ini_).find("TYPE=" + Utf8ToCp1251("Муниципальное") + "\r\n"),
            std::string::npos);
  auto dlg = Open();
  EXPECT_EQ(dlg->c_Type->currentText().toStdString(), "Муниципальное");
}

TEST_F(CfgTest, TypedTextIsSavedAsShownAndUnshownKeysSurvive) {
  // IMPORTED has no control and FileHist is another section; both, with the blank line before the
  // section, must come through the save unchanged.
  test::WriteFileBytes(ini_, "[LPU]\r\nINN=1\r\nIMPORTED=from xml\r\n\r\n[FileHist]\r\n1=/r/a.001\r\n");
  {
    auto dlg = Open();
    auto* inn = qobject_cast<QLineEdit*>(dlg->Field("INN"));
    inn->selectAll();
    // Twenty digits are typed, and only the first 12 reach the file.
    QTest::keyClicks(inn, "12345678901234567890");  // longer than the field takes
    auto* name = qobject_cast<TMemoEdit*>(dlg->Field("NAME"));
    name->setFocus();
    test::TypeText(name, QStringLiteral("ГБУЗ Роддом"));
    QTest::keyClick(name, Qt::Key_Return);
    test::TypeText(name, QStringLiteral("отделение 2"));
    QTest::mouseClick(dlg->btnSave, Qt::LeftButton);
  }
  std::string bytes = test::ReadFileBytes(ini_);
  EXPECT_NE(bytes.find("INN=123456789012\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("IMPORTED=from xml\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("\r\n\r\n[FileHist]\r\n1=/r/a.001\r\n"), std::string::npos);
  // A memo is stored on one line: "\~" marks the escaped form and each line break becomes a
  // literal "\n". The store gives it back with CRLF, and the dialog shows it with "\n".
  EXPECT_NE(bytes.find("NAME=" + Utf8ToCp1251("\\~ГБУЗ Роддом\\nотделение 2") + "\r\n"), std::string::npos);
  // The contract date left blank is stored as the mask shows it.
  EXPECT_NE(bytes.find("DDOC=  .  .    \r\n"), std::string::npos);
  TDM fresh(ini_);
  fresh.LoadSettings();
  EXPECT_EQ(fresh.GetSetting("NAME"), "ГБУЗ Роддом\r\nотделение 2");
  dm_.reset();
  auto dlg = Open();
  EXPECT_EQ(Text(*dlg, "NAME").toStdString(), "ГБУЗ Роддом\nотделение 2");
  EXPECT_EQ(Text(*dlg, "DDOC").toStdString(), "  .  .    ");
}

TEST_F(CfgTest, ContractDateTakesDigitsIntoTheMask) {
  auto dlg = Open();
  dlg->pgCfg->setCurrentIndex(1);
  dlg->e_DDOC->setFocus();
  dlg->e_DDOC->home(false);
  // The mask drops the letters and the dash and fills only digit positions: 1, 2, 0, 3, 2, 0, 0, 7
  // become "12.03.2007".
  QTest::keyClicks(dlg->e_DDOC, "1a2-03x2007");
  EXPECT_EQ(dlg->e_DDOC->displayText().toStdString(), "12.03.2007");
  QTest::mouseClick(dlg->btnSave, Qt::LeftButton);
  // Saving also updates the shared store in memory.
  EXPECT_EQ(dm_->GetSetting("DDOC"), "12.03.2007");
}

TEST_F(CfgTest, CloseKeepsTheFileAndTheLoadedStore) {
  const std::string before = "[LPU]\r\nINN=1\r\n";
  test::WriteFileBytes(ini_, before);
  dm_ = std::make_unique<TDM>(ini_);
  // The dialog shows "1", so opening reads the file again rather than the store's value in memory.
  dm_->SetSetting("INN", "stale");  // reopening reads the file again
  auto dlg = Open();
  EXPECT_EQ(Text(*dlg, "INN").toStdString(), "1");
  auto* inn = qobject_cast<QLineEdit*>(dlg->Field("INN"));
  inn->selectAll();
  QTest::keyClicks(inn, "999");
  QTest::mouseClick(dlg->btnClose, Qt::LeftButton);
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  EXPECT_EQ(test::ReadFileBytes(ini_), before);
  // Close leaves the file byte for byte as written, and the store keeps the file's value rather
  // than "999".
  EXPECT_EQ(dm_->GetSetting("INN"), "1");
}

TEST_F(CfgTest, MemoLimitCountsLineBreaksAsTwoAndFitsTheCodePage) {
  // Ten characters counted in stored form: "abcd" plus CRLF is 6, so only "efgh" of "efghijk"
  // fits.
  TMemoEdit memo(10);
  memo.show();
  memo.setFocus();
  QTest::keyClicks(&memo, "abcd");
  QTest::keyClick(&memo, Qt::Key_Return);
  QTest::keyClicks(&memo, "efghijk");
  EXPECT_EQ(memo.Text(), "abcd\r\nefgh");
  memo.SetText("");
  test::TypeText(&memo, QStringLiteral("«а中б»"));
  // The Han character has no cp1251 byte and becomes "?"; the guillemets and Cyrillic letters do
  // and are kept.
  EXPECT_EQ(memo.Text(), "«а?б»");
}

}  // namespace
}  // namespace tilorm

namespace tilorm {
namespace {

TEST_F(CfgTest, SavingKeepsWhatTheClerkDidNotTouchAsItWas) {
  // Longer than their fields, in a form of their own, or not shown at all.
  std::string longBank;
  for (int i = 0; i < 230; ++i) longBank += "Б";
  // INN is 14 digits, TYPE is none of the list's entries, and TEMP has no control; its backslashes
  // are not escapes.
  const std::string hand = "[LPU]\r\nINN=12345678901234\r\nBNAME=" + Utf8ToCp1251(longBank) +
                           "\r\nTYPE=" + Utf8ToCp1251("гос. учреждение") +
                           "\r\nTEMP=C:\\temp\\new\\x\r\nKPP=770101001\r\n";
  test::WriteFileBytes(ini_, hand);
  {
    auto dlg = Open();
    // The field shows what it can hold...
    EXPECT_EQ(Text(*dlg, "INN").size(), 12);
    QTest::mouseClick(dlg->btnSave, Qt::LeftButton);
  }
  // ...and saving without touching it changes nothing but the keys the
  // file lacked, which are added as the fields show them.
  const std::string after = test::ReadFileBytes(ini_);
  // The hand-written text stays an unchanged prefix; keys the file lacked are appended after it.
  EXPECT_EQ(after.substr(0, hand.size()), hand);
  EXPECT_NE(after.find("\r\nNDOC=\r\n"), std::string::npos);
  {
    // A field the clerk edits is saved as typed; the others still stand.
    auto dlg = Open();
    auto* kpp = qobject_cast<QLineEdit*>(dlg->Field("KPP"));
    kpp->setFocus();
    kpp->selectAll();
    QTest::keyClicks(kpp, "111");
    QTest::mouseClick(dlg->btnSave, Qt::LeftButton);
  }
  TDM fresh(ini_);
  fresh.LoadSettings();
  EXPECT_EQ(fresh.GetSetting("KPP"), "111");
  EXPECT_EQ(fresh.GetSetting("INN"), "12345678901234");
  // Each "Б" is two bytes in UTF-8, so characters are counted instead of bytes.
  EXPECT_EQ(CharCount(fresh.GetSetting("BNAME")), 230u);
  EXPECT_EQ(fresh.GetSetting("TYPE"), "гос. учреждение");
  EXPECT_EQ(fresh.GetSetting("TEMP"), "C:\\temp\\new\\x");
}

TEST_F(CfgTest, OpensWithTheFocusOnTheFirstField) {
  auto dlg = Open();
  dlg->activateWindow();
  // focusWidget is only meaningful once the dialog is the active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  EXPECT_EQ(QApplication::focusWidget(), dlg->Field("INN"));
  // Typing goes straight into it.
  QTest::keyClicks(QApplication::focusWidget(), "77");
  // The typed digits come before the stored INN, so the field takes the focus with the cursor at
  // its start and nothing selected.
  EXPECT_EQ(Text(*dlg, "INN").toStdString(), "77" + dm_->GetSetting("INN"));
}

}  // namespace
}  // namespace tilorm
