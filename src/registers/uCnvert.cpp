#include "registers/uCnvert.h"

#include <array>
#include <vector>

#include "core/dates.h"
#include "core/errors.h"
#include "core/scope.h"
#include "core/text.h"
#include "storage/dbfformat.h"
#include "storage/fileio.h"

namespace tilorm {
namespace {

// Registers before version 2 kept sick-leave and exchange card dates that
// the checks of today refuse (the year must be 2005 or later).
constexpr int kFirstValidDateYear = 2005;

// One column of the old file and where its text goes.
struct Column {
  TField* from = nullptr;
  TField* to = nullptr;  // nullptr: the new layout has no such column
  bool zeroIsEmpty = false;
  bool emptyBefore2005 = false;
  // Both columns alike (type, width, decimals, code page) and no rule on
  // the value: the bytes are copied as they are, which reads back as the
  // same text without decoding and encoding every value.
  bool asBytes = false;
};

const dbf::DbfColumn* ColumnOf(const TmDbfTable& t, const TField& f) {
  const int no = f.FieldNo();
  const auto& cols = t.Layout().columns;
  return no >= 1 && static_cast<std::size_t>(no) <= cols.size() ? &cols[no - 1] : nullptr;
}

bool SameColumn(const TmDbfTable& from, const TField& f, const TmDbfTable& to, const TField& t) {
  const dbf::DbfColumn* a = ColumnOf(from, f);
  const dbf::DbfColumn* b = ColumnOf(to, t);
  if (!a || !b || from.AnsiTable() != to.AnsiTable()) return false;
  if (a->type != b->type || a->width != b->width || a->decimals != b->decimals) return false;
  if (a->type == 'C') return t.DataType() == TFieldType::ftString && t.Size() >= static_cast<int>(b->width);
  return a->type == 'N' || a->type == 'D';
}

void DecideBytes(std::vector<Column>& plan, const TmDbfTable& sender, const TmDbfTable& oldDs) {
  for (Column& c : plan)
    c.asBytes = c.to && !c.zeroIsEmpty && !c.emptyBefore2005 && SameColumn(oldDs, *c.from, sender, *c.to);
}

TField* StoredField(TDataSet& ds, const std::string& name) {
  TField* f = ds.FindField(name);
  return f && !f->IsCalculated() ? f : nullptr;
}

std::vector<Column> PlanByName(TmDbfTable& sender, TmDbfTable& oldDs) {
  std::vector<Column> plan;
  for (TField* f : oldDs.Fields()) {
    if (f->IsCalculated()) continue;
    Column c;
    c.from = f;
    c.to = StoredField(sender, f->FieldName);
    // Old files kept the sick-leave number as a number: "0" is none.
    c.zeroIsEmpty = SameText(f->FieldName, "NLEAF");
    plan.push_back(c);
  }
  return plan;
}

// The step from a version below 2 to version 2, folded into the plan.
void AddVersion2Rules(std::vector<Column>& plan, TmDbfTable& sender, RegisterKind kind) {
  TField* oldCount = nullptr;
  for (Column& c : plan) {
    if (SameText(c.from->FieldName, "DLEAF") || SameText(c.from->FieldName, "DCARD"))
      c.emptyBefore2005 = true;
    if (SameText(c.from->FieldName, "CQNT")) oldCount = c.from;
  }
  if (kind != RegisterKind::Coupon2 || !oldCount) return;
  // Coupon 2 counted all the mother's children in CQNT; that count is BQNT
  // now. An old BQNT of its own is overridden.
  TField* children = StoredField(sender, "BQNT");
  if (!children) return;
  for (Column& c : plan)
    if (c.to == children) c.to = nullptr;
  Column c;
  c.from = oldCount;
  c.to = children;
  plan.push_back(c);
}

std::string ColumnText(const Column& c) {
  std::string text = c.from->AsString();
  if (c.zeroIsEmpty && Trim(text) == "0") return std::string();
  if (c.emptyBefore2005 && !text.empty()) {
    std::optional<int> day = ParseDMY(text);
    if (!day || *day < 1 || YearOf(*day) < kFirstValidDateYear) return std::string();
  }
  return text;
}

}  // namespace

void CopyRecordsByName(TmDbfTable& sender, TmDbfTable& oldDs, std::uint8_t oldVers, RegisterKind kind,
                       const ConvertProgress& progress) {
  ScopeExit finish([&progress] {
    if (progress.finished) progress.finished();
  });
  if (oldVers > kRegisterVersion)
    throw EDBFError(Format(TmDbfTable::kNewerVersion, oldDs.TableName.c_str(), oldVers, kRegisterVersion));

  std::vector<Column> plan = PlanByName(sender, oldDs);
  if (oldVers < 2) AddVersion2Rules(plan, sender, kind);
  DecideBytes(plan, sender, oldDs);

  const int total = oldDs.RecordCount();
  int done = 0;
  // Held still, the old file is read ahead in large blocks.
  ControlsHeld still(oldDs);
  auto cancel = [&sender] {
    try {
      if (sender.IsEditing()) sender.Cancel();
    } catch (...) {
      // called on the way out of a failure: that one is reported, not this
    }
  };
  try {
    for (oldDs.First(); !oldDs.Eof(); oldDs.Next()) {
      sender.Append();
      for (const Column& c : plan) {
        if (!c.to) continue;
        if (c.asBytes) {
          sender.SetColumnBytes(*c.to, oldDs.ColumnBytes(*c.from));
          continue;
        }
        // An empty value is left unassigned: the new record's column then
        // reads empty whatever its type, and a child-heavy layout copies
        // far fewer values.
        std::string text = ColumnText(c);
        if (!text.empty()) c.to->SetAsString(text);
      }
      sender.Post();
      ++done;
      if (progress.step) progress.step(done, total);
    }
  } catch (const EAbort&) {
    cancel();
    throw;
  } catch (const std::exception& e) {
    cancel();
    throw Exception(Format("Преобразование реестра остановлено на записи %d из %d: %s", done + 1, total,
                           DisplayMessage(e.what()).c_str()));
  }
}

void InstallConverter(TmDbfTable& table, RegisterKind kind, ConvertProgress progress) {
  table.OnUserConvert = [kind, progress = std::move(progress)](TmDbfTable& sender, TmDbfTable& oldDs,
                                                               std::uint8_t oldVers) {
    CopyRecordsByName(sender, oldDs, oldVers, kind, progress);
  };
}

std::uint8_t RegisterFileVersion(const std::string& path) {
  if (!fileio::Files().Exists(path)) throw EDBFError("Open: Table file not found");
  auto f = fileio::Files().Open(path, fileio::Access::ReadOnly, fileio::Share::Shared);
  std::array<std::uint8_t, dbf::kHeaderSize> h{};
  f->ReadExact(0, h.data(), h.size());
  return h[dbf::kHdrVersion];
}

}  // namespace tilorm
