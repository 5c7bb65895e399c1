// The certificate reference window over real registers, driven by real key
// and mouse events from the card's lookup button. The open dialog is replaced
// by a chooser that answers the file and filter entry a clerk would pick.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>

#include "core/errors.h"
#include "core/text.h"
#include "registers/child_list.h"
#include "registers/frame_childlist.h"
#include "registers/ufrmt2.h"
#include "registers/ufrmt3.h"
#include "shell/uDM.h"
#include "shell/uMain.h"
#include "shell/ufmdict.h"
#include "shell_test_util.h"
#include "support/registers.h"
#include "widgets/dbctrls.h"
#include "widgets/dbgrid.h"
#include "widgets/qtext.h"

namespace tilorm {
namespace {

int D(int d, int m, int y) { return EncodeDate(y, m, d); }

class DictTest : public test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    std::filesystem::create_directories(dir_.File("OUT"));
    dm_ = std::make_unique<TDM>(Path("tilorm.ini"));
    main_ = std::make_unique<TfmMain>(*dm_);
    main_->SetAppDir(dir_.Path());
    main_->SetFrameServices(services_);
    dict_ = InstallCertificateReference(*main_, *services_);
    dict_->SetFileChooser([this](const QString& dir, const QStringList& filters, QString& file, int& entry) {
      ++chooserCalls_;
      chooserDir_ = dir;
      chooserFilters_ = filters;
      if (nextFile_.empty()) return false;
      file = Q(nextFile_);
      entry = nextEntry_;
      return true;
    });
    main_->resize(1000, 760);
    main_->show();
  }
  void TearDown() override {
    dict_.reset();
    main_.reset();
    dm_.reset();
    ShellTest::TearDown();
  }

  // The register open in the main window, its first coupon on the card.
  TCustFrame& OpenTarget(const std::string& path) {
    main_->OpenRegisterFile(path);
    TCustFrame* f = main_->CurrentFrame();
    f->ToggleView();
    EXPECT_EQ(f->PageIndex(), 1);
    return *f;
  }

  // Clicks the card's lookup button; `inWindow` runs while the reference
  // window is up and must close it. False when the window never came up.
  // Opens the reference window (by the "..." button unless `open` says
  // otherwise) and runs `inWindow` in it; false when it never came up.
  bool Lookup(TCustFrame& f, const std::function<void()>& inWindow, const std::function<void()>& open = {}) {
    bool shown = false;
    // Owned here, so a window that never came up leaves no step behind.
    QTimer step;
    step.setSingleShot(true);
    QObject::connect(&step, &QTimer::timeout, [&] {
      shown = dict_->isVisible();
      if (!shown) return step.start(20);  // the window may still be coming up
      dict_->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(dict_.get()));
      inWindow();
      if (dict_->isVisible()) {
        ADD_FAILURE() << "the reference window stayed open";
        dict_->reject();
      }
    });
    step.start(0);
    if (open)
      open();
    else
      QTest::mouseClick(f.btnLookup, Qt::LeftButton);
    return shown;
  }

  // Ctrl+O in the window with the chooser answering the file and entry.
  void OpenInWindow(const std::string& file, int entry) {
    nextFile_ = file;
    nextEntry_ = entry;
    QTest::keyClick(dict_.get(), Qt::Key_O, Qt::ControlModifier);
  }
  // The whole screen, when asked for (TILORM_SHOTS names the directory; run
  // under Xvfb with the xcb platform).
  void TakeScreenShot(const char* name) {
    const char* dir = std::getenv("TILORM_SHOTS");
    if (!dir) return;
    for (int i = 0; i < 20; ++i) {
      QApplication::processEvents();
      QTest::qWait(20);
    }
    const std::string cmd = std::string("import -window root '") + dir + "/" + name + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  TDBGrid* SourceGrid() const { return dict_->SourceFrame() ? dict_->SourceFrame()->grdMain : nullptr; }
  void KeyInSource(Qt::Key key) { QTest::keyClick(SourceGrid(), key); }

  static std::string Text(TCustFrame& f, const char* field) { return f.dbMain.FieldByName(field).AsString(); }
  static int Int(TCustFrame& f, const char* field) { return f.dbMain.FieldByName(field).AsInteger(); }

  std::unique_ptr<TDM> dm_;
  std::shared_ptr<TFrameServices> services_ = std::make_shared<TFrameServices>();
  std::unique_ptr<TfmMain> main_;
  std::unique_ptr<TfmDict> dict_;
  int chooserCalls_ = 0;
  QString chooserDir_;
  QStringList chooserFilters_;
  std::string nextFile_;
  int nextEntry_ = 1;
};

