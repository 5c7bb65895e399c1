// The two keyboard layouts a clerk switches between: the Russian one and the
// Latin one share the keys, so a menu letter (Alt+Ф for «Файл») is the same
// physical key as its Latin twin (Alt+A). The window turns a key of one layout
// into the other's when the first one means nothing.
#pragma once
#include <QChar>
#include <QString>

class QKeyEvent;

namespace tilorm {

// The Russian letter on the physical key of a Latin key code (Qt::Key_A gives
// 'Ф', Qt::Key_Semicolon 'Ж'); a null QChar for a key without one.
QChar RussianLetterOfKey(int latinKey);
// The Latin key code on the physical key of a Russian letter (either case);
// 0 for any other character.
int LatinKeyOfLetter(QChar russian);

// A key event of one layout as the other layout would have sent it.
struct TOtherLayoutKey {
  int key = 0;
  QString text;
  bool valid() const { return key != 0; }
};
// Alt (or no modifier, inside an open menu) with a Latin letter key: the
// Russian letter, whose mnemonics the menus carry. Ctrl with a Russian letter:
// the Latin key, which the command keys are made of. Nothing otherwise.
TOtherLayoutKey OtherLayoutKey(const QKeyEvent& key, bool inMenu);

}  // namespace tilorm
