#include "registers/certificate_copy.h"

#include <vector>

#include "core/dates.h"
#include "core/text.h"

namespace tilorm {
namespace {

constexpr int kTargetCoupon32 = 32;

bool StartsWith(const std::string& name, const char* stem) {
  const std::string upper = UpperCase(name);
  return upper.rfind(stem, 0) == 0;
}

int DayOfField(const TField& f) {
  if (f.IsNull()) return 0;
  const int d = DayOf(f.AsDateTime());
  return IsEmptyDate(d) ? 0 : d;
}

void SetDay(TField& f, int day) {
  if (IsEmptyDate(day))
    f.Clear();
  else
    f.SetAsDateTime(static_cast<TDateTime>(day));
}

// The first day of the next observation of a child: the day after the
// source's observation of the child with the name's ninth character ended.
int NextObservationStart(const TDataSet& source, const std::string& targetName) {
  if (targetName.size() < 9) return 0;
  const TField* end = source.FindField("DATEEOBS" + targetName.substr(8));
  if (!end) return 0;
  const int last = DayOfField(*end);
  return IsEmptyDate(last) ? 0 : last + 1;
}

void CopyField(TField& dst, const TField& src, const TDataSet& source, int targetCode) {
  if (targetCode == kTargetCoupon32 && StartsWith(dst.FieldName, "DATEBOBS")) {
    SetDay(dst, NextObservationStart(source, dst.FieldName));
  } else if (targetCode == kTargetCoupon32 && StartsWith(dst.FieldName, "DATEEOBS")) {
    const int start = NextObservationStart(source, dst.FieldName);
    SetDay(dst, IsEmptyDate(start) ? 0 : IncMonth(start, 6));
  } else {
    dst.SetAsString(src.AsString());
  }
}

void SetZero(TDataSet& ds, const char* name) {
  if (TField* f = ds.FindField(name)) f->SetAsInteger(0);
}

}  // namespace

bool SameMeaning(std::string_view field, int sourceCode, int targetCode) {
  if (!SameText(field, "DREG")) return true;
  return sourceCode == targetCode || (sourceCode == 31 && targetCode == kTargetCoupon32);
}

void CopyCertificateCoupon(TDataSet& target, const TDataSet& source, int sourceCode, int targetCode) {
  const bool wasEditing = target.IsEditing();
  // What the coupon held, to put back when a value is refused part-way.
  std::vector<std::pair<TField*, FieldValue>> before;
  if (wasEditing)
    for (TField* f : target.Fields())
      if (!f->IsCalculated()) before.emplace_back(f, f->Value());
  target.Edit();
  try {
    for (TField* dst : target.Fields()) {
      // Calculated fields follow from the stored ones.
      if (dst->IsCalculated() || dst->ReadOnly) continue;
      const TField* src = source.FindField(dst->FieldName);
      if (!src || !SameMeaning(dst->FieldName, sourceCode, targetCode)) continue;
      CopyField(*dst, *src, source, targetCode);
    }
    // CHK first: SUM is calculated from it and would otherwise come back.
    SetZero(target, "CHK");
    SetZero(target, "SUM");
  } catch (...) {
    if (!wasEditing) {
      target.Cancel();
    } else {
      for (auto& [f, v] : before) {
        try {
          f->SetValue(v);
        } catch (...) {
          // putting back what was there; a field that refuses keeps its value
        }
      }
    }
    throw;
  }
}

bool SourceHasChildren(const TDataSet& source) { return source.FindField("CQNT") != nullptr; }

bool PositionOnCertificate(TmDbfTable& table, const std::string& key) {
  if (!table.Active()) return false;
  const std::vector<int> holders = table.KeyHolders("cCERTIF", key, 0);
  if (holders.empty()) return false;
  const int current = table.PhysRecNo();
  for (int h : holders)
    if (h == current) return true;
  const auto& entries = table.MainView().Entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].PhysRecNo == holders.front()) {
      table.SetRecNo(static_cast<int>(i) + 1);
      return true;
    }
  }
  return false;
}

}  // namespace tilorm
