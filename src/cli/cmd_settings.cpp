// tilorm-cli settings: the requisites of section "LPU" of the settings file.
#include <ostream>

#include "cli/cli.h"
#include "core/errors.h"
#include "shell/uDM.h"

namespace tilorm::cli {
namespace {

// With no arguments, lists every key=value pair in the loaded order. With one, prints that key's
// value. With two, checks the key (not empty, no '='), sets the value and saves the file; a third
// argument is never seen, because registration allows at most 2.
int RunSettings(Context& ctx) {
  TDM dm(ctx.settingsPath);
  dm.LoadSettings();
  std::ostream& out = *ctx.out;
  if (ctx.args.empty()) {
    for (std::size_t i = 0; i < dm.Keys().size(); ++i) out << dm.Keys()[i] << "=" << dm.Values()[i] << "\n";
    return 0;
  }
  if (ctx.args.size() == 1) {
    out << dm.GetSetting(ctx.args[0]) << "\n";
    return 0;
  }
  // A name containing '=' would make the key=value listing above ambiguous.
  if (ctx.args[0].empty() || ctx.args[0].find('=') != std::string::npos)
    throw Exception("Неверное имя реквизита: '" + ctx.args[0] + "'");
  dm.SetSetting(ctx.args[0], ctx.args[1]);
  dm.SaveSettings();
  return 0;
}

const bool registered = RegisterCommand({
    "settings",
    "settings [КЛЮЧ [ЗНАЧЕНИЕ]]",
    "Реквизиты ЛПУ из файла настроек: все, один по ключу, или записать значение",
    0,
    2,
    RunSettings,
});

}  // namespace
}  // namespace tilorm::cli
