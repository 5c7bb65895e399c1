// TDlgParam "Реквизиты для печати": the period of the services and, when an
// invoice is printed too, its number, date and deduction. Created once at
// start-up and kept hidden between prints, so the entries carry over.
#pragma once
#include <QDialog>

#include "printing/report_vars.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tilorm {

class TDlgParam : public QDialog {
  Q_OBJECT

 public:
  // The proposals (previous month, the year) come from the clock now.
  explicit TDlgParam(QWidget* parent = nullptr);

  // Shows the dialog modally; true when accepted.
  bool Execute();
  // The entries as they stand.
  TPrintParams Params() const;
  // The deducted sum taken over at the last accept, in kopecks.
  long long SumKopecks() const { return sum_; }

  QComboBox* cbYear = nullptr;
  QComboBox* cbMonth = nullptr;
  QCheckBox* chkAcct = nullptr;
  QGroupBox* grAcct = nullptr;
  QLineEdit* eNDOC = nullptr;
  QLineEdit* eDDOC = nullptr;
  QPlainTextEdit* edPRIM = nullptr;
  QLineEdit* edSUM = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  static constexpr int kMaxReason = 200;
  static constexpr double kMaxSum = 1000000;

 private:
  QGroupBox* BuildPeriod();
  QGroupBox* BuildInvoice();
  QHBoxLayout* BuildButtons();
  void OKBtnClick();
  void chkAcctClick(bool checked);
  void CenterOnScreen();

  long long sum_ = 0;
};

}  // namespace tilorm
