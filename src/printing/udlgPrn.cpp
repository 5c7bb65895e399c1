/*
 * Builds the print parameters dialog: a period group (year, month and the invoice check box), an
 * invoice group shown only while the box is checked, and the Print and Cancel buttons. The
 * constructor builds the widgets first because it then fills the lists and the date with today's
 * proposals. Execute centres the dialog and runs it modally, and OKBtnClick checks the deduction
 * sum and the date before it accepts. Params reads the entries back into TPrintParams; the
 * deduction comes from sum_, which only OKBtnClick sets, so Params reflects the typed sum only
 * after an accepted Execute.
 */
#include "printing/udlgPrn.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/dates.h"
#include "core/messages.h"
#include "core/numtext.h"
#include "core/text.h"

namespace tilorm {

TDlgParam::TDlgParam(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName("DlgParam");
  setWindowTitle(QStringLiteral("Реквизиты для печати"));

  auto* top = new QVBoxLayout(this);
  top->setSpacing(0);
  top->setContentsMargins(8, 8, 8, 8);
  // With a fixed-size constraint the dialog always takes its layout's size, which lets hiding the
  // invoice group shrink it.
  top->setSizeConstraint(QLayout::SetFixedSize);

  top->addWidget(BuildPeriod());
  top->addWidget(BuildInvoice());
  top->addLayout(BuildButtons());

  // The proposals, once per run.
  const int today = clock::Date();
  const TProposedPeriod proposal = ProposedPeriod(today);
  // The invoice date is proposed as today.
  eDDOC->setText(QString::fromStdString(FormatDMY(today)));
  for (int i = 0; i < 12; ++i) cbMonth->addItem(QString::fromUtf8(MonthNames()[i]));
  cbMonth->setCurrentIndex(proposal.monthIndex);
  // The list runs from 2006, so a year's index is the year minus 2006, the rule
  // TPrintParams::Year() reverses; 2010 is index 4.
  for (int year = 2006; year <= proposal.lastYear; ++year) cbYear->addItem(QString::number(year));
  cbYear->setCurrentIndex(proposal.year - 2006);

  // The group starts hidden to match the unchecked box.
  grAcct->hide();
  connect(chkAcct, &QCheckBox::toggled, this, &TDlgParam::chkAcctClick);
  connect(OKBtn, &QPushButton::clicked, this, &TDlgParam::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Text beyond kMaxReason characters is cut off and the cursor is put at the end; setPlainText
  // fires textChanged again, but the text is then within the limit, so the handler does not
  // repeat.
  connect(edPRIM, &QPlainTextEdit::textChanged, this, [this] {
    const QString t = edPRIM->toPlainText();
    if (t.size() > kMaxReason) {
      edPRIM->setPlainText(t.left(kMaxReason));
      edPRIM->moveCursor(QTextCursor::End);
    }
  });
  adjustSize();
}

// The month and year of the services, and whether an invoice is printed.
QGroupBox* TDlgParam::BuildPeriod() {
  auto* period = new QGroupBox(QStringLiteral("Период оказания услуг"), this);
  auto* pl = new QGridLayout(period);
  cbYear = new QComboBox(period);
  cbYear->setObjectName("cbYear");
  cbMonth = new QComboBox(period);
  cbMonth->setObjectName("cbMonth");
  cbMonth->setMinimumContentsLength(9);
  auto* ly = new QLabel(QStringLiteral("год:"), period);
  ly->setBuddy(cbYear);
  auto* lm = new QLabel(QStringLiteral("месяц:"), period);
  lm->setBuddy(cbMonth);
  pl->addWidget(ly, 0, 0);
  pl->addWidget(cbYear, 0, 1);
  pl->addWidget(lm, 0, 2);
  pl->addWidget(cbMonth, 0, 3);
  chkAcct = new QCheckBox(QStringLiteral("Печатать счет"), period);
  chkAcct->setObjectName("chkAcct");
  pl->addWidget(chkAcct, 1, 0, 1, 4);
  return period;
}

// The invoice's number, date and deduction, shown while one is printed.
QGroupBox* TDlgParam::BuildInvoice() {
  grAcct = new QGroupBox(QStringLiteral("Реквизиты счета"), this);
  grAcct->setObjectName("grAcct");
  auto* gl = new QGridLayout(grAcct);
  eNDOC = new QLineEdit(QStringLiteral("1"), grAcct);
  eNDOC->setObjectName("eNDOC");
  eDDOC = new QLineEdit(grAcct);
  eDDOC->setObjectName("eDDOC");
  // Each 9 takes a digit and the blank shows as a space, so a date left unfinished reaches
  // ParseDMY with spaces in it.
  eDDOC->setInputMask(QStringLiteral("99.99.9999; "));
  eDDOC->setMaxLength(10);
  auto* ln = new QLabel(QStringLiteral("№"), grAcct);
  ln->setBuddy(eNDOC);
  auto* ld = new QLabel(QStringLiteral("от"), grAcct);
  ld->setBuddy(eDDOC);
  gl->addWidget(ln, 0, 0);
  gl->addWidget(eNDOC, 0, 1);
  gl->addWidget(ld, 0, 2);
  gl->addWidget(eDDOC, 0, 3);
  // The reason starts with a stock opening phrase that the clerk completes.
  edPRIM = new QPlainTextEdit(QStringLiteral("Снято с оплаты "), grAcct);
  edPRIM->setObjectName("edPRIM");
  edPRIM->setPlaceholderText(QStringLiteral("Основание снятия с оплаты"));
  edPRIM->setToolTip(QStringLiteral("Основание снятия с оплаты"));
  // Three lines of the dialog's font plus room for the frame.
  edPRIM->setFixedHeight(QFontMetrics(font()).lineSpacing() * 3 + 12);
  // A tab typed here would land on the invoice; Tab goes on to the sum.
  edPRIM->setTabChangesFocus(true);
  gl->addWidget(edPRIM, 1, 0, 1, 4);
  edSUM = new QLineEdit(QStringLiteral("0.00"), grAcct);
  edSUM->setObjectName("edSUM");
  edSUM->setPlaceholderText(QStringLiteral("Сумма"));
  edSUM->setToolTip(QStringLiteral("Сумма"));
  // Neither a negative deduction nor one above the bound can be typed.
  auto* v = new QDoubleValidator(0, kMaxSum, 2, edSUM);
  v->setNotation(QDoubleValidator::StandardNotation);
  // A point and nothing else: a comma taken as a thousands mark would make
  // "12,5" a sum the accept cannot read.
  QLocale point = QLocale::c();
  point.setNumberOptions(QLocale::RejectGroupSeparator);
  v->setLocale(point);
  edSUM->setValidator(v);
  auto* ls = new QLabel(QStringLiteral("Сумма:"), grAcct);
  ls->setBuddy(edSUM);
  gl->addWidget(ls, 2, 0, 1, 2);
  gl->addWidget(edSUM, 2, 2, 1, 2);
  return grAcct;
}

QHBoxLayout* TDlgParam::BuildButtons() {
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 8, 0, 0);
  buttons->addStretch(1);
  OKBtn = new QPushButton(QStringLiteral("Печать"), this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  return buttons;
}

void TDlgParam::chkAcctClick(bool checked) {
  // The fixed-size layout makes the dialog taller or lower by the group.
  grAcct->setVisible(checked);
  adjustSize();
}

void TDlgParam::CenterOnScreen() {
  // Moves the dialog so its centre lies on the screen's available centre; without a screen it
  // stays where it is.
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TDlgParam::OKBtnClick() {
  const std::string date = eDDOC->displayText().toStdString();
  const std::string sumText = edSUM->text().toStdString();
  double v = 0;
  // Text that does not parse counts as 0, so an empty entry means no deduction.
  if (!ParseDouble(Trim(sumText), v)) v = 0;
  long long kopecks = 0;
  // The range is checked again here because the validator still lets some intermediate text stand
  // in the entry.
  if (v < 0 || v > kMaxSum || !ToKopecks(v, kopecks)) {
    // The entry lets a too long number be typed on its way; it is not taken.
    ErrorBox(Format("Сумма '%s' должна быть от 0 до 1000000", sumText.c_str()));
    edSUM->setFocus();
    return;
  }
  // The sum is stored and the entry rewritten in the "0.00" pattern before the date is checked, so
  // a rejected date keeps the new sum.
  sum_ = kopecks;
  edSUM->setText(QString::fromStdString(FormatNumber("0.00", Roubles(sum_))));
  if (!ParseDMY(date)) {
    ErrorBox(Format("Не верная дата '%s'", date.c_str()));
    return;
  }
  accept();
}

bool TDlgParam::Execute() {
  // The size is settled before centring, so the rectangle used reflects whether the invoice group
  // is shown.
  adjustSize();
  CenterOnScreen();
  return exec() == QDialog::Accepted;
}

TPrintParams TDlgParam::Params() const {
  TPrintParams p;
  // Both index and text are passed on: the variables print the text, while the dates are worked
  // out from the index.
  p.monthIndex = cbMonth->currentIndex();
  p.monthText = cbMonth->currentText().toStdString();
  p.yearIndex = cbYear->currentIndex();
  p.yearText = cbYear->currentText().toStdString();
  p.printInvoice = chkAcct->isChecked();
  p.invoiceNumber = eNDOC->text().toStdString();
  p.invoiceDate = eDDOC->displayText().toStdString();
  p.deductReason = edPRIM->toPlainText().toStdString();
  p.deductKopecks = sum_;
  return p;
}

}  // namespace tilorm
