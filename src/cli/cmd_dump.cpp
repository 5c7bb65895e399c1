// dump REGISTER: every live coupon as one JSON object per line, in file order.
#include <charconv>
#include <ostream>

#include "cli/cli.h"
#include "core/dates.h"
#include "core/errors.h"
#include "core/text.h"
#include "registers/coupon_table.h"
#include "registers/kinds.h"
#include "registers/layouts.h"
#include "storage/mtdbf.h"

namespace tilorm::cli {
namespace {

void JsonString(std::string& out, std::string_view s) {
  out.push_back('"');
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20)
          out += Format("\\u%04x", static_cast<unsigned char>(c));
        else
          out.push_back(c);
    }
  }
  out.push_back('"');
}

void JsonNumber(std::string& out, double v) {
  char buf[64];
  // to_chars without a format gives the shortest text that reads back to the same double, for
  // example 0.5 gives "0.5".
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void JsonValue(std::string& out, const TField& f) {
  const FieldValue v = f.Value();
  const TFieldType t = f.DataType();
  // A null day, or a value below 1, prints as null; any other value prints as the text FormatDMY
  // gives for that day.
  if (IsDayType(t)) {
    if (v.IsNull() || v.ToDouble() < 1)
      out += "null";
    else
      JsonString(out, FormatDMY(DayOf(v.ToDouble())));
  } else if (IsIntegerType(t)) {
    // Null integers and floats print as 0, so they cannot be told apart from a stored zero;
    // booleans, days and text keep their distinction.
    out += std::to_string(v.IsNull() ? 0 : v.ToInt64());
  } else if (IsFloatType(t)) {
    JsonNumber(out, v.IsNull() ? 0.0 : v.ToDouble());
  } else if (t == TFieldType::ftBoolean) {
    out += v.IsNull() ? "null" : (v.ToInt64() ? "true" : "false");
  } else {
    JsonString(out, v.IsNull() ? std::string() : v.ToString());
  }
}

int RunDump(Context& ctx) {
  bool deleted = false;
  std::string path;
  // --deleted may come before or after the register; a second plain word or any other dash word
  // throws.
  for (const std::string& a : ctx.args) {
    if (a == "--deleted")
      deleted = true;
    else if (!a.empty() && a[0] == '-')
      throw Exception("Неизвестный параметр: " + a);
    else if (path.empty())
      path = a;
    else
      throw Exception("Лишний аргумент: " + a);
  }
  if (path.empty()) throw Exception("Не указан реестр");
  TReadOnlyRegister reg(path);
  TmDbfTable& table = reg.table;
  const KindInfo* info = &reg.info;

  std::vector<const TField*> order;
  // Stored fields come first, in declared order, then the computed ones; only Coupon1 adds cQTW1
  // and only Coupon2 adds Childs.
  for (const FieldDecl& d : StoredFields(info->kind)) order.push_back(&table.FieldByName(d.name));
  std::vector<std::string> calc = {"cCERTIF", "FIO", "SUM"};
  if (info->kind == RegisterKind::Coupon1) calc.push_back("cQTW1");
  if (info->kind == RegisterKind::Coupon2) calc.push_back("Childs");
  for (const std::string& name : calc) order.push_back(&table.FieldByName(name));

  std::string line;
  // One line buffer is reused for every record and written out whole.
  auto write = [&](int recNo) {
    line = "{\"_recno\":" + std::to_string(recNo);
    for (const TField* f : order) {
      line += ',';
      JsonString(line, f->FieldName);
      line += ':';
      JsonValue(line, *f);
    }
    line += "}\n";
    *ctx.out << line;
  };
  if (deleted) {
    // The coupons a delete marked, still in the file until it is packed.
    table.ForEachDeleted([&](std::int32_t phys) { write(phys); });
  } else {
    ControlsHeld held(table);
    // _recno is the physical record number, the same number the --deleted branch prints.
    for (table.First(); !table.Eof(); table.Next()) write(table.PhysRecNo());
  }
  table.Close();
  return 0;
}

// Two arguments at most: the register and --deleted; RunDump's own loop rejects the other cases.
const bool reg = RegisterCommand({"dump", "dump [--deleted] РЕЕСТР",
                                  "Вывести талоны реестра: по объекту JSON на строку, в порядке файла; "
                                  "с --deleted — удалённые талоны, ещё не убранные упаковкой",
                                  1, 2, RunDump});

}  // namespace
}  // namespace tilorm::cli
