#include "registers/ufrmt3.h"

#include <QLabel>

#include "widgets/dbctrls.h"
#include "widgets/dbgrid.h"

namespace tilorm {

std::vector<TGridColumn> TFrmT3::Columns() {
  std::vector<TGridColumn> c = CommonColumns();
  c.push_back(GridColumn("SUM", QStringLiteral("Сумма, р.")));
  return c;
}

std::vector<TGridColumn> TFrmT3::ChildColumns() {
  return {
      GridColumn("LNAME", QStringLiteral("Фамилия"), 130),
      GridColumn("FNAME", QStringLiteral("Имя"), 110),
      GridColumn("MNAME", QStringLiteral("Отчество"), 130),
      GridColumn("BDATE", QStringLiteral("Дата рождения"), 100),
      GridColumn("DATEPOBS", QStringLiteral("Дата постановки на учет"), 160),
      GridColumn("DATEBOBS", QStringLiteral("Период наблюдения|Начало"), 100),
      GridColumn("DATEEOBS", QStringLiteral("Период наблюдения|Окончание"), 100),
      GridColumn("SPOLICY", QStringLiteral("Полис ОМС|Серия"), 100),
      GridColumn("NPOLICY", QStringLiteral("Полис ОМС|Номер"), 150),
  };
}

TFrmT3::TFrmT3(QWidget* parent) : TChildListFrame(parent) {
  setObjectName("FrmT3");
  SetupKind(RulesOf(RegisterKind::Coupon31), Columns());
  // Kept in the record, not shown for this kind.
  lbl_DREG->hide();
  e_DREG->hide();
  e_SLEAF->parentWidget()->hide();
  SetupChildren(QStringLiteral("Сведения о детях и периоде наблюдения"), ChildColumns(), 0, 0, 2);
}

}  // namespace tilorm
