// The main window's import commands over real frames and files: the new
// register beside the document with its safety copy, adding a document's
// coupons after the kind check, and what the user is told.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "core/errors.h"
#include "registers/uCustFrame.h"
#include "shell/uDM.h"
#include "shell/uLstFrame.h"
#include "shell/uMain.h"
#include "shell_test_util.h"
#include "widgets/qtext.h"

namespace tilorm {
namespace {

std::string Doc(const char* target, const std::string& coupons, const std::string& header = "<HEADER/>") {
  return std::string("<?xml version=\"1.0\" encoding=\"windows-1251\"?><?") + target +
         " version=\"0.1\" povers=\"10\"?><BIRTH_SERTIF>" + header + coupons + "</BIRTH_SERTIF>";
}

std::string Coupons3(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i)
    s += "<BTAL3 CHK=\"1\" ><CERTIF SCERTIF=\"\xC2\" NCERTIF=\"" + std::to_string(i) +
         "\" /><CHILD LNAME=\"K\"><POLICY/></CHILD></BTAL3>";
  return s;
}

class ImportCommandTest : public test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    RegisterStandardFrames();
    dm_ = std::make_unique<TDM>(Path("tilorm.ini"));
    main_ = std::make_unique<TfmMain>(*dm_);
  }
  void TearDown() override {
    main_.reset();
    dm_.reset();
    ShellTest::TearDown();
  }
  std::unique_ptr<TDM> dm_;
  std::unique_ptr<TfmMain> main_;
};

TEST_F(ImportCommandTest, NewRegisterReplacesTheOldOneAfterItsSafetyCopy) {
  const std::string old = MakeRegister("feb.001");
  const std::string oldBytes = test::ReadFileBytes(old);
  const std::string doc = Path("feb.xml");
  std::string coupons;
  for (int i = 1; i <= 3; ++i)
    coupons += "<BTAL1 CHK=\"1\" ><CERTIF NCERTIF=\"" + std::to_string(i) + "\" /></BTAL1>";
  test::WriteFileBytes(doc, Doc("BSERTIF1", coupons, "<HEADER FROM=\"Sender\" INN=\"123\"/>"));
  main_->ImportAsNewRegister(doc);
  EXPECT_EQ(test::ReadFileBytes(Path("feb.$1")), oldBytes);
  TCustFrame* f = main_->CurrentFrame();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->FrameId(), 1);
  EXPECT_EQ(f->FileName(), old);
  EXPECT_EQ(f->Table().RecordCount(), 3);
  EXPECT_FALSE(f->Table().Exclusive());  // built alone, then shared as always
  EXPECT_EQ(main_->windowTitle().toStdString(), "Тилорм-" + old);
  EXPECT_EQ(dm_->GetSetting("NAME"), "Sender");
  EXPECT_NE(test::ReadFileBytes(Path("tilorm.ini")).find("INN=123"), std::string::npos);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(messages_->Texts().empty());
}

