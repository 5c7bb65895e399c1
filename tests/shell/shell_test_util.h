// Shared pieces of the shell tests: a scratch directory and the scripted
// message back end installed for each test.
#pragma once
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/dates.h"
#include "core/messages.h"
#include "registers/kinds.h"
#include "registers/layouts.h"
#include "storage/dbfcreate.h"
#include "support/bytes.h"
#include "support/qt_env.h"
#include "support/scratch.h"

namespace tilorm::test {

// Each test gets an empty directory and a fresh scripted back end; the clock
// is fixed at an ordinary working day.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    messages_ = std::make_shared<ScriptedMessages>(false);
    SetMessageBackend(messages_);
    clock::SetFixed(EncodeDate(2007, 3, 12) + 0.5);
  }
  void TearDown() override {
    SetMessageBackend(nullptr);
    clock::Reset();
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  // Creates an (empty) file and returns its path.
  std::string Touch(const std::string& name) const {
    WriteFileBytes(Path(name), "");
    return Path(name);
  }

  // Creates an empty register of the kind its extension names.
  std::string MakeRegister(const std::string& name) const {
    const KindInfo* kind = FindKindOfFile(name);
    EXPECT_TRUE(kind) << name;
    if (kind) dbf::CreateTable(Path(name), DeclaredFields(kind->kind), kRegisterVersion, 0, "", "dbMain");
    return Path(name);
  }

  TempDir dir_;
  std::shared_ptr<ScriptedMessages> messages_;
};

}  // namespace tilorm::test
