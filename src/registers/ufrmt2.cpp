/*
 * Builds the coupon 2 register frame on the child-list frame. The grid shows the common columns
 * plus delivery date, counts, a wide newborn column and sum. The card gains an outcome group with
 * the mother's diagnosis and the total number of children. A child grid holds one row per newborn,
 * with sex, weight, growth and diagnosis columns, each limiting what can be typed.
 */
#include "registers/ufrmt2.h"

#include <QGridLayout>
#include <QLabel>

#include "core/text.h"
#include "registers/layouts.h"
#include "widgets/dbctrls.h"
#include "widgets/dbgrid.h"
#include "widgets/qtext.h"

namespace tilorm {

namespace {
// The weight as one digit, the decimal point and three digits.
QString WeightMask() { return QStringLiteral("0.000; "); }
}  // namespace

std::vector<TGridColumn> TFrmT2::Columns() {
  std::vector<TGridColumn> c = CommonColumns();
  c.push_back(GridColumn("DREG", QStringLiteral("Дата родов")));
  c.push_back(GridColumn("CQNT", QStringLiteral("Кол-во новорожд.")));
  c.push_back(GridColumn("BQNT", QStringLiteral("Кол-во детей, всего")));
  c.push_back(GridColumn("Childs", QStringLiteral("Сведения о новорожденном"), 260));
  c.push_back(GridColumn("SUM", QStringLiteral("Сумма, р.")));
  return c;
}

std::vector<TGridColumn> TFrmT2::ChildColumns() {
  TGridColumn sex = GridColumn("SEX", QStringLiteral("Пол"), 50);
  // The sex column offers only the values from Sexes as a pick list.
  for (const char* s : Sexes()) sex.pickList << Q(s);
  TGridColumn weight = GridColumn("WEIGHT", QStringLiteral("Вес, кг"), 80);
  weight.editMask = WeightMask();
  TGridColumn growth = GridColumn("GROWTH", QStringLiteral("Рост, см"), 80);
  // Keeps only the first two digits typed, so "1a23" becomes "12".
  growth.typedFilter = [](const QString& t) {
    QString digits;
    for (QChar ch : t)
      if (ch.isDigit() && digits.size() < 2) digits += ch;
    return digits;
  };
  TGridColumn diag = GridColumn("DIAG", QStringLiteral("МКБ-10 (в случ. смерти)"), 170);
  // Typed text passes through LatinOfRussianKeys before it is stored.
  diag.typedFilter = [](const QString& t) { return Q(LatinOfRussianKeys(S(t))); };
  return {sex, weight, growth, diag};
}

TFrmT2::TFrmT2(QWidget* parent) : TChildListFrame(parent) {
  setObjectName("FrmT2");
  SetupKind(RulesOf(RegisterKind::Coupon2), Columns());
  // The inherited date label is renamed for this kind.
  lbl_DREG->setText(QStringLiteral("Дата родов"));

  // w is the width of one '0'; the diagnosis edit fits 8 of them plus 16 pixels, and the children
  // count fits 4.
  const int w = QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'));
  QGridLayout* g = AddCardGroup(KindArea(), 0, 0, QStringLiteral("Исход родов"));
  e_DIAG = new TDBEdit;
  e_DIAG->setFixedWidth(w * 8 + 16);
  e_DIAG->SetCharCase(TEditCharCase::LatinCode);
  BindControl(e_DIAG, "DIAG");
  AddCardRow(g, QStringLiteral("- причина смерти матери (МКБ-10)"), e_DIAG);
  e_BQNT = new TDBEdit;
  e_BQNT->setFixedWidth(w * 4 + 16);
  e_BQNT->SetMaxChars(2);
  BindControl(e_BQNT, "BQNT");
  AddCardRow(g, QStringLiteral("Количество детей, включая рожденных ранее"), e_BQNT);
  AddCardControls({e_DIAG, e_BQNT});

  SetupChildren(QStringLiteral("Сведения о новорожденных, исход родов"), ChildColumns(), 1, 0, 2);
  // The pattern follows the decimal separator each time the grid is entered.
  grdChild->OnEnter = [this] {
    // The weight column is found by field name each time rather than by a fixed index.
    grdChild->SetColumnEditMask(grdChild->ColumnOfField("WEIGHT"), WeightMask());
  };
}

}  // namespace tilorm