// A document imported through Open's «Файлы xml» entry; the next Open starts
// on the registers again, so a register typed there is opened, not imported.
TEST_F(ImportCommandTest, TheOpenDialogStartsOnTheRegistersAfterAnImport) {
  const std::string doc = Path("mar.xml");
  std::string coupons;
  for (int i = 1; i <= 2; ++i)
    coupons += "<BTAL1 CHK=\"1\" ><CERTIF NCERTIF=\"" + std::to_string(i) + "\" /></BTAL1>";
  test::WriteFileBytes(doc, Doc("BSERTIF1", coupons));
  main_->resize(900, 600);
  main_->show();
  main_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));

  const QStringList filters = DialogFilters(kOpenFilter);
  QStringList startedOn, others;
  bool importNext = true, importThis = false;
  QPointer<QFileDialog> seen;
  // Answers whatever modal window comes up: the file dialog as the step
  // wants, anything else closed and noted, so no window can hold the test.
  // A file dialog still up on the next tick (its list was still loading) is
  // answered again, but what it started on is noted only once.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (auto* dlg = qobject_cast<QFileDialog*>(modal)) {
      if (dlg != seen) {
        seen = dlg;
        startedOn << dlg->selectedNameFilter();
        importThis = importNext;
        importNext = false;
      }
      if (!importThis) return dlg->reject();
      dlg->selectNameFilter(filters.last());
      // Typed into the name box as a clerk would: selectFile leaves the box
      // alone once it has the focus.
      if (auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(Q(doc));
      else
        dlg->selectFile(Q(doc));
      // Through QDialog: the file dialog keeps its accept protected.
      return static_cast<QDialog*>(dlg)->accept();
    }
    others << modal->metaObject()->className() + QStringLiteral(" ") + modal->windowTitle();
    if (auto* d = qobject_cast<QDialog*>(modal))
      d->reject();
    else
      modal->close();
  });
  answer.start(20);

  QTest::keyClick(main_.get(), Qt::Key_O, Qt::ControlModifier);
  TCustFrame* f = main_->CurrentFrame();
  ASSERT_TRUE(f) << messages_->LastText();
  EXPECT_EQ(f->FileName(), Path("mar.001"));
  EXPECT_EQ(f->Table().RecordCount(), 2);
  EXPECT_TRUE(messages_->Texts().empty()) << messages_->LastText();

  // The window is the clerk's again once the dialog is gone.
  main_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
  QTest::keyClick(main_.get(), Qt::Key_O, Qt::ControlModifier);
  answer.stop();
  EXPECT_TRUE(others.isEmpty()) << S(others.join(QStringLiteral("; ")));
  ASSERT_EQ(startedOn.size(), 2);
  EXPECT_EQ(startedOn[0], filters.first());
  EXPECT_EQ(startedOn[1], filters.first()) << "the documents' entry was offered again";
}

TEST_F(ImportCommandTest, UnreadableDocumentLeavesTheOpenRegisterAlone) {
  const std::string reg = MakeRegister("a.001");
  main_->OpenRegisterFile(reg);
  test::WriteFileBytes(Path("bad.xml"), "<?xml?><?BSERTIF7?>");
  try {
    main_->ImportAsNewRegister(Path("bad.xml"));
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Не распознан формат xml файла.");
  }
  EXPECT_TRUE(main_->CurrentFrame()->IsTableOpen());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ImportCommandTest, AddingChecksTheKindAndCountsTheCoupons) {
  main_->OpenRegisterFile(MakeRegister("m.031"));
  TCustFrame* f = main_->CurrentFrame();
  struct Case {
    const char* target;
    int coupons;
    const char* message;
    int count;
  } cases[] = {
      {"BSERTIF3_2", 2, "Добавлено записей 2", 2},
      {"BSERTIF3_1", 0, "Добавлено записей 0", 2},
      {"BSERTIF2", 1, "Файл не содержит данные для текущего реестра.", 2},
      {"BSERTIF1", 1, "Файл не содержит данные для текущего реестра.", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    messages_->Clear();
    const std::string doc = Path("d.xml");
    test::WriteFileBytes(doc, Doc(c.target, Coupons3(c.coupons)));
    std::string error;
    try {
      main_->AddCouponsFromXml(doc);
    } catch (const Exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error.empty() ? messages_->LastText() : error, c.message);
    EXPECT_EQ(f->Table().RecordCount(), c.count);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

TEST_F(ImportCommandTest, CutOffDocumentKeepsTheCouponsBeforeIt) {
  main_->OpenRegisterFile(MakeRegister("m.001"));
  const std::string doc = Path("d.xml");
  test::WriteFileBytes(doc, Doc("BSERTIF1", "<BTAL1 ><CERTIF NCERTIF=\"1\" /></BTAL1>").substr(0, 200) +
                                "<BTAL1 ><CERTIF SCERTIF=\"\xC2\" NCERTIF=\"2\" />");
  EXPECT_THROW(main_->AddCouponsFromXml(doc), Exception);
  EXPECT_EQ(main_->CurrentFrame()->Table().RecordCount(), 1);
  EXPECT_FALSE(main_->CurrentFrame()->IsEditing());
}

}  // namespace
}  // namespace tilorm
