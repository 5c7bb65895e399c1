// create REGISTER: an empty register of the kind its extension names. An
// existing file of that name is first copied to its safety copy, as New does.
#include "cli/cli.h"
#include "core/errors.h"
#include "core/text.h"
#include "registers/kinds.h"
#include "registers/layouts.h"
#include "storage/dbfcreate.h"
#include "storage/fileio.h"

namespace tilorm::cli {
namespace {

int RunCreate(Context& ctx) {
  const std::string& path = ctx.args[0];
  const KindInfo* kind = FindKindOfFile(path);
  if (!kind)
    throw Exception(Format("Неизвестный тип реестра \"%s\": расширение должно быть .001, .002, .031 или .032",
                           path.c_str()));
  if (fileio::Files().Exists(path)) fileio::CopyFileOver(path, SafetyCopyName(path));
  dbf::CreateTable(path, DeclaredFields(kind->kind), kRegisterVersion, 0, "", "dbMain");
  return 0;
}

const bool reg =
    RegisterCommand({"create", "create РЕЕСТР",
                     "Создать пустой реестр по расширению (.001, .002, .031, .032); прежний файл "
                     "сохраняется в копию (jan.001 -> jan.$$001)",
                     1, 1, RunCreate});

}  // namespace
}  // namespace tilorm::cli
