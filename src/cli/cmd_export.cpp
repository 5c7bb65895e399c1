// export [--force] REGISTER OUT: the submission document (OUT ending in .xml)
// or the packed copy of the register (OUT ending in .dbf), as the export
// command writes them. A document that fails its check is refused (exit 2,
// OUT untouched) unless --force; a register changed since its print is
// exported with a warning naming both digests.
#include <iostream>

#include "cli/cli.h"
#include "core/errors.h"
#include "core/text.h"
#include "printing/document_digest.h"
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
  bool force = false;
  std::vector<std::string> names;
  for (const std::string& a : ctx.args) {
    if (a == "--force")
      force = true;
    else if (!a.empty() && a[0] == '-')
      throw Exception("Неизвестный параметр: " + a);
    else
      names.push_back(a);
  }
  if (names.size() != 2) throw Exception("Использование: tilorm-cli export [--force] РЕЕСТР ФАЙЛ");
  const std::string& path = names[0];
  const std::string& out = names[1];
  const KindInfo& info = KindOfRegister(path);
  const std::string ext = LowerCase(FileExtension(out));
  if (force && ext != ".xml") throw Exception("Параметр --force относится только к выгрузке в xml");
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
    InstallDocumentDigest();
    TExportTalk talk;
    auto tell = [](const std::string& message) { std::cerr << DisplayMessage(message) << "\n"; };
    if (force)
      talk.keep = [tell](const std::string& message) {
        tell(message);
        return true;
      };
    talk.reprint = tell;
    ExportSubmission(table, DocumentKind(info.kind, RegisterCode(path)), &dm, path, out, talk);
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
    RegisterCommand({"export", "export [--force] РЕЕСТР ФАЙЛ",
                     "Экспорт реестра: ФАЙЛ.xml - документ для передачи в фонд (дата из --today, "
                     "реквизиты из --settings; документ с ошибкой записывается только с --force), "
                     "ФАЙЛ.dbf - упакованная копия реестра",
                     2, 3, RunExport});

}  // namespace
}  // namespace tilorm::cli
