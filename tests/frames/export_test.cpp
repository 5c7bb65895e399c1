// The export command of a frame driven through its save dialog with real key
// events: the preset name, the type's extension, both confirmations, and the
// packed DBF copy.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <functional>

#include "core/settings.h"
#include "frame_util.h"
#include "storage/fileio.h"
#include "storage/mtdbf.h"
#include "support/faulty_fs.h"

namespace tilorm::test {
namespace {

class ExportTest : public FrameTest {
 protected:
  // Adds coupons straight to the register, as an import does.
  void AddCoupons(TFrmT1& f, int n) {
    f.dbMain.SetConverting(true);
    for (int i = 1; i <= n; ++i) {
      f.dbMain.Append();
      f.dbMain.FieldByName("NCERTIF").SetAsInteger(i);
      f.dbMain.FieldByName("CHK").SetAsInteger(1);
      f.dbMain.Post();
    }
    f.dbMain.SetConverting(false);
  }

  // Runs the export command; `drive` works the dialog once it is shown
  // (each further showing, after a "No", runs `again`).
  void RunExport(TFrmT1& f, std::function<void(QFileDialog&)> drive,
                 std::function<void(QFileDialog&)> again = nullptr) {
    int shown = 0;
    std::function<void()> poll;
    poll = [&] {
      auto* dlg = f.findChild<QFileDialog*>("dlgExport");
      if (!dlg || !dlg->isVisible()) {
        QTimer::singleShot(10, poll);
        return;
      }
      ++shown;
      if (shown == 1)
        drive(*dlg);
      else if (again)
        again(*dlg);
      else
        dlg->reject();
      if (shown == 1 && again) QTimer::singleShot(50, poll);
    };
    QTimer::singleShot(0, poll);
    f.ExportRegister();
    shownTimes = shown;
  }

  static QLineEdit* NameEdit(QFileDialog& d) { return d.findChild<QLineEdit*>("fileNameEdit"); }
  // Enters the name and clicks the accept button. The name is put in whole:
  // typed key by key it would open the name completer's list, which takes
  // the next key or click.
  static void TypeName(QFileDialog& d, const QString& name) {
    QLineEdit* e = NameEdit(d);
    e->setFocus();
    e->setText(name);
    auto* box = d.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_TRUE(box);
    QAbstractButton* save = nullptr;
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) save = b;
    ASSERT_TRUE(save);
    QTest::mouseClick(save, Qt::LeftButton);
  }

  int shownTimes = 0;
};

TEST_F(ExportTest, XmlTypeForcesItsExtensionAndAsksBeforeCreating) {
  TFrmT1& f = NewFrame("T1.001");
  AddCoupons(f, 3);
  messages_->QueueAnswer(true);  // create the file
  QString preset, suffix, filter;
  RunExport(f, [&](QFileDialog& d) {
    preset = NameEdit(d)->text();
    suffix = d.defaultSuffix();
    filter = d.selectedNameFilter();
    TypeName(d, QString::fromStdString(Path("report.txt")));
  });
  EXPECT_EQ(preset, QStringLiteral("T1"));
  EXPECT_EQ(suffix, QStringLiteral("xml"));
  EXPECT_EQ(filter, QStringLiteral("Файлы xml (*.xml)"));
  EXPECT_EQ(Texts(),
            std::vector<std::string>{"Файл \"" + Path("report.xml") + "\" не существует.\nСоздать его?"});
  EXPECT_FALSE(std::filesystem::exists(Path("report.txt")));
  const std::string doc = ReadFileBytes(Path("report.xml"));
  EXPECT_EQ(doc.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?><?BSERTIF1", 0), 0u);
  EXPECT_NE(doc.find("NCERTIF=\"3\""), std::string::npos);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ExportTest, DbfTypeWritesThePackedCopy) {
  TFrmT1& f = NewFrame();
  AddCoupons(f, 4);
  f.dbMain.First();
  f.dbMain.Delete();
  messages_->QueueAnswer(true);
  QString suffix;
  RunExport(f, [&](QFileDialog& d) {
    auto* types = d.findChild<QComboBox*>("fileTypeCombo");
    types->setFocus();
    QTest::keyClick(types, Qt::Key_Down);
    suffix = d.defaultSuffix();
    TypeName(d, QString::fromStdString(Path("report")));
  });
  EXPECT_EQ(suffix, QStringLiteral("dbf"));
  EXPECT_TRUE(f.dbMain.Active());
  EXPECT_EQ(f.dbMain.RecordCount(), 3);
  // The register is packed in place and the copy is its image.
  EXPECT_EQ(ReadFileBytes(Path("report.dbf")), ReadFileBytes(Path("jan.001")));
  EXPECT_EQ(std::filesystem::file_size(Path("report.dbf")), 865u + 3 * 484u + 1u);
}

TEST_F(ExportTest, NoToReplaceReturnsToTheDialog) {
  TFrmT1& f = NewFrame();
  AddCoupons(f, 1);
  WriteFileBytes(Path("old.xml"), "earlier");
  messages_->QueueAnswer(false);
  RunExport(
      f, [&](QFileDialog& d) { TypeName(d, QString::fromStdString(Path("old.xml"))); },
      [&](QFileDialog& d) { d.reject(); });
  EXPECT_EQ(shownTimes, 2);
  EXPECT_EQ(Texts(),
            std::vector<std::string>{"Файл \"" + Path("old.xml") + "\" уже существует.\nЗаменить его?"});
  EXPECT_EQ(ReadFileBytes(Path("old.xml")), "earlier");
}

TEST_F(ExportTest, UnwritableTargetKeepsTheEarlierDocument) {
  TFrmT1& f = NewFrame();
  AddCoupons(f, 2);
  EXPECT_THROW(f.ExportXml(Path("no/such/dir/x.xml")), std::exception);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  f.ExportXml(Path("x.xml"));
  const std::string good = ReadFileBytes(Path("x.xml"));
  // A document that cannot be completed (the disk fills up) never replaces
  // the good one.
  {
    auto fs = std::make_shared<FaultyFs>();
    fs->suffix = "x.xml";
    fs->sizeCap = 100;
    fileio::ScopedFileSystem scope(fs);
    EXPECT_THROW(f.ExportXml(Path("x.xml")), std::exception);
  }
  EXPECT_EQ(ReadFileBytes(Path("x.xml")), good);
}

}  // namespace
}  // namespace tilorm::test
