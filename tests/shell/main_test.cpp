/*
 * Tests the main window: which commands are enabled, how commands and keys reach the current
 * frame, menu letters in both keyboard layouts, the recent files list, frame reuse and the exit
 * dialog. TFakeFrame is registered under ID 7, so any name ending ".007" opens in it. It lets a
 * test set the frame's state directly and records every call the window makes on it.
 * MainWindowTest builds TDM and TfmMain only on the first Main() call, over tilorm.ini in the test
 * folder, so a test can write that ini first. Question answers are queued on messages_ before the
 * action that asks, and the texts shown are read back from messages_.
 */
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <map>
#include <set>

#include "core/errors.h"
#include "registers/ufrmt1.h"
#include "registers/ufrmt3.h"
#include "shell/inifile.h"
#include "shell/shell_keys.h"
#include "shell/uDM.h"
#include "shell/uLstFrame.h"
#include "shell/uMRUList.h"
#include "shell/uMain.h"
#include "shell_test_util.h"
#include "widgets/dbctrls.h"
#include "widgets/dbgrid.h"
#include "widgets/qtext.h"

namespace tilorm {
namespace {

// A frame whose state the test sets, recording what the window asks of it.
class TFakeFrame : public TCustFrame {
  Q_OBJECT

 public:
  using TCustFrame::TCustFrame;
  // Frame classes are looked up by this ID, and FrameIdFromFileName maps "a.007" to 7, so
  // OpenFake's files land in this frame.
  static int ClassFrameId() { return 7; }
  int FrameId() const override { return ClassFrameId(); }

  bool IsTableOpen() const override { return tableOpen; }
  // A closed table counts as empty whatever the empty field holds, so Set(false, false, ...) still
  // disables the commands that need coupons.
  bool IsEmpty() const override { return !tableOpen || empty; }
  bool IsEditing() const override { return editing; }
  int PageIndex() const override { return page; }

  // StateChanged is emitted before the call is recorded, so the window updates its actions for the
  // open table; "open <path>" stays first in calls until a test clears it.
  void OpenRegister(const std::string& path) override {
    SetFileName(path);
    tableOpen = true;
    emit StateChanged();
    calls.push_back("open " + path);
  }
  // No StateChanged here, unlike OpenRegister; the window's own action update is what reflects the
  // close.
  void CloseRegister() override {
    tableOpen = false;
    calls.push_back("close");
  }
  void InsertCoupon() override { calls.push_back("insert"); }
  void DeleteCoupon() override { calls.push_back("delete"); }
  // Flips between page 0 (table) and page 1 (card); the tests read acCard's checked state from
  // this page.
  void ToggleView() override {
    page = 1 - page;
    calls.push_back("toggle");
  }
  void PrintRegister() override { calls.push_back("print"); }
  void PrintAppendix2() override { calls.push_back("print2"); }
  void ExportRegister() override { calls.push_back("export"); }
  void RefreshData() override { calls.push_back("refresh"); }
  void PackRegister() override { calls.push_back("pack"); }
  void ShowDeletedCoupons() override { calls.push_back("deleted"); }
  // The call is recorded before the check, so a refused post still shows "post" in calls. The exit
  // test expects the message text and editing still true, so ErrorAbort ends the post before
  // editing is cleared.
  void PostRecord() override {
    calls.push_back("post");
    if (refusePost) ErrorAbort("Не указан номер сертификата");
    editing = false;
  }
  void CancelRecord() override {
    calls.push_back("cancel");
    editing = false;
  }
  // Sets all four state fields and emits StateChanged once. Writing a field directly, as the key
  // test does with editing, changes the state without any signal.
  void Set(bool open, bool isEmpty, bool isEditing, int pageIndex) {
    tableOpen = open;
    empty = isEmpty;
    editing = isEditing;
    page = pageIndex;
    emit StateChanged();
  }

  // Public so tests can change the state unseen and read the recorded calls; refusePost makes the
  // next PostRecord fail.
  bool tableOpen = false, empty = false, editing = false, refusePost = false;
  int page = 0;
  std::vector<std::string> calls;
};

// Another class under the same ID: the first registered keeps it.
class TOtherFakeFrame : public TFakeFrame {
  Q_OBJECT

