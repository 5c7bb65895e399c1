// TDlgCfg: the requisites dialog. Two pages, the institution's and the
// fund's; every field edits the settings key named by its control (e_INN
// edits INN, c_Type edits TYPE). Opening reloads the settings file;
// "Сохранить" stores every field the clerk changed and writes the file.
#pragma once
#include <QDialog>
#include <QPlainTextEdit>
#include <string>
#include <vector>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tilorm {

class TDM;

// A multi-line edit with a character limit. Its text keeps line breaks as
// CRLF, each counting two characters, as the settings store holds them.
class TMemoEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TMemoEdit(int maxLength, QWidget* parent = nullptr);
  int maxLength() const { return maxLength_; }
  std::string Text() const;
  void SetText(const std::string& crlfText);
  QSize sizeHint() const override;

 private:
  void Enforce();
  int maxLength_;
  bool busy_ = false;
};

inline constexpr const char* kOwnershipTypes[] = {"Государственное", "Муниципальное", "Негосударственное"};
// The ownership shown for a stored value: "Гос" (capital Г) gives the first,
// else "Мун" the second, anything else the third.
int OwnershipIndex(const std::string& stored);

class TDlgCfg : public QDialog {
  Q_OBJECT

 public:
  // Reloads the store from the settings file and fills the fields.
  explicit TDlgCfg(TDM& dm, QWidget* parent = nullptr);

  // Opens the dialog modally; true when it was saved.
  static bool Execute(TDM& dm, QWidget* parent);

  // The settings key a field control edits.
  static std::string KeyOf(const QWidget* control);
  // Every field control (edits, memos, the ownership list) in tab order.
  const std::vector<QWidget*>& Fields() const { return fields_; }
  QWidget* Field(const std::string& key) const;

  QTabWidget* pgCfg = nullptr;
  QComboBox* c_Type = nullptr;
  QLineEdit* e_DDOC = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnClose = nullptr;

 private:
  void BuildPages();
  void BuildButtons();
  void Fill();
  void Save();
  static std::string FieldText(const QWidget* field);
  QLineEdit* AddLine(QFormLayout* form, const char* label, const char* key, int maxLength);
  TMemoEdit* AddMemo(QFormLayout* form, const char* label, const char* key, int maxLength);

  TDM& dm_;
  std::vector<QWidget*> fields_;
  std::vector<std::string> filled_;  // each field's text as filled from the store
};

}  // namespace tilorm
