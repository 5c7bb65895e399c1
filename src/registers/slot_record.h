// A record with a fixed list of fields, resolved by name once: the walks
// over a whole register (the check) read and write dozens of fields per
// coupon, and the dataset's own reads cost a field lookup, its state
// checks and a value copy each time.
//
// Made over a dataset, a field not written yet reads as DataSetRecord
// reads it, from the dataset's current record, taken once per record (until
// Reset). Made over a list of declared fields (a child row), a field not
// written reads empty. What is written is kept in the record only and read
// back as a MapRecord reads its values; the dataset is never written.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "registers/field_name_hash.h"
#include "registers/record.h"
#include "storage/dataset.h"
#include "storage/fieldtype.h"

namespace tilorm {

class SlotRecord : public CouponRecord {
 public:
  // The dataset's fields (calculated ones included), read from its current
  // record. The dataset must keep its fields while the record is used.
  explicit SlotRecord(TDataSet& source);
  // The declared fields, empty until written.
  explicit SlotRecord(const FieldDecls& fields);
  SlotRecord(const SlotRecord&) = delete;
  SlotRecord& operator=(const SlotRecord&) = delete;

  // Forgets what was read and written: the dataset's next record, or an
  // empty row.
  void Reset();
  // The dataset's calculated fields worked out here instead, by `calculate`
  // on the record's stored values, once per record and only when one is
  // read: the caller may then switch the dataset's own calculation off.
  void CalculateWith(std::function<void(CouponRecord&)> calculate);

  // A field's place, for a caller that reaches the same fields on every
  // record; -1 when the record has no such field. A record made over
  // declared fields has each in its place in the list.
  int Place(std::string_view field) const { return names_.Find(field); }
  // Tells records apart for a caller keeping places: no two records alive
  // at once, nor one after another, share it.
  unsigned Identity() const { return identity_; }
  std::string TextAt(int place) const;
  long long IntAt(int place) const;
  int DateAt(int place) const;
  double FloatAt(int place) const;
  void SetTextAt(int place, const std::string& value);
  void SetNumberAt(int place, double value);

  std::string Text(std::string_view field) const override;
  long long Int(std::string_view field) const override;
  int Date(std::string_view field) const override;
  double Float(std::string_view field) const override;
  void SetText(std::string_view field, const std::string& value) override;
  void SetInt(std::string_view field, long long value) override;
  void SetDate(std::string_view field, int dayNumber) override;
  void SetFloat(std::string_view field, double value) override;

 private:
  struct Slot {
    const TField* field = nullptr;  // nullptr: a declared field of a row
    // A text, date or whole-number field of the dataset's own (not
    // calculated): read from the bytes it stores.
    bool storedText = false;
    bool storedDate = false;
    bool storedInt = false;
    unsigned readIn = 0;     // the record the base value was read in
    unsigned writtenIn = 0;  // the record `written` belongs to
    unsigned textIn = 0;     // the record `text` was made in
    FieldValue base;
    std::string text;  // the base value as Text reads it
    WrittenValue written;
  };
  // nullptr for a name the record does not have.
  Slot* Find(std::string_view field) const;
  WrittenValue& Write(std::string_view field);
  WrittenValue& WrittenAt(int place);
  const WrittenValue* Other(std::string_view field) const;
  const FieldValue& Base(Slot& s) const;
  const std::string& BaseText(Slot& s) const;
  int BaseDate(Slot& s) const;
  long long BaseInt(Slot& s) const;
  void Calculate() const;
  class StoredView;

  FieldNameIndex names_;
  mutable std::vector<Slot> slots_;
  // Written names the record has no field for, kept all the same: a later
  // rule may read what an earlier one wrote.
  std::vector<std::pair<std::string, WrittenValue>> others_;
  unsigned identity_;
  unsigned record_ = 1;
  std::function<void(CouponRecord&)> calculate_;
  mutable unsigned calculatedIn_ = 0;
};

}  // namespace tilorm
