// Shared pieces of the shell tests: a scratch directory, file helpers and the
// scripted message back end installed for each test.
#pragma once
#include "core/clock.h"
#include "core/dates.h"
#include "core/messages.h"
#include "registers/kinds.h"
#include "registers/layouts.h"
#include "storage/dbfcreate.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace tilorm::test {

inline std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// Types any text into a widget as key presses (QTest's own keyClicks takes
// Latin-1 only).
inline void TypeText(QWidget* w, const QString& text) {
  for (QChar c : text) {
    auto code = static_cast<Qt::Key>(c.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, w, code, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, w, code, QString(c), Qt::NoModifier);
  }
}

// Each test gets an empty directory and a fresh scripted back end; the clock
// is fixed at an ordinary working day.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tilorm_shell_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    messages_ = std::make_shared<ScriptedMessages>(false);
    SetMessageBackend(messages_);
    clock::SetFixed(EncodeDate(2007, 3, 12) + 0.5);
  }
  void TearDown() override {
    SetMessageBackend(nullptr);
    clock::Reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Creates an (empty) file and returns its path.
  std::string Touch(const std::string& name) const {
    WriteBytes(Path(name), "");
    return Path(name);
  }

  // Creates an empty register of the kind its extension names.
  std::string MakeRegister(const std::string& name) const {
    const KindInfo* kind = FindKindOfFile(name);
    EXPECT_TRUE(kind) << name;
    if (kind) dbf::CreateTable(Path(name), DeclaredFields(kind->kind), kRegisterVersion, 0, "", "dbMain");
    return Path(name);
  }

  std::filesystem::path dir_;
  std::shared_ptr<ScriptedMessages> messages_;
};

}  // namespace tilorm::test
