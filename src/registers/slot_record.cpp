/*
 * Keeps one coupon's field values in slots, each at its field's place in a name index, so callers
 * read and write by place or by name without the dataset's lookup on every read. Each slot records
 * the record number in which its base value, its text and its written value were set. Reset moves
 * to the next number, so every cached value goes stale at once without a pass over the slots.
 * Reads take the value written in the current record first, then the cached base value, then the
 * stored bytes or the field's value. Calculated fields may be worked out by a callback, through a
 * view that sees only base values and can set only calculated fields.
 */
#include "registers/slot_record.h"

#include <atomic>

#include "core/text.h"
#include "registers/coupon_table.h"

namespace tilorm {

namespace {
// Records are made on the window's check thread as well.
std::atomic<unsigned> lastIdentity{0};
}  // namespace

// Slots and names are pushed in the same field order, so a name's index in names_ is its slot's
// place.
SlotRecord::SlotRecord(TDataSet& source) : identity_(++lastIdentity) {
  std::vector<std::string_view> names;
  for (const TField* f : source.Fields()) {
    names.push_back(f->FieldName);
    Slot& s = slots_.emplace_back();
    s.field = f;
    // Only stored fields get these fast paths; a calculated field is always read through Base.
    s.storedText = !f->IsCalculated() && IsTextType(f->DataType());
    s.storedDate = !f->IsCalculated() && IsDateType(f->DataType());
    s.storedInt = !f->IsCalculated() && IsIntegerType(f->DataType());
  }
  names_.Build(names);
}

// Slots have no field, and their stamps are 0 while record_ starts at 1, so every slot reads empty
// until written.
SlotRecord::SlotRecord(const FieldDecls& fields) : identity_(++lastIdentity) {
  std::vector<std::string_view> names;
  for (const FieldDecl& f : fields) names.push_back(f.name);
  slots_.resize(fields.size());
  names_.Build(names);
}

// Bumping record_ makes every readIn, writtenIn and textIn stale. Resetting the stamps at the wrap
// keeps a stamp set 2^32 records earlier from matching again. The identity does not change.
void SlotRecord::Reset() {
  // Numbering the records spares a pass over the slots; on the wrap every
  // slot is emptied instead.
  if (++record_ == 0) {
    for (Slot& s : slots_) s.readIn = s.writtenIn = s.textIn = 0;
    calculatedIn_ = 0;
    record_ = 1;
  }
  others_.clear();
}

// slots_ is mutable, so a const lookup can hand back a writable slot for the caches.
SlotRecord::Slot* SlotRecord::Find(std::string_view field) const {
  const int i = names_.Find(field);
  return i < 0 ? nullptr : &slots_[static_cast<std::size_t>(i)];
}

// What a calculation sees: the stored values of the record, and where its
// results go, the calculated fields' values as the dataset would hold them.
class SlotRecord::StoredView : public CouponRecord {
 public:
  // Reads go to BaseText and Base, never to written values, so a calculation sees only what the
  // record stores.
  explicit StoredView(const SlotRecord& r) : r_(r) {}
  std::string Text(std::string_view f) const override {
    Slot* s = r_.Find(f);
    return s ? r_.BaseText(*s) : std::string();
  }
  long long Int(std::string_view f) const override {
    Slot* s = r_.Find(f);
    return s ? RecordInt(r_.Base(*s)) : 0;
  }
  int Date(std::string_view f) const override {
    Slot* s = r_.Find(f);
    return s ? RecordDate(r_.Base(*s)) : 0;
  }
  double Float(std::string_view f) const override {
    Slot* s = r_.Find(f);
    return s ? RecordFloat(r_.Base(*s)) : 0;
  }
  void SetText(std::string_view f, const std::string& v) override { Put(f, FieldValue(v)); }
  void SetInt(std::string_view f, long long v) override { Put(f, FieldValue(v)); }
  void SetDate(std::string_view f, int d) override {
    // An empty date is null, as the dataset holds it.
    if (d < 1)
      Put(f, FieldValue());
    else
      Put(f, FieldValue(d));
  }
  void SetFloat(std::string_view f, double v) override { Put(f, FieldValue(v)); }

