// Shared pieces of the frame tests: a scratch directory, a shown coupon 1
// frame over a new register, typing into its controls, the file's bytes.
#pragma once
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/clock.h"
#include "core/dates.h"
#include "core/messages.h"
#include "core/text.h"
#include "registers/coupon_common.h"
#include "registers/ufrmt1.h"
#include "widgets/dbctrls.h"
#include "widgets/dbgrid.h"
#include "widgets/pagecontrol.h"

namespace tilorm::test {

inline std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Types text as key presses into the focused widget (QTest's keyClicks
// takes Latin-1 only).
inline void TypeText(QWidget* w, const QString& text) {
  for (QChar c : text) {
    auto code = static_cast<Qt::Key>(c.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, w, code, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, w, code, QString(c), Qt::NoModifier);
  }
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tilorm_frames_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    messages_ = std::make_shared<ScriptedMessages>(false);
    SetMessageBackend(messages_);
    clock::SetFixed(EncodeDate(2007, 3, 12) + 0.5);
    LastSeries() = "В";
  }
  void TearDown() override {
    frame_.reset();
    SetMessageBackend(nullptr);
    clock::Reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // A shown coupon 1 frame over a new register.
  TFrmT1& NewFrame(const std::string& name = "jan.001") {
    frame_ = std::make_unique<TFrmT1>();
    frame_->resize(1100, 760);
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

  std::vector<std::string> Texts() const { return messages_->Texts(); }

  std::filesystem::path dir_;
  std::shared_ptr<ScriptedMessages> messages_;
  std::unique_ptr<TFrmT1> frame_;
};

}  // namespace tilorm::test
