#include "shell/shell_app.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>
#include <cstdlib>
#include <string_view>

#include "core/messages.h"
#include "printing/udlgPrn.h"
#include "registers/uCustFrame.h"
#include "shell/shell_access.h"
#include "shell/shell_checklist.h"
#include "shell/shell_print.h"
#include "shell/uDM.h"
#include "shell/uLstFrame.h"
#include "shell/uMain.h"
#include "widgets/msgbox_qt.h"

namespace tilorm {

bool NeedsRussianLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  // The first one set decides, as the C library has it.
  const char* in = lcAll && *lcAll ? lcAll : lcMessages && *lcMessages ? lcMessages : lang;
  return !(in && std::string_view(in).starts_with("ru"));
}

void PreferRussianLocale() {
  if (NeedsRussianLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")))
    ::setenv("LC_ALL", "ru_RU.UTF-8", 1);
}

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
  // Qt's own windows (file and print dialogs) write months, sizes and dates
  // in Russian; the program's windows keep the C locale (KeepInputLocale).
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void KeepInputLocale(QWidget* window) {
  // Children that are not windows of their own follow it.
  if (window) window->setLocale(QLocale::c());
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

TProgram::TProgram() = default;

TProgram::~TProgram() { *frameServices = TFrameServices{}; }

bool StartProgram(const std::string& settingsPath, TProgram& program) {
  ApplyGlobalTextSettings();
  RegisterStandardFrames();
  program.dm = TDM::Create(settingsPath);
  if (!program.dm) return false;
  // Everything the frames are lent is wired here. Export and printing read
  // the requisites through the frames.
  TFrameServices& services = *program.frameServices;
  services.settings = program.dm.get();
  program.main = std::make_unique<TfmMain>(*program.dm);
  program.main->SetFrameServices(program.frameServices);
  program.dlgParam = std::make_unique<TDlgParam>();
  InstallFramePrinting(*program.dlgParam, *program.dm, services);
  InstallHandoverCheck(services);
  program.dict = InstallCertificateReference(*program.main, services);
  for (QWidget* w : {static_cast<QWidget*>(program.main.get()), static_cast<QWidget*>(program.dlgParam.get()),
                     static_cast<QWidget*>(program.dict.get())})
    KeepInputLocale(w);
  NameControls(program.dlgParam.get());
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
  *program.frameServices = TFrameServices{};  // nothing a frame is lent outlives what it points to
  program.dlgParam.reset();
  program.main.reset();
  return rc;
}

}  // namespace tilorm
