// The About window: picture, version and internal name of the build and the
// product text. The program has no web page, so none is shown. Created for
// each showing and destroyed when closed.
#pragma once
#include <QDialog>

class QLabel;

namespace tilorm {

class TfmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TfmAbout(QWidget* parent = nullptr);

  // Shows the window modally; it is destroyed when closed.
  static void Execute(QWidget* parent);

  // "%d.%d.%d.%d" of the build.
  static QString VersionText();

  QLabel* lblVersion = nullptr;
  QLabel* lblInternalName = nullptr;
};

}  // namespace tilorm
