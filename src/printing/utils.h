// Small printing helpers: the payable sum in Russian words (roubles in words,
// kopecks in digits), as in "Две тысячи рублей 50 копеек".
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tilorm {

// The amount in words, from whole kopecks: the words say what the figures
// printed from the same kopecks say. A negative amount is written
// "Минус " + the words of its absolute value ("Минус пять рублей 25
// копеек"). Amounts of 10^12 roubles and more throw EConvertError.
std::string KopecksInWords(long long kopecks);
// The same for an amount in roubles, first held as kopecks (1.005 is
// 1 рубль 01 копейка); values that are not numbers throw EConvertError.
std::string AmountInWords(double amount);

// The words of one group of three digits ("215") with its group word; group 1
// is roubles, 2 thousands (feminine), 3 millions, 4 billions.
std::string TripleWords(std::string_view triple, int group);
// рубль / рубля / рублей and the like for the last two digits of a group.
std::string GroupWord(int units, int tens, int group);
// "21 копейка", "05 копеек"; empty for "00".
std::string KopeckText(std::string_view twoDigits);
// Puts fill characters in front of the text until it has length characters.
std::string PadLeft(std::string_view text, std::size_t length, char fill);

}  // namespace tilorm
