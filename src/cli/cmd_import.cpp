// import DOC.xml [REGISTER]: the coupons of a submission document into a new
// register beside the document (after the safety copy of one already
// there), or added to REGISTER after the kind check. The document's HEADER
// becomes the requisites of the settings file, as in the program.
#include <exception>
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
  if (ctx.args.size() == 2) {
    // Added to a register others may be working in: opened shared.
    table.SetExclusive(false);
    table.Open();
    // Only this import's coupons are counted: others may be adding theirs.
    const auto before = table.AppendedHere();
    try {
      importer.Load(table, &dm);
    } catch (...) {
      *ctx.out << "Добавлено записей " << table.AppendedHere() - before << "\n";
      throw;
    }
    *ctx.out << "Добавлено записей " << table.AppendedHere() - before << "\n";
    return 0;
  }
  // A new register is built beside the old one, held alone, and put in its
  // place only at the end: a kill leaves the old register as it was.
  KeepSafetyCopy(target, ImportSafetyCopyName(target, code));
  const std::string built = fileio::TempNameFor(target);
  table.TableName = built;
  try {
    table.CreateTable();
    table.SetExclusive(true);
    table.Open();
  } catch (...) {
    fileio::Files().Remove(built);
    throw;
  }
  // The coupons before an error stay, as in a register added to.
  std::exception_ptr failure;
  try {
    importer.Load(table, &dm);
  } catch (...) {
    failure = std::current_exception();
  }
  const int added = table.RecordCount();
  try {
    table.Close();
    fileio::ReadyToReplace(built, target);
    fileio::PutInPlace(built, target, true);
  } catch (...) {
    // The old register stays; the copy of the document that could not take
    // its place goes.
    fileio::Files().Remove(built);
    throw;
  }
  *ctx.out << "Добавлено записей " << added << "\n";
  if (failure) std::rethrow_exception(failure);
  return 0;
}

const bool reg =
    RegisterCommand({"import", "import ДОКУМЕНТ.xml [РЕЕСТР]",
                     "Импорт талонов из документа: без РЕЕСТРА - новый реестр рядом с документом "
                     "(прежний сохраняется в копию jan.$1), с РЕЕСТРОМ - добавить талоны в него",
                     1, 2, RunImport});

}  // namespace
}  // namespace tilorm::cli
