// The grid's find dialog: a text looked for in the grid's current column,
// from the row after the current one on.
#pragma once
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tilorm {

class TDBGrid;

class TGridFindDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TGridFindDialog(TDBGrid* grid);
  void FocusText();
  // Runs one search; says so in an information box when nothing is found.
  bool FindNext();

  QLineEdit* e_Text;
  QCheckBox* cbCase;
  QPushButton* btnFind;
  QPushButton* btnClose;

 private:
  TDBGrid* grid_;
};

}  // namespace tilorm
