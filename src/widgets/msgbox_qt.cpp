/*
 * A Qt back end for the message functions: Show and Ask each open a modal QMessageBox over the
 * active window, with the button captions replaced by localized text, and InstallQtMessageBackend
 * registers a shared instance through SetMessageBackend.
 */
#include "widgets/msgbox_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace tilorm {

QString MessageText(const std::string& text) {
  QString s = QString::fromStdString(text);
  // "\r\n" must be replaced before a lone '\r', or each Windows line break would become two;
  // "a\r\nb\rc" becomes "a\nb\nc".
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

void QtMessageBackend::Show(MessageKind kind, const std::string& caption, const std::string& text) {
  QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                  QString::fromStdString(caption), MessageText(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.button(QMessageBox::Ok)->setText(QStringLiteral("ОК"));
  box.exec();
}

bool QtMessageBackend::Ask(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), MessageText(text),
                  QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
  box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
  box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
  // Yes is the default button and Escape counts as No, so dismissing the box returns false.
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void InstallQtMessageBackend() { SetMessageBackend(std::make_shared<QtMessageBackend>()); }

}  // namespace tilorm
