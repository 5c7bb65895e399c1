#include "shell/shell_app.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>

#include "core/messages.h"
#include "printing/udlgPrn.h"
#include "registers/uCustFrame.h"
#include "shell/shell_checklist.h"
#include "shell/shell_print.h"
#include "shell/uDM.h"
#include "shell/uLstFrame.h"
#include "shell/uMain.h"
#include "widgets/msgbox_qt.h"

namespace tilorm {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowException(std::current_exception());
    return false;
  }
}

void ApplyGlobalTextSettings() {
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
}

bool InstallRussianTranslation() {
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  auto* tr = new QTranslator(app);
  if (!tr->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete tr;
    return false;
  }
  QCoreApplication::installTranslator(tr);
  return true;
}

bool StartProgram(const std::string& settingsPath, TProgram& program) {
  ApplyGlobalTextSettings();
  RegisterStandardFrames();
  program.dm = TDM::Create(settingsPath);
  if (!program.dm) return false;
  // Export and printing read the requisites through the frames.
  TCustFrame::SetSettingsStore(program.dm.get());
  program.main = std::make_unique<TfmMain>(*program.dm);
  program.dlgParam = std::make_unique<TDlgParam>();
  InstallFramePrinting(*program.dlgParam, *program.dm);
  InstallHandoverCheck();
  program.dict = InstallCertificateReference(*program.main);
  return true;
}

int RunProgram(TApplication& app) {
  InstallRussianTranslation();
  InstallQtMessageBackend();
  TProgram program;
  bool started = false;
  if (!RunGuarded([&] { started = StartProgram(DefaultSettingsPath(), program); }) || !started) return 0;
  program.main->show();
  int rc = app.exec();
  program.dlgParam.reset();
  program.main.reset();
  return rc;
}

}  // namespace tilorm
