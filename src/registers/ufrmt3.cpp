/*
 * Builds the register frame whose frame id is 3. Its list grid shows the common columns plus a sum
 * column. The common card is set up for the Coupon31 rules, with the delivery date and the
 * sick-leave editor hidden. Below the card sits a children's grid whose columns come from
 * ChildColumns.
 */
#include "registers/ufrmt3.h"

#include <QLabel>

#include "widgets/dbctrls.h"
#include "widgets/dbgrid.h"

namespace tilorm {

// The SUM column goes after the common ones, so it is the last column of the list grid.
std::vector<TGridColumn> TFrmT3::Columns() {
  std::vector<TGridColumn> c = CommonColumns();
  c.push_back(GridColumn("SUM", QStringLiteral("Сумма, р.")));
  return c;
}

std::vector<TGridColumn> TFrmT3::ChildColumns() {
  return {
      // Narrow enough for every column to show on a 1024-pixel screen.
      GridColumn("LNAME", QStringLiteral("Фамилия"), 110),
      GridColumn("FNAME", QStringLiteral("Имя"), 90),
      GridColumn("MNAME", QStringLiteral("Отчество"), 110),
      GridColumn("BDATE", QStringLiteral("Дата рождения"), 95),
      GridColumn("DATEPOBS", QStringLiteral("Дата постановки на учет"), 150),
      GridColumn("DATEBOBS", QStringLiteral("Период наблюдения|Начало"), 85),
      GridColumn("DATEEOBS", QStringLiteral("Период наблюдения|Окончание"), 85),
      GridColumn("SPOLICY", QStringLiteral("Полис ОМС|Серия"), 70),
      GridColumn("NPOLICY", QStringLiteral("Полис ОМС|Номер"), 135),
  };
}

TFrmT3::TFrmT3(QWidget* parent) : TChildListFrame(parent) {
  setObjectName("FrmT3");
  SetupKind(RulesOf(RegisterKind::Coupon31), Columns());
  // Kept in the record, not shown for this kind.
  lbl_DREG->hide();
  e_DREG->hide();
  // The sick-leave editor's parent widget is hidden, so whatever else that container holds goes
  // with it, not the editor alone.
  e_SLEAF->parentWidget()->hide();
  SetupChildren(QStringLiteral("Сведения о детях и периоде наблюдения"), ChildColumns(), 0, 0, 2);
}

}  // namespace tilorm
