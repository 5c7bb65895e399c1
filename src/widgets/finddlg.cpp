/*
 * A find dialog for the grid: a text field, a case-sensitivity box, and Find and Close buttons.
 * Find, which is also the default button for Enter, passes the text and the case flag to the
 * grid's own FindNext. Close only hides the dialog, so it can be shown again with its last text
 * kept.
 */
#include "widgets/finddlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/messages.h"
#include "core/text.h"
#include "widgets/dbgrid.h"
#include "widgets/qtext.h"

namespace tilorm {

TGridFindDialog::TGridFindDialog(TDBGrid* grid) : QDialog(grid->window()), grid_(grid) {
  setWindowTitle(QStringLiteral("Поиск"));
  setObjectName("dlgFind");
  e_Text = new QLineEdit(this);
  e_Text->setObjectName("e_Text");
  e_Text->setMinimumWidth(240);
  cbCase = new QCheckBox(QStringLiteral("Учитывать регистр"), this);
  btnFind = new QPushButton(QStringLiteral("Найти далее"), this);
  btnFind->setDefault(true);
  btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Текст:"), this));
  top->addWidget(e_Text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cbCase);
  buttons->addStretch(1);
  buttons->addWidget(btnFind);
  buttons->addWidget(btnClose);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addLayout(buttons);
  connect(btnFind, &QPushButton::clicked, this, [this] { FindNext(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::hide);
}

void TGridFindDialog::FocusText() {
  e_Text->setFocus();
  e_Text->selectAll();
}

bool TGridFindDialog::FindNext() {
  const QString text = e_Text->text();
  // An empty text returns false without searching or showing any message.
  if (text.isEmpty()) return false;
  if (grid_->FindNext(text, cbCase->isChecked())) return true;
  InfoBox(Format("Текст '%s' не найден.", S(text).c_str()));
  return false;
}

}  // namespace tilorm
