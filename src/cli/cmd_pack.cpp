// pack REGISTER: rewrites the register without its deleted coupons.
#include <iostream>

#include "cli/cli.h"
#include "storage/dbfcreate.h"

namespace tilorm::cli {
namespace {

int RunPack(Context& ctx) {
  if (dbf::PackTable(ctx.args[0], 0, "", false) == dbf::PackResult::InUse) {
    std::cerr << "Реестр используется другим пользователем, упаковка не выполнена.\n";
    return 2;
  }
  return 0;
}

const bool reg = RegisterCommand(
    {"pack", "pack РЕЕСТР", "Упаковать реестр: удалить из файла помеченные талоны", 1, 1, RunPack});

}  // namespace
}  // namespace tilorm::cli