 private:
  // A name that is missing, belongs to a declared row, or is a stored field is ignored, so a
  // calculation cannot overwrite stored values. Zeroing textIn makes the next Text rebuild from
  // the new base.
  void Put(std::string_view f, const FieldValue& v) {
    Slot* s = r_.Find(f);
    if (!s || !s->field || !s->field->IsCalculated()) return;
    s->base = v;
    s->textIn = 0;
  }
  const SlotRecord& r_;
};

// Zeroing calculatedIn_ forces a new calculation on the next read, because record_ is never 0.
void SlotRecord::CalculateWith(std::function<void(CouponRecord&)> calculate) {
  calculate_ = std::move(calculate);
  calculatedIn_ = 0;
}

// calculatedIn_ and the slots' readIn are set before the callback runs. A calculated field read
// inside it therefore returns its current base instead of starting another calculation. Results
// the callback does not set read as empty, not as the previous record's values.
void SlotRecord::Calculate() const {
  calculatedIn_ = record_;
  for (Slot& s : slots_) {
    if (!s.field || !s.field->IsCalculated()) continue;
    s.base = FieldValue();
    s.readIn = record_;
  }
  StoredView view(*this);
  calculate_(view);
}

// For a calculated field with a callback, the first such read in a record runs Calculate for all
// of them together.
const FieldValue& SlotRecord::Base(Slot& s) const {
  if (s.readIn == record_) return s.base;
  if (calculate_ && s.field && s.field->IsCalculated()) {
    if (calculatedIn_ != record_) Calculate();
    return s.base;
  }
  // A declared row's slot has no field and caches an empty value.
  s.base = s.field ? s.field->Value() : FieldValue();
  s.readIn = record_;
  return s.base;
}

// storedInt is set only when a field exists. If StoredInt gives nothing, the value is read through
// Base instead.
long long SlotRecord::BaseInt(Slot& s) const {
  if (s.storedInt && s.readIn != record_)
    if (const auto v = s.field->DataSet()->StoredInt(*s.field)) {
      // Kept as the value the field gives.
      s.base = FieldValue(*v);
      s.readIn = record_;
      return *v;
    }
  return RecordInt(Base(s));
}

// textIn is stamped before the text is built. Stored fields try their bytes first and fall back to
// formatting the base value.
const std::string& SlotRecord::BaseText(Slot& s) const {
  if (s.textIn == record_) return s.text;
  s.textIn = record_;
  if (!s.field)
    s.text.clear();
  else if (!s.storedText || !StoredRecordText(*s.field, s.text))
    s.text = RecordText(*s.field, Base(s));
  return s.text;
}

int SlotRecord::BaseDate(Slot& s) const {
  // An empty date has no stored day: its value is kept as any other.
  if (s.storedDate && s.readIn != record_)
    if (const auto day = s.field->DataSet()->StoredDay(*s.field)) {
      // Kept as the value the field gives.
      s.base = *day > 0 ? FieldValue(*day) : FieldValue();
      s.readIn = record_;
      return *day;
    }
  return RecordDate(Base(s));
}

// Only the first write to a slot in a record clears its flags; later writes in the same record
// build on them.
WrittenValue& SlotRecord::WrittenAt(int place) {
  Slot& s = slots_[static_cast<std::size_t>(place)];
  if (s.writtenIn != record_) {
    // The text keeps its room for the next coupon's write.
    s.written.hasText = s.written.hasNumber = false;
    s.writtenIn = record_;
  }
  return s.written;
}

WrittenValue& SlotRecord::Write(std::string_view field) {
  // A name outside the record is matched case-insensitively among others_ and appended when new.
  if (const int p = Place(field); p >= 0) return WrittenAt(p);
  for (auto& [name, value] : others_)
    if (SameText(name, field)) return value;
  return others_.emplace_back(std::string(field), WrittenValue()).second;
}

const WrittenValue* SlotRecord::Other(std::string_view field) const {
  for (const auto& [name, value] : others_)
    if (SameText(name, field)) return &value;
  return nullptr;
}

std::string SlotRecord::TextAt(int place) const {
  Slot& s = slots_[static_cast<std::size_t>(place)];
  return s.writtenIn == record_ ? s.written.Text() : BaseText(s);
}

long long SlotRecord::IntAt(int place) const {
  Slot& s = slots_[static_cast<std::size_t>(place)];
  return s.writtenIn == record_ ? s.written.Int() : BaseInt(s);
}

int SlotRecord::DateAt(int place) const {
  Slot& s = slots_[static_cast<std::size_t>(place)];
  // A written date is kept as a number, so it is read back through Int.
  return s.writtenIn == record_ ? static_cast<int>(s.written.Int()) : BaseDate(s);
}

double SlotRecord::FloatAt(int place) const {
  Slot& s = slots_[static_cast<std::size_t>(place)];
  return s.writtenIn == record_ ? s.written.Float() : RecordFloat(Base(s));
}

void SlotRecord::SetTextAt(int place, const std::string& value) { WrittenAt(place).SetText(value); }
void SlotRecord::SetNumberAt(int place, double value) { WrittenAt(place).SetNumber(value); }

std::string SlotRecord::Text(std::string_view field) const {
  if (const int p = Place(field); p >= 0) return TextAt(p);
  const WrittenValue* v = Other(field);
  return v ? v->Text() : std::string();
}

long long SlotRecord::Int(std::string_view field) const {
  if (const int p = Place(field); p >= 0) return IntAt(p);
  const WrittenValue* v = Other(field);
  return v ? v->Int() : 0;
}

int SlotRecord::Date(std::string_view field) const {
  if (const int p = Place(field); p >= 0) return DateAt(p);
  const WrittenValue* v = Other(field);
  return v ? static_cast<int>(v->Int()) : 0;
}

double SlotRecord::Float(std::string_view field) const {
  if (const int p = Place(field); p >= 0) return FloatAt(p);
  const WrittenValue* v = Other(field);
  return v ? v->Float() : 0;
}

void SlotRecord::SetText(std::string_view field, const std::string& value) { Write(field).SetText(value); }
void SlotRecord::SetInt(std::string_view field, long long value) {
  // Converted to double, because WrittenValue holds all numbers the same way.
  Write(field).SetNumber(static_cast<double>(value));
}
void SlotRecord::SetDate(std::string_view field, int dayNumber) { Write(field).SetNumber(dayNumber); }
void SlotRecord::SetFloat(std::string_view field, double value) { Write(field).SetNumber(value); }

}  // namespace tilorm
