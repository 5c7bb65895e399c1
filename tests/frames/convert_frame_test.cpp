// Registers of an earlier format version opened in the kind frames: the
// counter in the status bar while the window repaints, the title after.
#include <QLabel>

#include "frame_util.h"
#include "registers/ufrmt2.h"
#include "registers/ufrmt3.h"
#include "support/bytes.h"
#include "support/old_register.h"
#include "support/scratch.h"

namespace tilorm::test {
namespace {

// The texts the panel had whenever it was painted.
class PaintedTexts : public QObject {
 public:
  // Filled in paint order, so the first entry is the first text seen on screen.
  std::vector<std::string> texts;
  bool eventFilter(QObject* o, QEvent* e) override {
    // Returning false lets the label paint as usual; the filter only records.
    if (e->type() == QEvent::Paint) texts.push_back(static_cast<QLabel*>(o)->text().toStdString());
    return false;
  }
};

// Builds n old-format coupon rows that differ only in the number, 1000000 + i, so each is
// distinct.
std::vector<old_register::Row> Coupons(int n) {
  std::vector<old_register::Row> rows;
  for (int i = 0; i < n; ++i)
    rows.push_back(
        {{"В", std::to_string(1000000 + i), "20070115", "Иванова", "Анна", "0", "", "", "1", "", ""}});
  return rows;
}

class ConvertFrameTest : public FrameTest {};

TEST_F(ConvertFrameTest, EveryKindFrameConvertsWithTheCounterShown) {
  // Each kind frame with its register file and the title it shows once the register is open.
  struct {
    const char* file;
    std::function<std::unique_ptr<TCustFrame>()> make;
    const char* title;
  } cases[] = {
      {"jan.001", [] { return std::make_unique<TFrmT1>(); }, "Реестр талонов №1"},
      {"jan.002", [] { return std::make_unique<TFrmT2>(); }, "Реестр талонов №2"},
      {"jan.032", [] { return std::make_unique<TFrmT3>(); }, "Реестр талонов №3-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = Path(c.file);
    // The same old-format file serves every kind and is written fresh for each case.
    const std::string original = old_register::Build(3, old_register::Coupon2Columns(), Coupons(3));
    tilorm::test::WriteFileBytes(path, original);
    auto f = c.make();
    // A kind frame still without its columns has nothing to convert into.
    if (!f->Table().FindField("SCERTIF")) continue;
    // The frame is shown and exposed first, so the status bar really paints while the conversion
    // runs.
    f->resize(1000, 700);
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    PaintedTexts painted;
    f->SBPanel1->installEventFilter(&painted);

    f->OpenRegister(path);
    QApplication::processEvents();

    EXPECT_EQ(f->Table().RecordCount(), 3);
    // After conversion the cursor is on the first of the three records, shown as 1:3 on the
    // position panel.
    EXPECT_EQ(f->Table().RecNo(), 1);
    EXPECT_EQ(f->SBPanel1->text().toStdString(), c.title);
    EXPECT_EQ(f->SBPanel0->text().toStdString(), "1:3");
    // The old file is kept beside the new one under an _old suffix, byte for byte.
    EXPECT_EQ(tilorm::test::ReadFileBytes(path + "_old"), original);
    ASSERT_FALSE(painted.texts.empty());
    // The counter appears while converting, from record 1 up to 3 of 3, before the title replaces
    // it.
    EXPECT_EQ(painted.texts.front(), "Обработано записей 1 из 3");
    EXPECT_NE(std::find(painted.texts.begin(), painted.texts.end(), "Обработано записей 3 из 3"),
              painted.texts.end());
    EXPECT_TRUE(Texts().empty());
    f->SBPanel1->removeEventFilter(&painted);
    f->CloseRegister();
  }
}

TEST_F(ConvertFrameTest, FailedConversionClearsTheCounterAndKeepsTheRegister) {
  const std::string path = Path("jan.001");
  auto cols = old_register::Coupon2Columns();
  // Column 1 becomes 7-character text; the third row's value N 12 cannot convert to a number.
  cols[1] = {"NCERTIF", 'C', 7};  // a number kept as text, one of them not a number
  std::vector<old_register::Row> rows = Coupons(4);
  rows[2].values[1] = "N 12";
  const std::string original = old_register::Build(3, cols, rows);
  tilorm::test::WriteFileBytes(path, original);
  TFrmT1 f;
  f.show();
  // The conversion throws, leaving the register closed and the counter text cleared.
  EXPECT_THROW(f.OpenRegister(path), Exception);
  QApplication::processEvents();
  EXPECT_FALSE(f.IsTableOpen());
  EXPECT_EQ(f.SBPanel1->text().toStdString(), "");
  // Both the register and its _old copy hold the original bytes after the failure.
  EXPECT_EQ(tilorm::test::ReadFileBytes(path), original);
  EXPECT_EQ(tilorm::test::ReadFileBytes(path + "_old"), original);
}

}  // namespace
}  // namespace tilorm::test
