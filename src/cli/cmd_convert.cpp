// convert REGISTER: brings a register of an earlier format version to the
// current one exactly as opening it in the program does (the copy NAME_old,
// the same rules, the same refusals). A register of the current version is
// not touched.
#include <ostream>

#include "cli/cli.h"
#include "core/errors.h"
#include "core/text.h"
#include "registers/coupon_table.h"
#include "registers/kinds.h"
#include "registers/uCnvert.h"
#include "storage/mtdbf.h"

namespace tilorm::cli {
namespace {

int RunConvert(Context& ctx) {
  const std::string& path = ctx.args[0];
  const KindInfo* info = FindKindOfFile(path);
  if (!info)
    throw Exception(Format("Неизвестный тип реестра \"%s\": расширение должно быть .001, .002, .031 или .032",
                           path.c_str()));
  // Opening a current register writes nothing either, except a foreign code
  // page mark; the version is looked at first so that nothing is.
  const std::uint8_t version = RegisterFileVersion(path);
  if (version == kRegisterVersion) {
    *ctx.out << Format("Реестр уже в текущей версии формата (%d), преобразование не требуется.\n", version);
    return 0;
  }
  TmDbfTable table;
  table.Name = "dbMain";
  table.TableName = path;
  table.SetExclusive(false);
  CouponTable coupons(table, RulesOf(info->kind));
  coupons.Install();
  int done = 0, total = 0;
  ConvertProgress progress;
  progress.step = [&](int d, int t) {
    done = d;
    total = t;
  };
  InstallConverter(table, info->kind, std::move(progress));
  table.Open();
  table.Close();
  *ctx.out << Format(kConvertProgress, done, total) << "\n";
  return 0;
}

const bool reg =
    RegisterCommand({"convert", "convert РЕЕСТР",
                     "Преобразовать реестр прежней версии формата в текущую; прежний файл остаётся "
                     "рядом с добавкой _old (jan.002 -> jan.002_old)",
                     1, 1, RunConvert});

}  // namespace
}  // namespace tilorm::cli
