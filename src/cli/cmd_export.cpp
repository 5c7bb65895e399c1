// export REGISTER OUT: the submission document (OUT ending in .xml) or the
// packed copy of the register (OUT ending in .dbf), as the export command
// writes them.
#include <iostream>

#include "cli/cli.h"
#include "core/errors.h"
#include "core/text.h"
#include "registers/coupon_table.h"
#include "registers/export_content.h"
#include "registers/kinds.h"
#include "shell/uDM.h"
#include "storage/dbfcreate.h"
#include "storage/mtdbf.h"

namespace tilorm::cli {
namespace {

const KindInfo& KindOfRegister(const std::string& path) {
  const KindInfo* info = FindKindOfFile(path);
  if (!info)
    throw Exception(Format("Неизвестный тип реестра \"%s\": расширение должно быть .001, .002, .031 или .032",
                           path.c_str()));
  return *info;
}

int RunExport(Context& ctx) {
  const std::string& path = ctx.args[0];
  const std::string& out = ctx.args[1];
  const KindInfo& info = KindOfRegister(path);
  const std::string ext = LowerCase(FileExtension(out));
  if (ext == ".xml") {
    TDM dm(ctx.settingsPath);
    dm.LoadSettings();
    TmDbfTable table;
    table.Name = "dbMain";
    table.TableName = path;
    table.ReadOnly = true;
    table.SetExclusive(false);
    CouponTable coupons(table, RulesOf(info.kind));
    coupons.Install();
    table.Open();
    WriteSubmission(table, DocumentKind(info.kind, RegisterCode(path)), &dm, out);
    return 0;
  }
  if (ext == ".dbf") {
    if (dbf::PackAndCopy(path, 0, out) == dbf::PackResult::InUse)
      std::cerr << "Реестр открыт на другом рабочем месте, поэтому сам он не упакован. В файл \"" << out
                << "\" записана его упакованная копия.\n";
    return 0;
  }
  throw Exception(Format("Файл экспорта \"%s\" должен иметь расширение .xml или .dbf", out.c_str()));
}

const bool reg =
    RegisterCommand({"export", "export РЕЕСТР ФАЙЛ",
                     "Экспорт реестра: ФАЙЛ.xml - документ для передачи в фонд (дата из --today, "
                     "реквизиты из --settings), ФАЙЛ.dbf - упакованная копия реестра",
                     2, 2, RunExport});

}  // namespace
}  // namespace tilorm::cli
