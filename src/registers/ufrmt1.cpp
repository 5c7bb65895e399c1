/*
 * Builds the coupon 1 register frame. The grid shows the common columns plus registration date,
 * weeks at two moments and sum. The card gains a pregnancy group with two week fields and two
 * flags, each bound to its table field and registered with AddCardControls.
 */
#include "registers/ufrmt1.h"

#include <QGridLayout>
#include <QLabel>

#include "widgets/dbctrls.h"
#include "widgets/dbgrid.h"

namespace tilorm {

std::vector<TGridColumn> TFrmT1::Columns() {
  std::vector<TGridColumn> c = CommonColumns();
  c.push_back(GridColumn("DREG", QStringLiteral("Дата пост. на учет")));
  c.push_back(GridColumn("cQTW1", QStringLiteral("Срок берем.на момент|обращ.")));
  c.push_back(GridColumn("QTW2", QStringLiteral("Срок берем.на момент| выдачи серт.")));
  c.push_back(GridColumn("SUM", QStringLiteral("Сумма, р.")));
  return c;
}

TFrmT1::TFrmT1(QWidget* parent) : TCustFrame(parent) {
  setObjectName("FrmT1");
  SetupKind(RulesOf(RegisterKind::Coupon1), Columns());

  QGridLayout* g = AddCardGroup(KindArea(), 0, 0, QStringLiteral("Срок беременности (в неделях)"));
  // Fits four '0' digits plus 16 pixels; for example, a 7-pixel digit gives 44.
  const int w = QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')) * 4 + 16;
  e_cQTW1 = new TDBEdit;
  e_cQTW1->setFixedWidth(w);
  // The first week count is shown but not edited.
  e_cQTW1->SetReadOnlyGreyed(true);
  BindControl(e_cQTW1, "cQTW1");
  AddCardRow(g, QStringLiteral("-на момент постановки на учет"), e_cQTW1);
  e_QTW2 = new TDBEdit;
  e_QTW2->setFixedWidth(w);
  // The second allows at most two characters and drops typed '+' and '-'.
  e_QTW2->SetMaxChars(2);
  e_QTW2->SetIgnoredChars(QStringLiteral("+-"));
  BindControl(e_QTW2, "QTW2");
  AddCardRow(g, QStringLiteral("-на момент выдачи сертификата"), e_QTW2);
  e_PREM = new TDBCheckBox(QStringLiteral("- преждевременные успешные роды"));
  BindControl(e_PREM, "PREM");
  AddCardRow(g, QString(), e_PREM);
  e_MULP = new TDBCheckBox(QStringLiteral("- многоплодная беременность"));
  BindControl(e_MULP, "MULP");
  AddCardRow(g, QString(), e_MULP);
  AddCardControls({e_cQTW1, e_QTW2, e_PREM, e_MULP});
}

}  // namespace tilorm
