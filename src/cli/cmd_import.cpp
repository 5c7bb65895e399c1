// import DOC.xml [REGISTER]: the coupons of a submission document into a new
// register beside the document (after the safety copy of one already
// there), or added to REGISTER after the kind check. The document's HEADER
// becomes the requisites of the settings file, as in the program.
#include <ostream>

#include "cli/cli.h"
#include "core/errors.h"
#include "core/text.h"
#include "exchange/UImp.h"
#include "registers/coupon_table.h"
#include "registers/kinds.h"
#include "shell/uDM.h"
#include "storage/fileio.h"
#include "storage/mtdbf.h"

namespace tilorm::cli {
namespace {

int RunImport(Context& ctx) {
  const std::string& doc = ctx.args[0];
  TDM dm(ctx.settingsPath);
  dm.LoadSettings();
  TImpXml importer(doc);
  const int code = importer.Kind();

  std::string target;
  if (ctx.args.size() == 2) {
    target = ctx.args[1];
    const KindInfo* info = FindKindOfFile(target);
    if (!info)
      throw Exception(
          Format("Неизвестный тип реестра \"%s\": расширение должно быть .001, .002, .031 или .032",
                 target.c_str()));
    if (!DocumentFitsFrame(code, info->frameId))
      throw Exception("Файл не содержит данные для текущего реестра.");
  } else {
    target = ImportTargetName(doc, code);
  }
  const KindInfo& info = *FindKindOfFile(target);

  TmDbfTable table;
  table.Name = "dbMain";
  table.TableName = target;
  CouponTable coupons(table, RulesOf(info.kind));
  coupons.Install();
  if (ctx.args.size() == 1) {
    if (fileio::Files().Exists(target)) {
      // As in the program, a missing safety copy does not stop the import.
      try {
        fileio::CopyFileOver(target, ImportSafetyCopyName(target, code));
      } catch (const std::exception&) {
      }
    }
    table.CreateTable();
  }
  // A register being built from a document is held alone until it is
  // complete; one that others may be working in is shared.
  table.SetExclusive(ctx.args.size() == 1);
  table.Open();
  const int before = table.RecordCount();
  try {
    importer.Load(table, &dm);
  } catch (...) {
    *ctx.out << "Добавлено записей " << table.RecordCount() - before << "\n";
    throw;
  }
  *ctx.out << "Добавлено записей " << table.RecordCount() - before << "\n";
  return 0;
}

const bool reg =
    RegisterCommand({"import", "import ДОКУМЕНТ.xml [РЕЕСТР]",
                     "Импорт талонов из документа: без РЕЕСТРА - новый реестр рядом с документом "
                     "(прежний сохраняется в копию jan.$1), с РЕЕСТРОМ - добавить талоны в него",
                     1, 2, RunImport});

}  // namespace
}  // namespace tilorm::cli
