// restore REGISTER RECNO: brings back the deleted coupon at that physical
// record (dump's _recno, from 0); only its flag byte changes in the file.
#include <ostream>

#include "cli/cli.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/text.h"
#include "registers/coupon_table.h"
#include "registers/deleted_coupons.h"
#include "registers/kinds.h"
#include "storage/mtdbf.h"

namespace tilorm::cli {
namespace {

int RunRestore(Context& ctx) {
  const std::string& path = ctx.args[0];
  const std::string& number = ctx.args[1];
  long long recNo = -1;
  if (!ParseInt64(number, recNo) || recNo < 0 || recNo > 0x7fffffff)
    throw Exception("Номер записи «" + number + "» не является целым числом от 0");
  const KindInfo* info = FindKindOfFile(path);
  if (!info) throw Exception("Неизвестный тип реестра: " + path);
  // Others may have the register open: shared, and the record locked for
  // the write as a save from the card locks it.
  TmDbfTable table;
  table.Name = "dbMain";
  table.TableName = path;
  table.SetExclusive(false);
  CouponTable coupons(table, RulesOf(info->kind));
  coupons.Install();
  table.Open();
  RestoreCoupon(coupons, static_cast<int>(recNo));
  *ctx.out << "Восстановлен талон " << table.FieldByName("cCERTIF").AsString() << " ("
           << table.FieldByName("FIO").AsString() << ")\n";
  table.Close();
  return 0;
}

const bool reg = RegisterCommand({"restore", "restore РЕЕСТР НОМЕР_ЗАПИСИ",
                                  "Восстановить удалённый талон: номер записи — _recno из dump --deleted", 2,
                                  2, RunRestore});

}  // namespace
}  // namespace tilorm::cli