TEST_F(DictTest, TheOpenDialogOffersTheEarlierKindsOfTheTarget) {
  struct Case {
    const char* name;
    RegisterKind kind;
    QStringList filters;
  };
  const Case cases[] = {
      {"a.002", RegisterKind::Coupon2, {"Реестр талонов №1 (*.001)"}},
      {"a.031", RegisterKind::Coupon31, {"Реестр талонов №1 (*.001)", "Реестр талонов №2 (*.002)"}},
      {"a.032",
       RegisterKind::Coupon32,
       {"Реестр талонов №1 (*.001)", "Реестр талонов №2 (*.002)", "Реестр талонов №3-1 (*.031)"}},
  };
  for (const Case& c : cases) {
    test::WriteRegister(Path(c.name), c.kind, {test::Recipient(1, "Иванова")});
    TCustFrame& f = OpenTarget(Path(c.name));
    chooserFilters_.clear();
    EXPECT_TRUE(Lookup(f, [&] {
      OpenInWindow("", 1);  // the dialog cancelled
      QTest::keyClick(dict_.get(), Qt::Key_Escape);
    }));
    EXPECT_EQ(chooserFilters_, c.filters) << c.name;
    EXPECT_EQ(chooserDir_, Q(Path("OUT")));
    EXPECT_EQ(dict_->windowTitle(), QStringLiteral("Справочник сертификатов"));
  }
  EXPECT_STREQ(CertificateSourceFilter(2), "Реестр талонов №1|*.001|");
  EXPECT_STREQ(CertificateSourceFilter(31), "Реестр талонов №1|*.001|Реестр талонов №2|*.002|");
  EXPECT_STREQ(CertificateSourceFilter(32),
               "Реестр талонов №1|*.001|Реестр талонов №2|*.002|Реестр талонов №3-1|*.031|");

  // A coupon 1 register has no earlier source: the button does nothing.
  test::WriteRegister(Path("a.001"), RegisterKind::Coupon1, {test::Recipient(1, "Иванова")});
  TCustFrame& f1 = OpenTarget(Path("a.001"));
  EXPECT_FALSE(Lookup(f1, [] {}));
  EXPECT_EQ(chooserCalls_, 3);
}

TEST_F(DictTest, CouponOnePickedIntoCouponThreeOneAndTheSourceKeptForTheNextLookup) {
  const std::string src = Path("OUT/jan.001");
  test::WriteRegister(
      src, RegisterKind::Coupon1,
      {test::Recipient(10, "Иванова"), test::Recipient(1234, "Соколова"), test::Recipient(55, "Павлова")});
  // Another program's code page mark: opening for writing would replace it.
  std::string bytes = test::ReadFileBytes(src);
  bytes[29] = 0x65;
  test::WriteFileBytes(src, bytes);
  const std::string srcBytes = test::ReadFileBytes(src);
  test::WriteRegister(Path("mar.031"), RegisterKind::Coupon31,
                      {test::Recipient(1234, "Прежняя", [](TDataSet& t) {
                        test::IntF(t, "CQNT", 1);
                        test::SetF(t, "LNAME1", "Сын");
                        test::SetF(t, "MNAME", "Ивановна");
                      })});
  TCustFrame& f = OpenTarget(Path("mar.031"));
  auto& kids = static_cast<TChildListFrame&>(f).Children()->mtChild;

  EXPECT_TRUE(Lookup(f, [&] {
    OpenInWindow(src, 1);
    EXPECT_EQ(dict_->windowTitle(), Q("Тилорм-" + src));
    EXPECT_EQ(dict_->SourceTable()->FieldByName("NCERTIF").AsInteger(), 1234);
    EXPECT_EQ(dict_->StatusText(), QString());
    KeyInSource(Qt::Key_Return);
  }));
  EXPECT_TRUE(f.dbMain.IsEditing());
  EXPECT_EQ(Text(f, "LNAME"), "Соколова");
  EXPECT_EQ(Text(f, "MNAME"), "Петровна");
  EXPECT_EQ(Int(f, "CHK"), 0);
  EXPECT_EQ(Int(f, "SUM"), 0);
  // What only a coupon 3 has stays, the child list too.
  EXPECT_EQ(Int(f, "CQNT"), 1);
  EXPECT_EQ(Text(f, "LNAME1"), "Сын");
  EXPECT_EQ(kids.RecordCount(), 1);
  EXPECT_EQ(kids.FieldByName("LNAME").AsString(), "Сын");

  // A number typed on the card, then the button: the same register,
  // positioned on the typed certificate.
  TCustFrame* sourceFrame = dict_->SourceFrame();
  f.e_NCERTIF->setFocus(Qt::TabFocusReason);
  f.e_NCERTIF->selectAll();
  test::TypeText(f.e_NCERTIF, "55");
  EXPECT_TRUE(Lookup(f, [&] {
    EXPECT_EQ(dict_->SourceFrame(), sourceFrame);
    EXPECT_EQ(dict_->SourceTable()->FieldByName("NCERTIF").AsInteger(), 55);
    KeyInSource(Qt::Key_Enter);
  }));
  EXPECT_EQ(chooserCalls_, 1);
  EXPECT_EQ(Text(f, "LNAME"), "Павлова");
  f.CancelRecord();
  EXPECT_EQ(test::ReadFileBytes(src), srcBytes);
}

