// The About window: picture, version and internal name of the build, the
// product text and a link to the program's web page. Created for each
// showing and destroyed when closed.
#pragma once
#include <QDialog>

class QLabel;

namespace tilorm {

inline constexpr const char* kWebPage = "https://tilorm.example.ru/";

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
  QLabel* lblLink = nullptr;
};

}  // namespace tilorm
