// How many keys a clerk presses for one coupon 1 typed from paper in the
// main window, after a first coupon of the same issuer and town was saved.
// Every key goes to the widget that has the focus, as a keyboard would send
// it; a capital counts as one key (Shift with the letter).
#include <QApplication>
#include <QTest>

#include "frame_util.h"
#include "registers/coupon_table.h"
#include "shell/uDM.h"
#include "shell/uLstFrame.h"
#include "shell/uMain.h"

namespace tilorm::test {
namespace {

// Sends keys to the focused widget and counts them.
class Keyboard {
 public:
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* w = QApplication::focusWidget();
    ASSERT_TRUE(w) << "no widget has the focus";
    QTest::keyClick(w, key, mods);
    ++count_;
  }
  void Enter() { Key(Qt::Key_Return); }
  void Text(const QString& text) {
    for (QChar c : text) {
      QWidget* w = QApplication::focusWidget();
      ASSERT_TRUE(w) << "no widget has the focus";
      const auto code = static_cast<Qt::Key>(c.toUpper().unicode());
      const Qt::KeyboardModifiers mods = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
      QTest::sendKeyEvent(QTest::Press, w, code, QString(c), mods);
      QTest::sendKeyEvent(QTest::Release, w, code, QString(c), mods);
      ++count_;
    }
  }
  // A field typed and left with Enter.
  void Field(const QString& text) {
    Text(text);
    Enter();
  }
  int Count() const { return count_; }

 private:
  int count_ = 0;
};

class KeystrokeTest : public FrameTest {
 protected:
  KeystrokeTest() { today_ = EncodeDate(2026, 12, 9); }
  void SetUp() override {
    FrameTest::SetUp();
    RegisterStandardFrames();
    dm_ = std::make_unique<TDM>(Path("tilorm.ini"));
    main_ = std::make_unique<TfmMain>(*dm_);
    main_->resize(1280, 760);
    main_->show();
    main_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
    {
      TFrmT1 maker;
      maker.CreateRegister(Path("dec.001"));
      maker.CloseRegister();
    }
    main_->OpenRegisterFile(Path("dec.001"));
    frame_ = qobject_cast<TFrmT1*>(main_->CurrentFrame());
    ASSERT_TRUE(frame_);
  }
  void TearDown() override {
    main_.reset();
    dm_.reset();
    FrameTest::TearDown();
  }
  // A field of the coupon as the file holds it, read through a handle of
  // its own.
  std::string File(const char* field, int recNo) {
    TReadOnlyRegister reg(Path("dec.001"));
    int n = 0;
    for (reg.table.First(); !reg.table.Eof(); reg.table.Next())
      if (++n == recNo) return std::string(Trim(reg.table.FieldByName(field).AsString()));
    return "<no record " + std::to_string(recNo) + ">";
  }

  std::unique_ptr<TDM> dm_;
  std::unique_ptr<TfmMain> main_;
  TFrmT1* frame_ = nullptr;
};

TEST_F(KeystrokeTest, ACouponFromPaperTakesFewKeys) {
  // The first coupon of the day, typed in full.
  Keyboard first;
  first.Key(Qt::Key_Insert, Qt::ControlModifier);
  const bool startsOnNumber = frame_->e_NCERTIF->hasFocus();
  if (!startsOnNumber) first.Enter();
  first.Field("3000001");
  first.Field("10112026");
  first.Field("01052026");
  first.Field("11223344595");
  first.Field("Сидорова");
  first.Field("Анна");
  first.Field("Петровна");
  first.Field("03031988");
  first.Field("г. Энск, ул. Мира, д. 3");
  first.Enter();
  first.Field("4502");
  first.Field("654321");
  first.Field("02022008");
  first.Field("Отделом УФМС России по г. Энску");
  first.Enter();
  first.Field("6543210987654321");
  first.Enter();
  first.Enter();
  first.Enter();
  first.Field("11");
  first.Field("01092026");
  first.Text("32");
  first.Key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(Texts(), std::vector<std::string>{});
  ASSERT_FALSE(frame_->IsEditing());

  // The coupon the test is about.
  Keyboard k;
  k.Key(Qt::Key_Insert, Qt::ControlModifier);
  ASSERT_TRUE(frame_->e_NCERTIF->hasFocus()) << "a new coupon starts on the certificate number";
  // The number, the dates and the SNILS move on by themselves once full.
  k.Text("3000002");
  k.Text("15112026");
  k.Text("02062026");
  k.Text("11223344595");
  k.Field("Петрова");
  k.Field("Мария");
  k.Field("Ивановна");
  k.Text("12051990");
  // The town and the kind of street, word by word from the register's
  // address, then what differs.
  k.Key(Qt::Key_Right, Qt::ControlModifier);
  k.Key(Qt::Key_Right, Qt::ControlModifier);
  k.Key(Qt::Key_Right, Qt::ControlModifier);
  k.Field("Ленина, д. 7, кв. 12");
  k.Enter();
  // A passport's series and number move on once whole.
  k.Text("4501");
  k.Text("123456");
  k.Text("01062010");
  // The issuer as on the last coupon saved; Enter passes over the policy
  // series, blank on the last coupon too.
  k.Key(Qt::Key_F3, Qt::ShiftModifier);
  ASSERT_TRUE(frame_->e_NPOLICY->hasFocus());
  // A single policy's 16 digits move on, past the sick leave left blank.
  k.Text("1234567890123456");
  ASSERT_TRUE(frame_->e_NCARD->hasFocus());
  k.Field("15");
  k.Text("05092026");
  k.Text("30");
  k.Key(Qt::Key_S, Qt::ControlModifier);

  EXPECT_EQ(Texts(), std::vector<std::string>{});
  ASSERT_FALSE(frame_->IsEditing());
  ASSERT_EQ(frame_->dbMain.RecordCount(), 2);
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"SCERTIF", "В"},
      {"NCERTIF", "3000002"},
      {"DCERTIF", "15.11.2026"},
      {"DREG", "02.06.2026"},
      {"SNILS", "112-233-445 95"},
      {"LNAME", "Петрова"},
      {"FNAME", "Мария"},
      {"MNAME", "Ивановна"},
      {"BDATE", "12.05.1990"},
      {"ADDRESS", "г. Энск, ул. Ленина, д. 7, кв. 12"},
      {"SDOC", "4501"},
      {"NDOC", "123456"},
      {"DDOC", "01.06.2010"},
      {"ODOC", "Отделом УФМС России по г. Энску"},
      {"TDOC", "14"},
      {"SPOLICY", ""},
      {"NPOLICY", "1234567890123456"},
      {"NCARD", "15"},
      {"DCARD", "05.09.2026"},
      {"QTW2", "30"},
      {"SLEAF", ""},
      {"NLEAF", ""},
      {"DLEAF", ""},
  };
  for (const auto& [field, value] : expected) EXPECT_EQ(File(field, 2), value) << field;
  std::printf("keys for the coupon: %d (the first one: %d)\n", k.Count(), first.Count());
  // 196 keys when every character was typed and every field left by Enter;
  // the coupon's own characters alone are 171.
  EXPECT_LE(k.Count(), 140);
}

}  // namespace
}  // namespace tilorm::test