TEST_F(DictTest, CouponThreeTwoFollowsTheObservationOfTheThreeOne) {
  const std::string src = Path("OUT/q1.031");
  auto child = [](int number, int end) {
    return test::Recipient(number, "Орлова", [=](TDataSet& t) {
      test::IntF(t, "CQNT", 1);
      test::SetF(t, "LNAME1", "Орлов");
      test::SetF(t, "FNAME1", "Илья");
      test::DayF(t, "BDATE1", D(1, 1, 2007));
      test::DayF(t, "DATEBOBS1", D(1, 1, 2007));
      test::DayF(t, "DATEEOBS1", end);
    });
  };
  test::WriteRegister(src, RegisterKind::Coupon31, {child(1, D(30, 6, 2007)), child(2, D(31, 8, 2007))});
  const std::string srcBytes = test::ReadFileBytes(src);
  test::WriteRegister(Path("q2.032"), RegisterKind::Coupon32,
                      {test::Recipient(1, "Орлова"), test::Recipient(2, "Орлова")});
  TCustFrame& f = OpenTarget(Path("q2.032"));
  auto& kids = static_cast<TChildListFrame&>(f).Children()->mtChild;

  struct Case {
    int recNo, begin, end;
  };
  for (const Case& c : {Case{1, D(1, 7, 2007), D(1, 1, 2008)}, Case{2, D(1, 9, 2007), D(1, 3, 2008)}}) {
    f.dbMain.SetRecNo(c.recNo);
    EXPECT_TRUE(Lookup(f, [&] {
      if (!dict_->SourceFrame()) OpenInWindow(src, 3);
      TakeScreenShot("dict_over_32.png");
      KeyInSource(Qt::Key_Return);
    }));
    EXPECT_EQ(f.dbMain.FieldByName("DATEBOBS1").AsInteger(), c.begin) << c.recNo;
    EXPECT_EQ(f.dbMain.FieldByName("DATEEOBS1").AsInteger(), c.end) << c.recNo;
    // The child list was read again from the coupon.
    ASSERT_EQ(kids.RecordCount(), 1);
    EXPECT_EQ(kids.FieldByName("LNAME").AsString(), "Орлов");
    EXPECT_EQ(kids.FieldByName("DATEBOBS").AsInteger(), c.begin);
    EXPECT_EQ(kids.FieldByName("DATEEOBS").AsInteger(), c.end);
    f.CancelRecord();
  }
  EXPECT_EQ(chooserCalls_, 1);
  EXPECT_EQ(test::ReadFileBytes(src), srcBytes);
}

// A coupon 1's DREG is the day the woman was registered, not the day she
// gave birth: a coupon 2 filled from it keeps its own empty delivery date,
// and the save asks for it.
TEST_F(DictTest, ACouponTwoFromACouponOneAsksForItsOwnDeliveryDate) {
  const std::string src = Path("OUT/reg.001");
  test::WriteRegister(
      src, RegisterKind::Coupon1,
      {test::Recipient(31, "Зайцева", [](TDataSet& t) { test::DayF(t, "DREG", D(10, 11, 2006)); })});
  test::WriteRegister(Path("birth.002"), RegisterKind::Coupon2, {});
  main_->OpenRegisterFile(Path("birth.002"));
  TCustFrame& f = *main_->CurrentFrame();
  EXPECT_TRUE(Lookup(f, [&] {
    OpenInWindow(src, 1);
    KeyInSource(Qt::Key_Return);
  }));
  ASSERT_TRUE(f.dbMain.IsEditing());
  EXPECT_EQ(Text(f, "LNAME"), "Зайцева");
  EXPECT_TRUE(f.dbMain.FieldByName("DREG").IsNull());
  messages_->Clear();
  EXPECT_THROW(f.PostIfEditing(), EAbort);
  EXPECT_EQ(messages_->LastText(), "Не указана дата родов.");
  EXPECT_TRUE(f.dbMain.IsEditing());
  f.CancelRecord();
}

