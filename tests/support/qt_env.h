// The Qt side of the test programs: one application object for the whole
// program, made by the program's own factory, with Qt's warnings failing the
// test that caused them; and typing into a widget as key presses.
#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

class QApplication;
class QWidget;

namespace tilorm::test {

class ExpectedQtWarning;
bool IsExpectedWarning(const QString& text);

// Makes the application object (argc and argv outlive it).
using AppFactory = std::function<QApplication*(int& argc, char** argv)>;

// Registers the program's test environment: the application object is made
// before the first test and deleted after the last; from then on every Qt
// warning fails the test in which it is raised. A model tester, a bad
// connection or a widget misuse reports through them, and a warning nobody
// reads is a fault nobody sees. Only the offscreen platform's own notes are
// let through. Returns true, for use in a namespace-scope initializer.
bool AddQtTestEnvironment(const char* programName, AppFactory makeApp);

// The notes of the offscreen platform that are not faults of the program.
bool IsPlatformNoise(const QString& text);
// Makes Qt's warnings fail the running test.
void InstallQtWarningCheck();

// While alive, a warning starting with `prefix` is what the test provokes
// on purpose (a file that cannot be written), not a fault.
class ExpectedQtWarning {
 public:
  explicit ExpectedQtWarning(const QString& prefix);
  ~ExpectedQtWarning();
  ExpectedQtWarning(const ExpectedQtWarning&) = delete;
  ExpectedQtWarning& operator=(const ExpectedQtWarning&) = delete;
  // How many such warnings came.
  int Count() const { return count_; }

 private:
  friend bool IsExpectedWarning(const QString& text);
  QString prefix_;
  int count_ = 0;
};

// Types text as key presses into a widget (QTest's keyClicks takes Latin-1
// only).
void TypeText(QWidget* w, const QString& text);

}  // namespace tilorm::test
