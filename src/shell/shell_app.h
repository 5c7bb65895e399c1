// Start-up of the desktop program and its top-level failure handler.
#pragma once
#include <QApplication>
#include <memory>
#include <string>

#include "printing/udlgPrn.h"
#include "registers/uCustFrame.h"
#include "shell/ufmdict.h"

namespace tilorm {

class TDM;
class TfmMain;

// Qt's file and print dialogs take their months, sizes and dates from the
// environment's locale, not from the program: a program started under a
// locale that is not Russian asks for the Russian one before Qt starts.
// (The numbers of the C library go back to C in ApplyGlobalTextSettings.)
bool NeedsRussianLocale(const char* lcAll, const char* lcMessages, const char* lang);
void PreferRussianLocale();

// The application object: a failure that escapes an event handler ends that
// handler only; its message is shown and the program goes on.
class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Dates dd.mm.yyyy and decimal points in every input: the C library's
// numbers (which QApplication switched to the user's locale) are C; Qt's
// default locale is Russian, for the words of Qt's own dialogs.
void ApplyGlobalTextSettings();
// The C locale for a window of the program and the controls in it.
void KeepInputLocale(QWidget* window);
// Loads Qt's Russian translation so its own dialogs and buttons speak Russian.
// False when the translation is not installed.
bool InstallRussianTranslation();

// The long-lived objects of a run; the data module outlives the window.
struct TProgram {
  // What the frames are lent; emptied before the objects it points to go.
  std::shared_ptr<TFrameServices> frameServices = std::make_shared<TFrameServices>();
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TDlgParam> dlgParam;  // print parameters, kept between prints
  std::unique_ptr<TfmMain> main;
  std::unique_ptr<TfmDict> dict;
  TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;
  ~TProgram();
};

// Start-up up to the event loop: text settings, frame classes, the data
// module (with the clock check and the settings), the main window with the
// recent files, the print parameters dialog. False when the start was refused (the message has been shown
// and the program ends with exit code 0).
bool StartProgram(const std::string& settingsPath, TProgram& program);

// The whole run of the desktop program; the exit code.
int RunProgram(TApplication& app);

}  // namespace tilorm