TEST_F(DictTest, EscKeepsTheCouponAndAMissingKeyIsToldButTheChosenRowStillConfirms) {
  const std::string src = Path("OUT/feb.001");
  test::WriteRegister(src, RegisterKind::Coupon1,
                      {test::Recipient(10, "Чужая"), test::Recipient(11, "Другая")});
  const std::string srcBytes = test::ReadFileBytes(src);
  test::WriteRegister(Path("feb.002"), RegisterKind::Coupon2, {test::Recipient(77, "Своя")});
  TCustFrame& f = OpenTarget(Path("feb.002"));

  EXPECT_TRUE(Lookup(f, [&] {
    OpenInWindow(src, 1);
    EXPECT_EQ(dict_->StatusText(), QStringLiteral("Сертификат В 0000077 в реестре не найден"));
    TakeScreenShot("dict_not_found.png");
    // The source is only read: these keys change nothing there.
    KeyInSource(Qt::Key_Insert);
    KeyInSource(Qt::Key_Delete);
    KeyInSource(Qt::Key_F2);
    EXPECT_FALSE(dict_->SourceTable()->IsEditing());
    EXPECT_EQ(dict_->SourceTable()->RecordCount(), 2);
    KeyInSource(Qt::Key_Down);
    KeyInSource(Qt::Key_Escape);
  }));
  EXPECT_FALSE(f.dbMain.IsEditing());
  EXPECT_EQ(Text(f, "LNAME"), "Своя");
  EXPECT_EQ(Int(f, "CHK"), 1);

  // The row the clerk moved to is the one a double-click confirms.
  EXPECT_TRUE(Lookup(f, [&] {
    EXPECT_EQ(dict_->StatusText(), QStringLiteral("Сертификат В 0000077 в реестре не найден"));
    TDBGrid* g = SourceGrid();
    const QRect cell = g->visualRect(g->model()->index(1, 1));
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
  }));
  EXPECT_EQ(dict_->SourceFrame()->PageIndex(), 0);
  EXPECT_EQ(Text(f, "LNAME"), "Другая");
  EXPECT_EQ(Int(f, "NCERTIF"), 11);
  f.CancelRecord();
  EXPECT_EQ(test::ReadFileBytes(src), srcBytes);
}

// F4 in the certificate number opens the reference; with the key not found,
// Enter takes nothing until the clerk moves to a coupon.
TEST_F(DictTest, F4OpensTheLookupAndEnterWaitsForACouponTheClerkChose) {
  const std::string src = Path("OUT/mar.001");
  test::WriteRegister(src, RegisterKind::Coupon1,
                      {test::Recipient(10, "Чужая"), test::Recipient(11, "Другая")});
  test::WriteRegister(Path("mar.002"), RegisterKind::Coupon2, {test::Recipient(77, "Своя")});
  TCustFrame& f = OpenTarget(Path("mar.002"));
  auto* key = f.findChild<QAction*>(QStringLiteral("acLookupKey"));
  ASSERT_TRUE(key);
  auto* number = qobject_cast<QWidget*>(key->parent());
  ASSERT_TRUE(number);
  EXPECT_TRUE(f.btnLookup->toolTip().contains(QStringLiteral("F4")));
  EXPECT_TRUE(f.btnLookup->focusPolicy() & Qt::TabFocus);

  EXPECT_TRUE(Lookup(
      f,
      [&] {
        OpenInWindow(src, 1);
        EXPECT_EQ(dict_->StatusText(), QStringLiteral("Сертификат В 0000077 в реестре не найден"));
        messages_->Clear();
        KeyInSource(Qt::Key_Return);
        EXPECT_TRUE(dict_->isVisible()) << "the coupon that merely stayed current was taken";
        ASSERT_EQ(messages_->Texts().size(), 1u);
        EXPECT_NE(messages_->LastText().find("не найден"), std::string::npos);
        KeyInSource(Qt::Key_Down);
        KeyInSource(Qt::Key_Return);
      },
      [&] {
        number->setFocus();
        QTest::keyClick(number, Qt::Key_F4);
      }));
  EXPECT_EQ(Text(f, "LNAME"), "Другая");
  EXPECT_EQ(Int(f, "NCERTIF"), 11);
  f.CancelRecord();
}

