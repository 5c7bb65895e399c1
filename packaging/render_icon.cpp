// Writes the program's window icon as PNG files for the desktop menu, so the
// menu shows the same picture as the running window:
//   tilorm-icon DIR SIZE...  ->  DIR/SIZExSIZE/apps/tilorm.png
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "shell/shell_icons.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Использование: tilorm-icon КАТАЛОГ РАЗМЕР...\n");
    return 2;
  }
  // No display is needed to paint into a pixmap.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 8 || size > 1024) {
      std::fprintf(stderr, "Неверный размер значка: %s\n", argv[i]);
      return 2;
    }
    const QString dir = QString("%1/%2x%2/apps").arg(root).arg(size);
    const QString file = dir + "/tilorm.png";
    if (!QDir().mkpath(dir) || !tilorm::RenderIcon(tilorm::ShellIcon::App, size).save(file, "PNG")) {
      std::fprintf(stderr, "Не удалось записать %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
