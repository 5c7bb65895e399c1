// Every card in the main window on the screens clerks have: at 1024 x 728
// (a 1024 x 768 screen with a panel) nothing is cut at the right and the
// child lists show three rows; at 1280 x 760 a coupon 1 card needs no
// scrolling at all.
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>

#include "frame_util.h"
#include "registers/kinds.h"
#include "registers/layouts.h"
#include "registers/ufrmt2.h"
#include "registers/ufrmt3.h"
#include "shell/uDM.h"
#include "shell/uLstFrame.h"
#include "shell/uMain.h"
#include "storage/dbfcreate.h"

namespace tilorm::test {
namespace {

// Each test gets a main window built on a data module read from tilorm.ini in the test folder; the
// standard frames are registered before that module is made.
class CardFit : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    RegisterStandardFrames();
    dm_ = std::make_unique<TDM>(Path("tilorm.ini"));
  }
  void TearDown() override {
    // The window was built from *dm_, so it is released before the data module.
    main_.reset();
    dm_.reset();
    FrameTest::TearDown();
  }
  // The card of a new coupon in a main window of the given size.
  TCustFrame& Card(const std::string& file, QSize size) {
    // Each call replaces main_ and destroys the window of the call before, so a returned card is
    // used before the next call.
    main_ = std::make_unique<TfmMain>(*dm_);
    main_->show();
    // The size is set after show; the check further down proves it still holds once the register
    // and the new coupon are open.
    main_->resize(size);
    main_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(main_.get()));
    const KindInfo* kind = FindKindOfFile(file);
    EXPECT_TRUE(kind) << file;
    // An empty register file is made with the fields declared for the kind found from the file
    // name; an unknown name fails the expectation and the open goes ahead with no file made.
    if (kind) dbf::CreateTable(Path(file), DeclaredFields(kind->kind), kRegisterVersion, 0, "", "dbMain");
    main_->OpenRegisterFile(Path(file));
    TCustFrame* f = main_->CurrentFrame();
    EXPECT_TRUE(f);
    // Ctrl+Insert on the main window starts the new coupon; the short wait lets the card lay
    // itself out before it is measured.
    QTest::keyClick(main_.get(), Qt::Key_Insert, Qt::ControlModifier);
    QTest::qWait(30);
    EXPECT_EQ(main_->size(), size) << "the window keeps the screen's size";
    // A shot is saved only when TILORM_SHOTS names a folder; dots in the file name become
    // underscores, so fit.001 at 1024 x 728 is saved as fit_1024x728_fit_001.png.
    if (const char* dir = getenv("TILORM_SHOTS"))
      main_->grab().save(QStringLiteral("%1/fit_%2x%3_%4.png")
                             .arg(QString::fromUtf8(dir))
                             .arg(size.width())
                             .arg(size.height())
                             .arg(QString::fromStdString(file).replace('.', '_')));
    return *f;
  }
  std::unique_ptr<TDM> dm_;
  std::unique_ptr<TfmMain> main_;
};

TEST_F(CardFit, EveryCardFitsTheWidthOfASmallScreen) {
  for (const char* file : {"fit.001", "fit.002", "fit.031", "fit.032"}) {
    TCustFrame& f = Card(file, QSize(1024, 728));
    auto* scroll = f.findChild<QScrollArea*>("sbCard");
    ASSERT_TRUE(scroll);
    // A horizontal scroll bar whose maximum is 0 means the card's content is no wider than the
    // view.
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0)
        << file << ": the card is cut at the right (" << scroll->widget()->minimumSizeHint().width() << " in "
        << scroll->viewport()->width() << ")";
    if (auto* grid = f.findChild<TDBGrid*>("grdChild")) {
      // Whole rows only: a viewport 70 px high with 22 px rows gives 70 / 22 = 3.
      const int rows = grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize();
      EXPECT_GE(rows, 3) << file;
      int columns = 0;
      for (int c = 0; c < grid->model()->columnCount(); ++c) columns += grid->columnWidth(c);
      EXPECT_LE(columns, grid->viewport()->width()) << file << ": a column of the list is cut";
    }
  }
}

TEST_F(CardFit, Coupon1CardNeedsNoScrollingAt1280) {
  if (getenv("TILORM_SHOTS"))
    for (const char* file : {"look.002", "look.031", "look.032"}) Card(file, QSize(1280, 760));
  TCustFrame& f = Card("big.001", QSize(1280, 760));
  auto* scroll = f.findChild<QScrollArea*>("sbCard");
  ASSERT_TRUE(scroll);
  // Both maximums at 0: the card fits in width and in height.
  EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace tilorm::test