// Counts the key presses of Insert, Delete and F2 that reach a widget.
class EditingKeySpy : public QObject {
 public:
  int seen = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      const int k = static_cast<QKeyEvent*>(e)->key();
      if (k == Qt::Key_Insert || k == Qt::Key_Delete || k == Qt::Key_F2) ++seen;
    }
    return false;
  }
};

// The source register is for reading: the editing keys typed in its list go
// nowhere, neither to the list's frame (whose commands would change it) nor
// further up, and the file stays as it was.
TEST_F(DictTest, EditingKeysInTheSourceReachNothing) {
  const std::string src = Path("OUT/apr.001");
  test::WriteRegister(src, RegisterKind::Coupon1,
                      {test::Recipient(10, "Чужая"), test::Recipient(11, "Другая")});
  const std::string srcBytes = test::ReadFileBytes(src);
  test::WriteRegister(Path("apr.002"), RegisterKind::Coupon2, {test::Recipient(10, "Своя")});
  TCustFrame& f = OpenTarget(Path("apr.002"));
  EditingKeySpy frameSpy, windowSpy;
  EXPECT_TRUE(Lookup(f, [&] {
    OpenInWindow(src, 1);
    ASSERT_TRUE(SourceGrid());
    dict_->SourceFrame()->installEventFilter(&frameSpy);
    dict_->installEventFilter(&windowSpy);
    SourceGrid()->setFocus();
    for (Qt::Key k : {Qt::Key_Insert, Qt::Key_Delete, Qt::Key_F2}) KeyInSource(k);
    EXPECT_EQ(frameSpy.seen, 0) << "the source's frame was handed an editing key";
    EXPECT_EQ(windowSpy.seen, 0) << "an editing key went on to the window";
    EXPECT_FALSE(SourceGrid()->IsEditingCell());
    EXPECT_FALSE(dict_->SourceTable()->IsEditing());
    EXPECT_EQ(dict_->SourceTable()->RecordCount(), 2);
    EXPECT_TRUE(dict_->isVisible());
    KeyInSource(Qt::Key_Escape);
  }));
  EXPECT_TRUE(messages_->Texts().empty());
  EXPECT_EQ(test::ReadFileBytes(src), srcBytes);
}

TEST_F(DictTest, AnEmptySourceConfirmsNothing) {
  test::WriteRegister(Path("OUT/empty.001"), RegisterKind::Coupon1, {});
  test::WriteRegister(Path("e.002"), RegisterKind::Coupon2, {test::Recipient(8, "Своя")});
  TCustFrame& f = OpenTarget(Path("e.002"));
  EXPECT_TRUE(Lookup(f, [&] {
    OpenInWindow(Path("OUT/empty.001"), 1);
    KeyInSource(Qt::Key_Return);
    EXPECT_TRUE(dict_->isVisible());
    KeyInSource(Qt::Key_Escape);
  }));
  EXPECT_FALSE(f.dbMain.IsEditing());
  EXPECT_EQ(Text(f, "LNAME"), "Своя");
}

TEST_F(DictTest, TheFilterEntryChoosesTheKindAndShowingAFrameReleasesTheSource) {
  // A coupon 2 register under a coupon 1 name: the entry, not the name, counts.
  const std::string src = Path("OUT/odd.001");
  test::WriteRegister(src, RegisterKind::Coupon2, {test::Recipient(5, "Кузнецова")});
  test::WriteRegister(Path("t.031"), RegisterKind::Coupon31, {test::Recipient(5, "Кузнецова")});
  TCustFrame& f = OpenTarget(Path("t.031"));
  EXPECT_TRUE(Lookup(f, [&] {
    OpenInWindow(src, 2);
    EXPECT_TRUE(qobject_cast<TFrmT2*>(dict_->SourceFrame()));
    EXPECT_TRUE(dict_->SourceTable()->Active());
    KeyInSource(Qt::Key_Escape);
  }));
  EXPECT_THROW(dict_->ShowSourceFrame(7), Exception);
  QPointer<TCustFrame> gone = dict_->SourceFrame();
  main_->OpenRegisterFile(Path("t.031"));
  EXPECT_FALSE(dict_->SourceFrame());
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ(dict_->windowTitle(), QStringLiteral("Справочник сертификатов"));
}

}  // namespace
}  // namespace tilorm
