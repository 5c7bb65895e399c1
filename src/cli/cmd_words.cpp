// words AMOUNT: the amount in words as the invoice prints it.
#include <cmath>
#include <ostream>

#include "cli/cli.h"
#include "core/errors.h"
#include "core/text.h"
#include "printing/utils.h"

namespace tilorm::cli {
namespace {

int RunWords(Context& ctx) {
  const std::string& text = ctx.args[0];
  double amount = 0;
  // "inf" and "nan" parse as doubles but are no amounts.
  if (!ParseDouble(text, amount) || !std::isfinite(amount))
    throw EConvertError("'" + text + "' - неверное числовое значение");
  *ctx.out << AmountInWords(amount) << "\n";
  return 0;
}

const bool reg =
    RegisterCommand({"words", "words СУММА", "Сумма прописью (десятичная точка \".\")", 1, 1, RunWords});

}  // namespace
}  // namespace tilorm::cli
