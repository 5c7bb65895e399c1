// check REGISTER: one line per live coupon, in file order, with the outcome
// of the checks of a save (payment questions answered Yes):
//   _recno TAB cCERTIF TAB OK|UNPAYABLE|ERROR TAB CHK TAB message
#include <ostream>

#include "cli/cli.h"
#include "registers/register_check.h"

namespace tilorm::cli {
namespace {

int RunCheck(Context& ctx) {
  static const char* const kOutcome[] = {"OK", "UNPAYABLE", "ERROR"};
  std::string line;
  const bool anyError = CheckRegister(ctx.args[0], [&](const CouponCheck& c) {
    line = std::to_string(c.recNo);
    line += '\t';
    line += OneLine(c.key);
    line += '\t';
    line += kOutcome[c.outcome];
    line += '\t';
    line += std::to_string(c.chk);
    line += '\t';
    line += OneLine(c.message);
    line += '\n';
    *ctx.out << line;
  });
  return anyError ? 1 : 0;
}

const bool reg = RegisterCommand({"check", "check РЕЕСТР",
                                  "Проверить каждый талон реестра, как при записи из карточки "
                                  "(на вопросы об оплате ответ «Да»); реестр не изменяется",
                                  1, 1, RunCheck});

}  // namespace
}  // namespace tilorm::cli
