/*
 * Routes every Qt message through one handler, which prints debug and info messages,
 * offscreen-platform notes and warnings claimed by a live ExpectedQtWarning to stderr, and turns
 * every other message into a gtest failure of the running test. ExpectedQtWarning objects add
 * themselves to a shared list when constructed and remove themselves when destroyed.
 * IsExpectedWarning counts each hit on the first entry whose prefix matches. The global
 * environment installs the handler before it calls the program's factory, so warnings raised while
 * the application object is built are checked too.
 */
#include "support/qt_env.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <vector>

namespace tilorm::test {
namespace {

// A function-local static, so the list is built on first use, whatever order the users are
// initialized in.
std::vector<ExpectedQtWarning*>& Expected() {
  static std::vector<ExpectedQtWarning*> all;
  return all;
}

}  // namespace

bool IsExpectedWarning(const QString& text) {
  // Only the first matching entry counts the warning: if two live objects share a prefix, the one
  // registered earlier gets every hit.
  for (ExpectedQtWarning* e : Expected())
    if (text.startsWith(e->prefix_)) {
      ++e->count_;
      return true;
    }
  return false;
}

namespace {

void FailOnQtWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // Messages let through still go to stderr so they stay visible in the test log; the test keeps
  // running after a failure is added.
  if (type == QtDebugMsg || type == QtInfoMsg || IsPlatformNoise(text) || IsExpectedWarning(text)) {
    std::fprintf(stderr, "%s\n", utf8.constData());
    return;
  }
  ADD_FAILURE() << "Qt warning: " << utf8.constData();
}

class QtEnvironment : public ::testing::Environment {
 public:
  QtEnvironment(const char* name, AppFactory makeApp) : name_(name), makeApp_(std::move(makeApp)) {}
  void SetUp() override {
    // argv_[0] points into name_, which lives as long as the environment, so argc_ and argv_
    // outlive the application as the factory requires; argv_[1] stays null as the terminator.
    argv_[0] = name_.data();
    InstallQtWarningCheck();
    app_ = makeApp_(argc_, argv_);
  }
  void TearDown() override {
    // The application is deleted only here, after the last test, so one object serves every test
    // of the program.
    delete app_;
    app_ = nullptr;
  }

 private:
  QByteArray name_;
  AppFactory makeApp_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  QApplication* app_ = nullptr;
};

}  // namespace

bool IsPlatformNoise(const QString& text) {
  return text.startsWith(QLatin1String("This plugin does not support")) ||
         text.startsWith(QLatin1String("QStandardPaths:"));
}

void InstallQtWarningCheck() { qInstallMessageHandler(FailOnQtWarnings); }

ExpectedQtWarning::ExpectedQtWarning(const QString& prefix) : prefix_(prefix) { Expected().push_back(this); }

ExpectedQtWarning::~ExpectedQtWarning() { std::erase(Expected(), this); }

bool AddQtTestEnvironment(const char* programName, AppFactory makeApp) {
  ::testing::AddGlobalTestEnvironment(new QtEnvironment(programName, std::move(makeApp)));
  return true;
}

void TypeText(QWidget* w, const QString& text) {
  for (QChar c : text) {
    // The key code is the upper-case code point, as letter keys are named by their capitals, while
    // the event text keeps the character as given, so Cyrillic reaches the widget.
    auto code = static_cast<Qt::Key>(c.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, w, code, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, w, code, QString(c), Qt::NoModifier);
  }
}

}  // namespace tilorm::test
