// Shared pieces of the frame tests: a shown coupon 1 frame over a new
// register in a scratch directory, and typing into its controls.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/dates.h"
#include "core/messages.h"
#include "core/text.h"
#include "registers/coupon_common.h"
#include "registers/ufrmt1.h"
#include "support/bytes.h"
#include "support/qt_env.h"
#include "support/scratch.h"
#include "widgets/dbctrls.h"
#include "widgets/dbgrid.h"
#include "widgets/pagecontrol.h"

namespace tilorm::test {

// A scratch directory, scripted messages, a fixed clock and one shown frame
// of the given class over a new register.
template <class Frame>
class FrameTestOf : public ::testing::Test {
 protected:
  explicit FrameTestOf(int today = EncodeDate(2007, 3, 12), QSize size = QSize(1100, 760))
      : today_(today), size_(size) {}
  void SetUp() override {
    messages_ = std::make_shared<ScriptedMessages>(false);
    SetMessageBackend(messages_);
    clock::SetFixed(today_ + 0.5);
    LastSeries() = "В";
    TCustFrame::ForgetPreviousCoupon();
  }
  void TearDown() override {
    frame_.reset();
    SetMessageBackend(nullptr);
    clock::Reset();
  }

  std::string Path(const std::string& name) const { return dir_.File(name); }

  Frame& NewFrame(const std::string& name) {
    frame_ = std::make_unique<Frame>();
    frame_->resize(size_);
    frame_->show();
    frame_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    frame_->CreateRegister(Path(name));
    return *frame_;
  }

  // Focuses a card control the way Tab would and types into it.
  void Type(QWidget* control, const QString& text) {
    control->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(control->hasFocus()) << control->objectName().toStdString();
    TypeText(control, text);
  }
  // Presses Enter in the focused control: the card moves to the next one.
  void Enter(QWidget* control) { QTest::keyClick(control, Qt::Key_Return); }
  std::vector<std::string> Texts() const { return messages_->Texts(); }

  int today_;
  QSize size_;
  TempDir dir_;
  std::shared_ptr<ScriptedMessages> messages_;
  std::unique_ptr<Frame> frame_;
};

class FrameTest : public FrameTestOf<TFrmT1> {
 protected:
  // A shown coupon 1 frame over a new register.
  TFrmT1& NewFrame(const std::string& name = "jan.001") { return FrameTestOf<TFrmT1>::NewFrame(name); }

  // Types a payable coupon 1 into the card of a new coupon (number `n`).
  void TypeCoupon(TFrmT1& f, const QString& number, const QString& lname = QStringLiteral("иванова")) {
    Type(f.e_NCERTIF, number);
    Type(f.e_DCERTIF, QStringLiteral("01032007"));
    Type(f.e_DREG, QStringLiteral("01122006"));
    Type(f.e_SNILS, QStringLiteral("11223344595"));
    Type(f.e_LNAME, lname);
    Type(f.e_FNAME, QStringLiteral("анна"));
    Type(f.e_MNAME, QStringLiteral("петровна"));
    Type(f.e_BDATE, QStringLiteral("15061980"));
    Type(f.e_ADDRESS, QStringLiteral("г. Тверь, ул. Советская, д. 1"));
    Type(f.e_SDOC, QStringLiteral("2801"));
    Type(f.e_NDOC, QStringLiteral("123456"));
    Type(f.e_DDOC, QStringLiteral("20062000"));
    Type(f.e_ODOC, QStringLiteral("ОВД Центрального района"));
    Type(f.e_QTW2, QStringLiteral("30"));
    Enter(f.e_QTW2);
  }
};

}  // namespace tilorm::test
