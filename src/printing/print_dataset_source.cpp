/*
 * Adapts a dataset to the report engine's data source. Moves pass straight to the dataset, a field
 * is addressed by its position in the dataset's field list, and each value is converted by the
 * field's type, with a null value and any failed conversion handled apart.
 */
#include "printing/print_dataset_source.h"

#include "storage/dataset.h"

namespace tilorm {

void TDataSetSource::First() { ds_.First(); }

void TDataSetSource::Next() { ds_.Next(); }

// An inactive dataset counts as being at its end, so the report prints no rows from it.
bool TDataSetSource::Eof() const { return !ds_.Active() || ds_.Eof(); }

int TDataSetSource::FieldIndex(std::string_view name) const {
  const TField* f = ds_.FindField(name);
  if (!f) return -1;
  const auto& all = ds_.Fields();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == f) return static_cast<int>(i);
  return -1;
}

TReportValue TDataSetSource::FieldAt(int index) const {
  const auto& all = ds_.Fields();
  if (index < 0 || static_cast<std::size_t>(index) >= all.size() || !ds_.Active()) return {};
  const TField& f = *all[static_cast<std::size_t>(index)];
  const FieldValue v = f.Value();
  if (v.IsNull()) return {};
  try {
    const TFieldType t = f.DataType();
    if (IsDayType(t)) {
      const double d = v.ToDouble();
      // A day value below 1 prints empty; a value of 45000.7 becomes day 45000 through the integer
      // cast.
      return d < 1 ? TReportValue{} : TReportValue::Date(static_cast<int>(d));
    }
    if (IsNumberType(t)) return TReportValue::Num(v.ToDouble());
    if (t == TFieldType::ftBoolean) return TReportValue::Num(v.ToInt64() ? 1 : 0);
    return TReportValue::Str(v.IsText() ? v.Text() : v.ToString());
  } catch (const std::exception&) {
    return TReportValue::Str(v.ToString());
  }
}

}  // namespace tilorm
