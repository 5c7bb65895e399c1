/*
 * Maps keys between the Russian and Latin keyboard layouts through one table of 33 physical keys,
 * each pairing a Latin Qt key code with the upper-case Russian letter on the same key.
 * RussianLetterOfKey and LatinKeyOfLetter search that table in opposite directions, and
 * OtherLayoutKey uses them to rewrite a key event as the other layout would have sent it.
 */
#include "shell/shell_keys.h"

#include <QKeyEvent>
#include <array>
#include <utility>

namespace tilorm {
namespace {

// The Russian standard layout over the Latin one, key by key.
constexpr std::array<std::pair<int, char16_t>, 33> kKeys{{
    {Qt::Key_Q, u'Й'},         {Qt::Key_W, u'Ц'},           {Qt::Key_E, u'У'},
    {Qt::Key_R, u'К'},         {Qt::Key_T, u'Е'},           {Qt::Key_Y, u'Н'},
    {Qt::Key_U, u'Г'},         {Qt::Key_I, u'Ш'},           {Qt::Key_O, u'Щ'},
    {Qt::Key_P, u'З'},         {Qt::Key_BracketLeft, u'Х'}, {Qt::Key_BracketRight, u'Ъ'},
    {Qt::Key_A, u'Ф'},         {Qt::Key_S, u'Ы'},           {Qt::Key_D, u'В'},
    {Qt::Key_F, u'А'},         {Qt::Key_G, u'П'},           {Qt::Key_H, u'Р'},
    {Qt::Key_J, u'О'},         {Qt::Key_K, u'Л'},           {Qt::Key_L, u'Д'},
    {Qt::Key_Semicolon, u'Ж'}, {Qt::Key_Apostrophe, u'Э'},  {Qt::Key_Z, u'Я'},
    {Qt::Key_X, u'Ч'},         {Qt::Key_C, u'С'},           {Qt::Key_V, u'М'},
    {Qt::Key_B, u'И'},         {Qt::Key_N, u'Т'},           {Qt::Key_M, u'Ь'},
    {Qt::Key_Comma, u'Б'},     {Qt::Key_Period, u'Ю'},      {Qt::Key_QuoteLeft, u'Ё'},
}};

}  // namespace

QChar RussianLetterOfKey(int latinKey) {
  for (const auto& [key, letter] : kKeys)
    if (key == latinKey) return QChar(letter);
  return {};
}

int LatinKeyOfLetter(QChar russian) {
  // Upper-casing first lets both 'ф' and 'Ф' find Qt::Key_A, since the table holds capitals only.
  const QChar upper = russian.toUpper();
  for (const auto& [key, letter] : kKeys)
    if (letter == upper.unicode()) return key;
  return 0;
}

TOtherLayoutKey OtherLayoutKey(const QKeyEvent& key, bool inMenu) {
  // The keypad flag is dropped so that a keypad key compares like the same key elsewhere.
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  const bool alt = mods == Qt::AltModifier || mods == (Qt::AltModifier | Qt::ShiftModifier);
  const bool plain = mods == Qt::NoModifier || mods == Qt::ShiftModifier;
  TOtherLayoutKey out;
  if (alt || (inMenu && plain)) {
    const QChar letter = RussianLetterOfKey(key.key());
    if (letter.isNull()) return out;
    out.key = letter.unicode();
    // The text is the lower-case letter: Alt+A gives key 'Ф' with text "ф".
    out.text = QString(letter.toLower());
    return out;
  }
  if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
    // A key code from 0x100 to 0xffff is read as a character and looked up, so Ctrl+С (U+0421)
    // gives Qt::Key_C with text "c"; lower codes give nothing.
    const int latin = key.key() > 0xff && key.key() <= 0xffff ? LatinKeyOfLetter(QChar(key.key())) : 0;
    if (!latin) return out;
    out.key = latin;
    // Only the letter keys get a text; a key such as Qt::Key_Semicolon gets a key code and no
    // text.
    if (latin >= Qt::Key_A && latin <= Qt::Key_Z) out.text = QString(QChar(latin - Qt::Key_A + 'a'));
  }
  return out;
}

}  // namespace tilorm
