// The frame's export of the submission document: a document that fails its
// check is asked about in a real message box driven by keys (declined, no
// file is left), and a register changed since its print is said to need a
// new print before the document is written.
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "frame_util.h"
#include "printing/document_digest.h"
#include "printing/md5.h"
#include "registers/export_content.h"
#include "widgets/msgbox_qt.h"

namespace tilorm::test {
namespace {

class HandOverTest : public FrameTest {
 protected:
  // Adds coupons straight to the register, as an import does.
  void AddCoupons(TFrmT1& f, const std::vector<std::string>& surnames) {
    f.dbMain.SetConverting(true);
    for (const std::string& s : surnames) {
      f.dbMain.Append();
      f.dbMain.FieldByName("SCERTIF").SetAsString("В");
      f.dbMain.FieldByName("NCERTIF").SetAsInteger(f.dbMain.RecordCount() + 1);
      f.dbMain.FieldByName("LNAME").SetAsString(s);
      f.dbMain.FieldByName("CHK").SetAsInteger(1);
      f.dbMain.Post();
    }
    f.dbMain.SetConverting(false);
  }

  // Answers each message box that comes up with a key, recording its text.
  void AnswerBoxes(std::vector<int> keys) {
    auto pending = std::make_shared<std::vector<int>>(std::move(keys));
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, pending, poll] {
      if (pending->empty()) return;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          boxTexts.push_back(box->text().toStdString());
          if (const char* shot = std::getenv("TILORM_SHOT")) box->grab().save(shot);
          const int key = pending->front();
          pending->erase(pending->begin());
          QTest::keyClick(box, static_cast<Qt::Key>(key));
          break;
        }
      QTimer::singleShot(20, *poll);
    };
    QTimer::singleShot(0, *poll);
  }

  std::size_t FilesIn() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_.Path()),
                                                  std::filesystem::directory_iterator()));
  }

  std::vector<std::string> boxTexts;
};

TEST_F(HandOverTest, AFailingDocumentIsAskedAboutAndDecliningLeavesNoFile) {
  TFrmT1& f = NewFrame("feb.001");
  AddCoupons(f, {"Иванова", "Мать & Дитя"});
  InstallQtMessageBackend();
  const std::string out = Path("feb.xml");
  const std::size_t before = FilesIn();

  AnswerBoxes({Qt::Key_Escape});
  EXPECT_THROW(f.HandOverXml(out), EAbort);
  ASSERT_EQ(boxTexts.size(), 1u);
  EXPECT_EQ(
      boxTexts[0],
      "Документ не пройдёт проверку в фонде: талон № 2 (сертификат В 0000002), фамилия (PERSON LNAME): «Мать "
      "& Дитя» содержит знак «&», с которым документ не прочитает ни одна программа; замените его, "
      "например, словом «и».\n\nВсё равно выгрузить документ?");
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(FilesIn(), before);  // no temporary left behind
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // Enter takes the default answer: the clerk insists, the document is written.
  boxTexts.clear();
  AnswerBoxes({Qt::Key_Return});
  f.HandOverXml(out);
  EXPECT_EQ(boxTexts.size(), 1u);
  EXPECT_NE(ReadFileBytes(out).find(Utf8ToCp1251("LNAME=\"Мать & Дитя\"")), std::string::npos);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(HandOverTest, PaperAndDocumentAgreeWhileTheRegisterIsUnchanged) {
  InstallDocumentDigest();
  TFrmT1& f = NewFrame("mar.001");
  AddCoupons(f, {"Иванова", "Петрова"});
  // Printed two days ago: the print keeps its document beside the register.
  const std::string kept = PrintDocumentName(f.FileName());
  clock::SetFixed(today_ - 2 + 0.5);
  f.ExportXml(kept);
  clock::SetFixed(today_ + 0.5);
  const std::string printed = DigestToHex(FileDigest(kept));

  f.HandOverXml(Path("mar.xml"));
  EXPECT_TRUE(Texts().empty()) << messages_->LastText();
  EXPECT_EQ(ReadFileBytes(Path("mar.xml")), ReadFileBytes(kept));

  // A coupon added since: the clerk is told before the document is written.
  AddCoupons(f, {"Сидорова"});
  f.HandOverXml(Path("mar.xml"));
  const std::string fresh = DigestToHex(FileDigest(Path("mar.xml")));
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_EQ(Texts()[0],
            "Реестр или реквизиты изменились после печати: выгружаемый документ не совпадает с напечатанным. "
            "Контрольная сумма на бумажном реестре " +
                printed + " (напечатан 10.03.2007), у нового документа " + fresh +
                ". Напечатайте реестр заново.");
  EXPECT_NE(ReadFileBytes(Path("mar.xml")).find("DATE=\"2007.03.12\""), std::string::npos);
}

}  // namespace
}  // namespace tilorm::test
