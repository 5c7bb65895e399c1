/*
 * Builds the About dialog: the logo, the product name in a larger bold font, a short description,
 * the build's version and internal name, and a centred Ok button that accepts. The layout sizes
 * the window and the user cannot resize it; Execute shows it modally and deletes it as soon as
 * exec returns.
 */
#include "shell/About.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "shell/shell_icons.h"
#include "tilorm_version.h"

namespace tilorm {

QString TfmAbout::VersionText() {
  return QString::asprintf("%d.%d.%d.%d", TILORM_VERSION_MAJOR, TILORM_VERSION_MINOR, TILORM_VERSION_PATCH,
                           TILORM_VERSION_BUILD);
}

TfmAbout::TfmAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("fmAbout");
  setWindowTitle(QStringLiteral("О программе"));
  // Only a title and a close button, with no minimise or maximise button.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  auto* picture = new QLabel(this);
  picture->setObjectName("imgLogo");
  picture->setPixmap(AboutPicture(96));
  picture->setFixedSize(96, 96);

  auto* product = new QLabel(QStringLiteral("Тилорм"), this);
  QFont big = product->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  product->setFont(big);
  auto* about = new QLabel(
      QStringLiteral("Реестры талонов родовых сертификатов:\nввод, проверка, печать и выгрузка."), this);

  auto* lblVersionCaption = new QLabel(QStringLiteral("Версия:"), this);
  lblVersion = new QLabel(VersionText(), this);
  lblVersion->setObjectName("lblVersion");
  lblInternalName = new QLabel(QString::fromUtf8(TILORM_INTERNAL_NAME), this);
  lblInternalName->setObjectName("lblInternalName");

  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  ok->setObjectName("btnOk");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  text->addWidget(product);
  text->addWidget(about);
  auto* ver = new QHBoxLayout;
  ver->addWidget(lblVersionCaption);
  ver->addWidget(lblVersion);
  ver->addSpacing(12);
  ver->addWidget(lblInternalName);
  ver->addStretch();
  text->addLayout(ver);
  text->addStretch();

  auto* top = new QHBoxLayout;
  top->addWidget(picture, 0, Qt::AlignTop);
  top->addSpacing(8);
  top->addLayout(text, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addStretch();

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addLayout(buttons);
  // SetFixedSize keeps the window at the layout's size hint, so it grows with the labels but the
  // user cannot resize it.
  lay->setSizeConstraint(QLayout::SetFixedSize);
  // The client is at least 360 wide; the layout widens it to whatever the
  // version labels need.
  QMargins m = lay->contentsMargins();
  // The strut sets the width inside the margins, so they are subtracted to make the whole client
  // 360 wide.
  lay->addStrut(360 - m.left() - m.right());
}

void TfmAbout::Execute(QWidget* parent) {
  // The unique_ptr deletes the dialog once the modal loop ends, whether it was accepted or closed.
  auto dlg = std::make_unique<TfmAbout>(parent);
  dlg->exec();
}

}  // namespace tilorm