 public:
  using TFakeFrame::TFakeFrame;
};

// Registers the fake frames and creates the main window lazily over a settings file in the test
// folder.
class MainWindowTest : public test::ShellTest {
 protected:
  // Both fakes claim ID 7; TFakeFrame is registered first, and
  // FirstClassRegisteredUnderAnIdKeepsIt relies on that order. ini_ is only a path here; the file
  // exists only if a test writes it.
  void SetUp() override {
    ShellTest::SetUp();
    RegisterFrameClass(FrameClassOf<TFakeFrame>());
    RegisterFrameClass(FrameClassOf<TOtherFakeFrame>());
    ini_ = Path("tilorm.ini");
  }
  // TfmMain is built from *dm_, so the window is destroyed before the data module it refers to.
  void TearDown() override {
    main_.reset();
    dm_.reset();
    ShellTest::TearDown();
  }
  // Lazy creation lets a test write ini_ first; the recent files list read on construction then
  // holds that test's entries.
  TfmMain& Main() {
    if (!main_) {
      dm_ = std::make_unique<TDM>(ini_);
      main_ = std::make_unique<TfmMain>(*dm_);
    }
    return *main_;
  }
  // Touch only makes the file exist; with a .007 name the current frame must be a TFakeFrame,
  // otherwise the check fails and null is returned.
  TFakeFrame* OpenFake(const std::string& name) {
    Main().OpenRegisterFile(Touch(name));
    auto* f = qobject_cast<TFakeFrame*>(Main().CurrentFrame());
    EXPECT_TRUE(f);
    return f;
  }
  // UpdateActions runs first so the set reflects the frame's state now, even if it changed without
  // a signal. Actions are named by objectName.
  std::set<std::string> Enabled() {
    Main().UpdateActions();
    std::set<std::string> out;
    for (QAction* a : Main().Actions())
      if (a->isEnabled()) out.insert(a->objectName().toStdString());
    return out;
  }
  // Keyboard shortcuts reach only the active window, so the key tests wait until it is active.
  void ShowActive() {
    Main().show();
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
  }

