// The program's pictures, drawn at run time so that they scale cleanly and
// need no image files: command icons, the window icon, the About picture.
#pragma once
#include <QIcon>
#include <QPixmap>

namespace tilorm {

enum class ShellIcon {
  New,
  Open,
  Close,
  Refresh,
  Insert,
  Post,
  Delete,
  Restore,
  Cancel,
  Card,
  Print,
  Export,
  Requisites,
  Pack,
  About,
  Help,
  History,
  Check,
  Xml,
  App
};

QIcon MakeIcon(ShellIcon which);
// One picture of an icon, `size` pixels square (the package's menu icon too).
QPixmap RenderIcon(ShellIcon which, int size);
// The About window's picture, `size` pixels square.
QPixmap AboutPicture(int size);

}  // namespace tilorm
