// tilorm: the desktop program. It reads nothing from its command line.
#include "shell/shell_app.h"

int main(int argc, char** argv) {
  tilorm::PreferRussianLocale();
  tilorm::TApplication app(argc, argv);
  return tilorm::RunProgram(app);
}