  std::string ini_;
  std::unique_ptr<TDM> dm_;
  std::unique_ptr<TfmMain> main_;
};

using Names = std::set<std::string>;

TEST_F(MainWindowTest, WithNoRegisterOnlyTheGeneralCommandsAreEnabled) {
  test::WriteFileBytes(ini_, "[FileHist]\r\n1=/r/a.001\r\n");
  // With nothing open, only file, service and help commands are on.
  EXPECT_EQ(Enabled(),
            (Names{"acNew", "acOpen", "acMru", "acImp", "acCfg", "acAbout", "acHelp", "acHist", "acExit"}));
  // The one FileHist entry from the ini becomes one enabled menu item.
  ASSERT_EQ(Main().MMRUList->Items().size(), 1);
  EXPECT_TRUE(Main().MMRUList->Items()[0]->isEnabled());
  EXPECT_EQ(Main().windowTitle().toStdString(), "Тилорм");
}

TEST_F(MainWindowTest, EnableRulesFollowTheFrameState) {
  TFakeFrame* f = OpenFake("a.007");
  const Names always{"acCfg", "acAbout", "acHelp", "acHist", "acExit"};
  // Adds the commands that stay enabled in every state to a test's own list.
  auto with = [&](Names extra) {
    extra.insert(always.begin(), always.end());
    return extra;
  };
  f->Set(true, true, false, 0);  // open, empty, table view
  EXPECT_EQ(Enabled(), with({"acNew", "acOpen", "acMru", "acImp", "acClose", "acInsFromXml", "acRefresh",
                             "acIns", "acPack", "acDeleted"}));
  f->Set(true, false, false, 0);  // coupons, table view
  EXPECT_EQ(Enabled(),
            with({"acNew", "acOpen", "acMru", "acImp", "acClose", "acInsFromXml", "acRefresh", "acIns",
                  "acPack", "acDeleted", "acDel", "acCard", "acPrint", "acExport", "acCheck"}));
  EXPECT_FALSE(Main().acCard->isChecked());
  f->Set(true, false, true, 1);  // editing in the card
  // While editing, only post, cancel and the card toggle are added; opening, closing or creating
  // another register is off.
  EXPECT_EQ(Enabled(), with({"acPost", "acCancel", "acCard"}));
  EXPECT_TRUE(Main().acCard->isChecked());
  ASSERT_TRUE(Main().tbnCard);
  EXPECT_TRUE(Main().tbnCard->isChecked());
  f->Set(true, true, false, 1);  // card of an empty register, not editing
  // On an empty register's card only inserting and switching back remain.
  EXPECT_EQ(Enabled(), with({"acIns", "acCard"}));
  f->Set(false, true, false, 0);  // table closed
  EXPECT_EQ(Enabled(), with({"acNew", "acOpen", "acMru", "acImp"}));
}

TEST_F(MainWindowTest, AfterAFailedOpenOrCreateCaptionAndCommandsShowWhatIsOpen) {
  const std::string good = MakeRegister("a.001");
  std::string bytes = test::ReadFileBytes(good);
  // The same damaged bytes go under a .001 and a .031 name, so one failure happens in the frame
  // already showing the good register and one in a frame of another class.
  bytes[32 + 16] = 0;  // a column of width 0
  test::WriteFileBytes(Path("bad.001"), bytes);
  test::WriteFileBytes(Path("bad.031"), bytes);
  const Names general{"acNew", "acOpen", "acMru", "acImp", "acCfg", "acAbout", "acHelp", "acHist", "acExit"};
  struct Case {
    const char* name;
    std::function<void()> fail;
  } cases[] = {
      {"open in the same frame", [&] { Main().OpenRegisterFile(Path("bad.001")); }},
      {"open in another frame", [&] { Main().OpenRegisterFile(Path("bad.031")); }},
      {"create where no file can be", [&] { Main().NewRegisterFile(Path("no/such/dir/c.001")); }},
  };
  // Each case reopens the good register first; after the failure the caption is the bare program
  // name, only the general commands are on, and the register that was closed heads the recent
  // list.
  for (const Case& c : cases) {
    Main().OpenRegisterFile(good);
    ASSERT_EQ(Main().windowTitle().toStdString(), "Тилорм-" + good) << c.name;
    EXPECT_THROW(c.fail(), Exception) << c.name;
    EXPECT_EQ(Main().windowTitle().toStdString(), "Тилорм") << c.name;
    EXPECT_EQ(Enabled(), general) << c.name;
    // The register closed for the attempt is on the recent files list.
    EXPECT_EQ(Main().MMRUList->Names().front(), good) << c.name;
  }
}

TEST_F(MainWindowTest, AppendixTwoOnlyForCouponOneInTableView) {
  Main().OpenRegisterFile(MakeRegister("a.001"));
  // Appendix 2 needs frame ID 1: ".001" enables it, ".002" and ".031" do not.
  EXPECT_TRUE(Enabled().count("acPrint2"));
  Main().OpenRegisterFile(MakeRegister("b.002"));
  EXPECT_FALSE(Enabled().count("acPrint2"));
  Main().OpenRegisterFile(MakeRegister("c.031"));
  EXPECT_FALSE(Enabled().count("acPrint2"));
}

TEST_F(MainWindowTest, FrameCommandsReachTheFrame) {
  TFakeFrame* f = OpenFake("a.007");
  struct Case {
    // A pointer to the window's action member; editing gives the state the action needs to be
    // enabled, since post and cancel require an edit in progress.
    QAction* TfmMain::*action;
    bool editing;
    const char* call;
  };
  const Case cases[] = {
      {&TfmMain::acIns, false, "insert"},      {&TfmMain::acDel, false, "delete"},
      {&TfmMain::acCard, false, "toggle"},     {&TfmMain::acPrint, false, "print"},
      {&TfmMain::acPost, true, "post"},        {&TfmMain::acCancel, true, "cancel"},
      {&TfmMain::acExport, false, "export"},   {&TfmMain::acRefresh, false, "refresh"},
      {&TfmMain::acPrint2, false, nullptr},    {&TfmMain::acPack, false, "pack"},
      {&TfmMain::acDeleted, false, "deleted"},
  };
  // State is set, actions updated and only then calls cleared, so each trigger's recorded calls
  // are its own.
  for (const auto& c : cases) {
    f->Set(true, false, c.editing, 0);
    Main().UpdateActions();
    f->calls.clear();
    (Main().*c.action)->trigger();
    if (c.call)
      EXPECT_EQ(f->calls, std::vector<std::string>{c.call});
    else
      EXPECT_TRUE(f->calls.empty()) << "appendix 2 is for coupon 1 frames only";
  }
  f->calls.clear();
  // Command values outside the frame commands (0, 9, 100, -1) must reach no frame method.
  for (int value : {0, 9, 100, -1}) Main().ExecuteFrameCommand(static_cast<FrameCommand>(value));
  EXPECT_TRUE(f->calls.empty());
}

TEST_F(MainWindowTest, KeysRunEnabledCommandsOnlyEvenWhenTheRuleChangedUnseen) {
  TFakeFrame* f = OpenFake("a.007");
  f->Set(true, false, false, 0);
  ShowActive();
  // Ctrl+Insert inserts, Ctrl+D deletes and Ctrl+Return toggles the view; calls still starts with
  // the open entry from OpenFake.
  QTest::keyClick(&Main(), Qt::Key_Insert, Qt::ControlModifier);
  QTest::keyClick(&Main(), Qt::Key_D, Qt::ControlModifier);
  QTest::keyClick(&Main(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(f->calls, (std::vector<std::string>{"open " + Path("a.007"), "insert", "delete", "toggle"}));
  // The toggle moved the frame to page 1, which checks acCard.
  EXPECT_TRUE(Main().acCard->isChecked());
  // The frame starts editing without telling anyone: the rule is evaluated
  // again before the command runs.
  f->editing = true;
  f->calls.clear();
  // Neither the key nor a direct trigger may run insert or delete now; acIns reads disabled
  // afterwards, showing the rule was checked again at run time.
  QTest::keyClick(&Main(), Qt::Key_Insert, Qt::ControlModifier);
  Main().acDel->trigger();
  EXPECT_TRUE(f->calls.empty());
  EXPECT_FALSE(Main().acIns->isEnabled());
  // Ctrl+S posts.
  QTest::keyClick(&Main(), Qt::Key_S, Qt::ControlModifier);
  // With editing set, Ctrl+S is enabled and runs the post.
  EXPECT_EQ(f->calls, std::vector<std::string>{"post"});
}

TEST_F(MainWindowTest, CommandKeysWorkWhereverTheFocusIsWhileEnabled) {
  Main().OpenRegisterFile(MakeRegister("a.001"));
  TCustFrame* f = Main().CurrentFrame();
  TmDbfTable& t = f->dbMain;
  // Conversion is on only while the two names are stored, then switched off again.
  t.SetConverting(true);
  for (const char* name : {"Иванова", "Петрова"}) {
    t.Append();
    t.FieldByName("LNAME").SetAsString(name);
    t.Post();
  }
  t.SetConverting(false);
  ShowActive();
  // End to end: Ctrl+Insert, which a line edit takes as Copy, starts a new
  // coupon from the card's text field.
  f->ToggleView();
  f->e_LNAME->setFocus();
  QTest::keyClick(f->e_LNAME, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(t.State(), TDataSetState::dsInsert);
  // Leaves the insert and returns to the table, so the loop below starts from page 0.
  f->CancelIfEditing();
  f->ToggleView();
  ASSERT_EQ(f->PageIndex(), 0);

  // From here on the commands only report that their key reached them.
  std::map<QAction*, int> fired;
  // Every triggered connection is replaced by a counter, so the keys sent below change no frame or
  // table state.
  for (QAction* a : Main().Actions()) {
    QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
    QObject::connect(a, &QAction::triggered, &Main(), [&fired, a] { ++fired[a]; });
  }
  struct Place {
    const char* name;
    int page;
    bool editing;
    QWidget* widget;
  } places[] = {
      {"grid", 0, false, f->grdMain},
      {"card text field", 1, false, f->e_LNAME},
      {"card text field while editing", 1, true, f->e_LNAME},
      {"list", 1, true, f->e_SCERTIF},
      {"memo", 1, true, f->e_ADDRESS},
  };
  // Each place sets its page and edit state, then focus; list and memo widgets may hold focus in a
  // child, hence the ancestor check.
  for (const Place& p : places) {
    if (f->PageIndex() != p.page) f->ToggleView();
    if (p.editing && !t.IsEditing()) t.Edit();
    p.widget->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(p.widget->hasFocus() || p.widget->isAncestorOf(QApplication::focusWidget())) << p.name;
    int reached = 0;
    // For every shortcut of every action, the enabled state is taken just before the key. fired[a]
    // inserts a on reading, so size 1 proves no other action fired.
    for (QAction* a : Main().Actions()) {
      for (const QKeySequence& k : a->shortcuts()) {
        Main().UpdateActions();
        const bool enabled = a->isEnabled();
        fired.clear();
        const QKeyCombination key = k[0];
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
        EXPECT_EQ(fired[a], enabled ? 1 : 0) << p.name << ": " << k.toString().toStdString();
        EXPECT_EQ(fired.size(), 1u) << p.name << ": " << k.toString().toStdString()
                                    << " reached another command";
        reached += fired[a];
      }
    }
    // At least three shortcuts must be enabled at each place, so the loop is not passing on
    // disabled keys alone.
    EXPECT_GE(reached, 3) << p.name;
  }
  // A key whose command is disabled keeps the editor's meaning: Ctrl+Z
  // (Close, only in the table view) undoes the typing in the card.
  f->e_LNAME->setFocus();
  f->e_LNAME->selectAll();
  QTest::keyClicks(f->e_LNAME, "X");
  ASSERT_EQ(f->e_LNAME->text(), "X");
  fired.clear();
  QTest::keyClick(f->e_LNAME, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(fired[Main().acClose], 0);
  EXPECT_NE(f->e_LNAME->text(), "X");
  // Ends the edit opened for the editing places.
  t.Cancel();
}

TEST_F(MainWindowTest, HelpAndHistoryWithoutTheirFilesSaySo) {
  // The test folder has neither the help PDF nor history.txt, so both commands report a missing
  // file; the first message is an error.
  Main().SetAppDir(dir_.Path());
  Main().acHelp->trigger();
  Main().acHist->trigger();
  EXPECT_EQ(
      messages_->Texts(),
      (std::vector<std::string>{"Файл справки \"" + Path("vemo.pdf") + "\" не найден.",
                                "Не удалось открыть файл \"" + Path("history.txt") + "\": файл не найден."}));
  EXPECT_EQ(messages_->Log()[0].kind, MessageKind::Error);
  // With the file there, the history opens in a window of its own.
  test::WriteFileBytes(Path("history.txt"), "1.0 - первая версия\n");
  messages_->Clear();
  Main().acHist->trigger();
  EXPECT_TRUE(messages_->Log().empty());
  QWidget* view = nullptr;
  // The history window is a top-level widget found by objectName; it is deleted so it cannot leak
  // into later tests.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "fmHistory") view = w;
  ASSERT_TRUE(view);
  delete view;
}

TEST_F(MainWindowTest, FramesAreReusedByClass) {
  // ".031" and ".032" both map to ID 3, so the second open reuses the TFrmT3 frame and replaces
  // its register.
  Main().OpenRegisterFile(MakeRegister("a.031"));
  TCustFrame* t3 = Main().CurrentFrame();
  ASSERT_TRUE(qobject_cast<TFrmT3*>(t3));
  Main().OpenRegisterFile(MakeRegister("b.032"));
  EXPECT_EQ(Main().CurrentFrame(), t3);
  EXPECT_EQ(t3->FileName(), Path("b.032"));
  Main().OpenRegisterFile(MakeRegister("c.001"));
  TCustFrame* t1 = Main().CurrentFrame();
  EXPECT_TRUE(qobject_cast<TFrmT1*>(t1));
  // Switching to another class hides the previous frame without closing its register.
  EXPECT_TRUE(t3->isHidden());
  EXPECT_EQ(t3->FileName(), Path("b.032")) << "a hidden frame keeps its register";
  Main().OpenRegisterFile(MakeRegister("d.002"));
  Main().OpenRegisterFile(MakeRegister("e.001"));
  EXPECT_EQ(Main().CurrentFrame(), t1);
  // Three frames exist, one per ID used (3, 1 and 2); "e.001" goes back to the first TFrmT1 frame.
  EXPECT_EQ(Main().Frames().size(), 3u);
  EXPECT_EQ(t1->parentWidget(), Main().pnlClient);
  EXPECT_EQ(Main().windowTitle().toStdString(), "Тилорм-" + Path("e.001"));
  // Opened registers are off the list; replaced ones are on it, latest first.
  EXPECT_EQ(Main().MMRUList->Names(),
            (std::vector<std::string>{Path("d.002"), Path("c.001"), Path("b.032"), Path("a.031")}));
}

TEST_F(MainWindowTest, FirstClassRegisteredUnderAnIdKeepsIt) {
  // Both fakes registered ID 7; TFakeFrame came first and keeps it. IDs 0 and 5 have no class.
  const TFrameClass* cls = FindFrameClass(7);
  ASSERT_TRUE(cls);
  EXPECT_EQ(cls->meta, &TFakeFrame::staticMetaObject);
  ASSERT_TRUE(FindFrameClass(1));
  EXPECT_EQ(FindFrameClass(1)->meta, &TFrmT1::staticMetaObject);
  EXPECT_EQ(FindFrameClass(0), nullptr);
  EXPECT_EQ(FindFrameClass(5), nullptr);
}

TEST_F(MainWindowTest, FrameIdFromFileName) {
  // The expected ID is not always the extension's plain number: ".031" and ".032" give 3 and
  // ".0021" gives 2. Only the last path component's extension counts.
  const std::pair<const char*, int> ids[] = {
      {"/r/jan.001", 1}, {"/r/jan.002", 2}, {"/r/jan.031", 3},  {"/r/jan.032", 3}, {"/r/x.005", 5},
      {"/r/x.033", 33},  {"/r/x.0021", 2},  {"/r.d/x.010", 10}, {"x.1", 1},
  };
  for (auto [name, id] : ids) EXPECT_EQ(FrameIdFromFileName(name), id) << name;
  // Each failure names the extension text tried: a dot in a directory name does not count, hex is
  // refused, and Cyrillic text is quoted as is.
  const std::pair<const char*, const char*> bad[] = {
      {"/r/jan.xml", "'xml' - неверное целое значение"}, {"/r/jan", "'' - неверное целое значение"},
      {"/r.001/jan", "'' - неверное целое значение"},    {"/r/jan.", "'' - неверное целое значение"},
      {"/r/jan.0x1", "'0x1' - неверное целое значение"}, {"/r/jan.ФЫВ", "'ФЫВ' - неверное целое значение"},
  };
  for (auto [name, message] : bad) {
    try {
      FrameIdFromFileName(name);
      ADD_FAILURE() << name;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

TEST_F(MainWindowTest, NameWithoutAFrameFailsAndChangesNothing) {
  // "x.005" parses to ID 5, which has no frame class; "y.xml" has no numeric ID at all.
  test::WriteFileBytes(ini_, "[FileHist]\r\n1=" + Touch("x.005") + "\r\n2=" + Touch("y.xml") + "\r\n");
  Main().OpenRegisterFile(MakeRegister("a.001"));
  TCustFrame* before = Main().CurrentFrame();
  const auto names = Main().MMRUList->Names();
  const QString title = Main().windowTitle();
  // Chosen from the recent files menu, as the user would.
  Main().MMRUList->Items()[0]->trigger();
  Main().MMRUList->Items()[1]->trigger();
  EXPECT_EQ(messages_->Texts(),
            (std::vector<std::string>{"Не найден TCustFrame с ID=5.", "'xml' - неверное целое значение."}));
  EXPECT_EQ(messages_->Log()[0].caption, "Тилорм");
  EXPECT_EQ(Main().CurrentFrame(), before);
  EXPECT_FALSE(before->isHidden());
  EXPECT_EQ(before->FileName(), Path("a.001"));
  EXPECT_EQ(Main().MMRUList->Names(), names);
  EXPECT_EQ(Main().windowTitle(), title);
  // Called directly, ShowFrame throws for an ID with no class and still leaves the current frame.
  EXPECT_THROW(Main().ShowFrame(5), Exception);
  EXPECT_EQ(Main().CurrentFrame(), before);
}

TEST_F(MainWindowTest, MissingFileIsReportedAndStaysOnTheList) {
  test::WriteFileBytes(ini_, "[FileHist]\r\n1=" + Path("gone.001") + "\r\n");
  // A missing file is reported but not removed from the list, and no frame is made.
  Main().MMRUList->Items()[0]->trigger();
  EXPECT_EQ(messages_->Texts(), std::vector<std::string>{"Файл '" + Path("gone.001") + "' не найден."});
  EXPECT_EQ(Main().MMRUList->Names(), std::vector<std::string>{Path("gone.001")});
  EXPECT_EQ(Main().CurrentFrame(), nullptr);
}

TEST_F(MainWindowTest, OpeningTheThirdRecentFileAndClosingItPutsItOnTop) {
  // Names with spaces check that list entries are kept whole.
  std::string a = MakeRegister("a.001"), b = MakeRegister("b 2.002"), c = MakeRegister("my regs c.031");
  test::WriteFileBytes(ini_, "[FileHist]\r\n1=" + a + "\r\n2=" + b + "\r\n3=" + c + "\r\n");
  // Opening the third item takes it off the list; closing puts it back on top, and its hidden
  // frame stays for reuse.
  Main().MMRUList->Items()[2]->trigger();
  ASSERT_TRUE(Main().CurrentFrame());
  EXPECT_EQ(Main().CurrentFrame()->FileName(), c);
  EXPECT_EQ(Main().MMRUList->Names(), (std::vector<std::string>{a, b}));
  Main().acClose->trigger();
  EXPECT_EQ(Main().CurrentFrame(), nullptr);
  EXPECT_EQ(Main().windowTitle().toStdString(), "Тилорм");
  EXPECT_EQ(Main().MMRUList->Names(), (std::vector<std::string>{c, a, b}));
  EXPECT_EQ(Main().Frames().size(), 1u) << "a closed register's frame stays for reuse";
  EXPECT_TRUE(Main().Frames()[0]->isHidden());
}

TEST_F(MainWindowTest, NewMakesTheSafetyCopyAndCreates) {
  std::string jan = Path("jan.001");
  test::WriteFileBytes(jan, "old register");
  test::WriteFileBytes(Path("jan.$$001"), "older copy");
  // The existing register is first copied over the older "jan.$$001" copy, then created anew.
  Main().NewRegisterFile(jan);
  EXPECT_EQ(test::ReadFileBytes(Path("jan.$$001")), "old register");
  ASSERT_TRUE(Main().CurrentFrame());
  EXPECT_EQ(Main().CurrentFrame()->FileName(), jan);
  // ".005" has no frame class, so creating fails and the current register stays.
  EXPECT_THROW(Main().NewRegisterFile(Path("feb.005")), Exception);
  EXPECT_EQ(Main().CurrentFrame()->FileName(), jan);
}

TEST_F(MainWindowTest, AnsweringNoToTheExitQuestionKeepsTheWindow) {
  TFakeFrame* f = OpenFake("a.007");
  ShowActive();
  messages_->QueueAnswer(false);
  // Answering no keeps the window. The only recorded call is the open, so nothing was closed,
  // posted or cancelled, and FileHist is not written.
  EXPECT_FALSE(Main().close());
  EXPECT_TRUE(Main().isVisible());
  EXPECT_EQ(messages_->Texts(), std::vector<std::string>{"Завершить работу?"});
  EXPECT_EQ(messages_->Log()[0].kind, MessageKind::Question);
  EXPECT_EQ(f->calls.size(), 1u);
  EXPECT_FALSE(IniFile(ini_).HasSection("FileHist"));
}

TEST_F(MainWindowTest, ExitSettlesTheEditedCouponAndSavesTheRecentFiles) {
  test::WriteFileBytes(ini_, "[LPU]\r\nINN=1\r\n[FileHist]\r\n1=/r/old.001\r\n");
  TFakeFrame* f = OpenFake("a.007");
  f->Set(true, false, true, 1);
  ShowActive();
  // A post refused by the checks stops the closing.
  f->refusePost = true;
  messages_->QueueAnswer(true);  // Завершить работу?
  messages_->QueueAnswer(true);  // Записать изменения?
  EXPECT_FALSE(Main().close());
  EXPECT_EQ(messages_->Texts(), (std::vector<std::string>{"Завершить работу?", "Записать изменения?",
                                                          "Не указан номер сертификата"}));
  EXPECT_TRUE(f->editing);
  EXPECT_TRUE(Main().isVisible());
  f->refusePost = false;
  messages_->Clear();
  messages_->QueueAnswer(true);
  messages_->QueueAnswer(true);
  // With the post allowed, the close succeeds and the edit ends.
  EXPECT_TRUE(Main().close());
  EXPECT_EQ(messages_->Texts(), (std::vector<std::string>{"Завершить работу?", "Записать изменения?"}));
  EXPECT_FALSE(f->editing);
  IniFile ini(ini_);
  // The open register is saved at the top of FileHist and the old entry moves to key 2; the LPU
  // section is left as it was.
  EXPECT_EQ(ini.ReadString("FileHist", "1"), Path("a.007"));
  EXPECT_EQ(ini.ReadString("FileHist", "2"), "/r/old.001");
  EXPECT_EQ(ini.ReadString("LPU", "INN"), "1");
}

TEST_F(MainWindowTest, ToolbarAndMenusHoldTheCommandsInOrder) {
  // Separators become "|", named actions their objectName, unnamed ones their text; unnamed
  // actions with no text are dropped.
  auto names = [](const QList<QAction*>& acts) {
    std::vector<std::string> out;
    for (QAction* a : acts) {
      if (a->isSeparator())
        out.push_back("|");
      else if (a->objectName().isEmpty() && !a->text().isEmpty())
        out.push_back(a->text().toStdString());
      else if (!a->objectName().isEmpty())
        out.push_back(a->objectName().toStdString());
    }
    return out;
  };
  TfmMain& w = Main();
  std::vector<std::string> bar = names(w.tbMain->actions());
  // The print drop-down is a widget of its own.
  std::vector<std::string> expectBar{"acNew",  "acOpen", "acClose",  "|", "acRefresh", "|", "acIns",
                                     "acPost", "acDel",  "acCancel", "|", "acCard",    "|"};
  // Only the start of the toolbar is compared, because the print drop-down and more follow; the
  // last entry must be acCfg.
  ASSERT_GE(bar.size(), expectBar.size());
  EXPECT_EQ(std::vector<std::string>(bar.begin(), bar.begin() + static_cast<long>(expectBar.size())),
            expectBar);
  EXPECT_EQ(w.tbnPrint->defaultAction(), w.acPrint);
  EXPECT_EQ(names(w.tbnPrint->menu()->actions()), (std::vector<std::string>{"acPrint", "acPrint2"}));
  EXPECT_EQ(bar.back(), "acCfg");
  EXPECT_EQ(names(w.mnuFile->actions()),
            (std::vector<std::string>{"acNew", "acOpen", "acClose", "|", "acInsFromXml", "acImp"}));
  EXPECT_EQ(names(w.mnuRegister->actions()),
            (std::vector<std::string>{"acIns", "acPost", "acCancel", "acDel", "|", "acCard", "acRefresh", "|",
                                      "acPrint", "acPrint2", "acExport", "|", "acCheck", "acDeleted"}));
  EXPECT_EQ(names(w.mnuService->actions()), (std::vector<std::string>{"acCfg", "acPack"}));
  EXPECT_EQ(names(w.mnuHelp->actions()), (std::vector<std::string>{"acAbout", "|", "acHelp", "acHist"}));
  // Every command except the recent files entry and Exit carries an icon.
  for (QAction* a : w.Actions())
    if (a != w.acMru && a != w.acExit) {
      EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
    }
  // Close is on Ctrl+Z, and Cancel has no key, so Ctrl+Z cannot cancel an edit.
  EXPECT_EQ(w.acClose->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
  EXPECT_TRUE(w.acCancel->shortcut().isEmpty());
  EXPECT_EQ(w.acCard->toolTip().toStdString(), "Карточка/Таблица (Ctrl+Enter)");
  EXPECT_EQ(w.acExport->toolTip().toStdString(), "Экспорт (запись на дискету)");
}

// Every command sits in a menu under a letter of its own, a Russian letter
// with a Latin twin on the same key.
TEST_F(MainWindowTest, EveryCommandHasAMenuLetterOfItsOwn) {
  TfmMain& w = Main();
  std::set<QAction*> placed;
  // The mnemonic sequence gives the Alt+letter of the "&" marked character; null when the text has
  // none.
  auto letterOf = [](const QString& text) {
    const QKeySequence m = QKeySequence::mnemonic(text);
    return m.isEmpty() ? QChar() : QChar(m[0].key());
  };
  std::set<QChar> barLetters;
  // Each menu bar entry needs a letter unique on the bar, with a Latin key in the other layout.
  for (QAction* top : w.menuBar()->actions()) {
    const QChar letter = letterOf(top->text());
    EXPECT_FALSE(letter.isNull()) << top->text().toStdString();
    EXPECT_TRUE(barLetters.insert(letter).second)
        << "menu bar letter taken twice: " << top->text().toStdString();
    EXPECT_NE(LatinKeyOfLetter(letter), 0) << top->text().toStdString();
    QMenu* menu = top->menu();
    // A top-level action without a menu counts as placed.
    if (!menu) {
      placed.insert(top);
      continue;
    }
    std::set<QChar> letters;
    for (QAction* a : menu->actions()) {
      // Separators, the recent files entry and items not named "ac…" are not commands and have no
      // letter rule.
      if (a->isSeparator() || a == w.acMru || !a->objectName().startsWith(QStringLiteral("ac"))) continue;
      placed.insert(a);
      const QChar l = letterOf(a->text());
      EXPECT_FALSE(l.isNull()) << a->text().toStdString();
      EXPECT_TRUE(letters.insert(l).second)
          << "letter taken twice in " << top->text().toStdString() << ": " << a->text().toStdString();
      EXPECT_NE(LatinKeyOfLetter(l), 0) << a->text().toStdString();
    }
  }
  // Every command but the recent files entry must appear in some menu.
  for (QAction* a : w.Actions())
    if (a != w.acMru) {
      EXPECT_TRUE(placed.count(a)) << a->objectName().toStdString() << " is in no menu";
    }
}

TEST(KeyboardLayouts, EachLatinKeyHasItsRussianLetterAndBack) {
  const std::pair<Qt::Key, char16_t> keys[] = {
      {Qt::Key_A, u'Ф'},      {Qt::Key_H, u'Р'},         {Qt::Key_C, u'С'},
      {Qt::Key_G, u'П'},      {Qt::Key_D, u'В'},         {Qt::Key_Y, u'Н'},
      {Qt::Key_P, u'З'},      {Qt::Key_Semicolon, u'Ж'}, {Qt::Key_BracketLeft, u'Х'},
      {Qt::Key_Period, u'Ю'}, {Qt::Key_QuoteLeft, u'Ё'}, {Qt::Key_Apostrophe, u'Э'},
  };
  // The mapping holds both ways, and lower case Russian letters give the same Latin key.
  for (auto [key, letter] : keys) {
    EXPECT_EQ(RussianLetterOfKey(key), QChar(letter)) << key;
    EXPECT_EQ(LatinKeyOfLetter(QChar(letter)), key) << key;
    EXPECT_EQ(LatinKeyOfLetter(QChar(letter).toLower()), key) << key;
  }
  // Digits have no Russian letter, and a Latin letter has no Latin twin.
  EXPECT_TRUE(RussianLetterOfKey(Qt::Key_1).isNull());
  EXPECT_EQ(LatinKeyOfLetter(QChar(u'a')), 0);
}

// Alt with the menu letter, then the item's letter, typed in either layout.
TEST_F(MainWindowTest, MenuLettersWorkInTheRussianAndTheLatinLayout) {
  ShowActive();
  TFakeFrame* f = OpenFake("a.007");
  QApplication::processEvents();
  struct Layout {
    const char* name;
    bool russian;
  } layouts[] = {{"Latin", false}, {"Russian", true}};
  // Presses the key of a Russian letter as the layout sends it.
  auto press = [](QWidget* to, char16_t letter, Qt::KeyboardModifiers mods, bool russian) {
    // In the Russian layout the key code is the letter's own code and the text its lower case, as
    // that layout sends it; otherwise the Latin key of the same position is pressed.
    if (russian)
      QTest::sendKeyEvent(QTest::Click, to, Qt::Key(QChar(letter).unicode()),
                          QString(QChar(letter).toLower()), mods);
    else
      QTest::keyClick(to, Qt::Key(LatinKeyOfLetter(QChar(letter))), mods);
  };
  // «Сервис» → «Упаковка таблицы» in each layout, then «Файл» in each.
  for (const Layout& l : layouts) {
    f->calls.clear();
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    f->grdMain->setFocus();
    // Alt+С must open the Service menu, and У then runs the packing and closes the popup.
    press(QApplication::focusWidget(), u'С', Qt::AltModifier, l.russian);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_EQ(popup, Main().mnuService) << l.name;
    press(popup, u'У', Qt::NoModifier, l.russian);
    QApplication::processEvents();
    EXPECT_EQ(f->calls, std::vector<std::string>{"pack"}) << l.name;
    EXPECT_FALSE(QApplication::activePopupWidget()) << l.name;
  }
  for (const Layout& l : layouts) {
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    f->grdMain->setFocus();
    press(QApplication::focusWidget(), u'Ф', Qt::AltModifier, l.russian);
    EXPECT_EQ(QApplication::activePopupWidget(), Main().mnuFile) << l.name;
    // The File menu is closed before the next layout, so the next Alt press starts from the
    // window.
    Main().mnuFile->close();
    QApplication::processEvents();
  }
}

// The command keys are Latin letters; in the Russian layout the same keys
// send Russian letters and still run them.
TEST_F(MainWindowTest, CommandKeysWorkInTheRussianLayout) {
  ShowActive();
  TFakeFrame* f = OpenFake("a.007");
  f->Set(true, false, true, 1);
  // Falls back to the window when nothing has focus, so the key event has a target.
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &Main();
  f->calls.clear();
  // Ctrl+S is Ctrl+Ы there.
  QTest::sendKeyEvent(QTest::Click, focus, Qt::Key(QChar(u'Ы').unicode()), QStringLiteral("ы"),
                      Qt::ControlModifier);
  EXPECT_EQ(f->calls, std::vector<std::string>{"post"});
  // Table view without editing, so delete is enabled for Ctrl+В.
  f->Set(true, false, false, 0);
  f->calls.clear();
  // Ctrl+D (delete) is Ctrl+В.
  QTest::sendKeyEvent(QTest::Click, focus, Qt::Key(QChar(u'В').unicode()), QStringLiteral("в"),
                      Qt::ControlModifier);
  EXPECT_EQ(f->calls, std::vector<std::string>{"delete"});
}

TEST_F(MainWindowTest, TheChangeHistoryClosesWithEsc) {
  test::WriteFileBytes(dir_.File("history.txt"), "1.0 Первая версия\n");
  Main().SetAppDir(dir_.Path());
  ShowActive();
  Main().acHist->trigger();
  QWidget* history = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("fmHistory") && w->isVisible()) history = w;
  ASSERT_TRUE(history);
  // QPointer becomes null if Esc deletes the window, so both a deleted and a hidden window pass.
  QPointer<QWidget> alive = history;
  history->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(history));
  QTest::keyClick(history, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(!alive || !alive->isVisible());
}

}  // namespace
}  // namespace tilorm

#include "main_test.moc"
