/*
 * Keeps the records of an in-memory dataset as a vector of owned blocks, each holding a stable id
 * and one value per data field, and serves them to the TDataSet cursor framework through its
 * Internal* and record-buffer overrides. Opening builds field definitions from the non-calculated
 * fields and empties the records, and closing drops them. index_ is the cursor shared by
 * navigation, posting and deletion; InternalFirst parks it at -1 and InternalLast at
 * records_.size(). SetFieldData normalizes values as they are written (text cut to the field size,
 * dates reduced to a day), and Locate compares stored values by field type.
 */
#include "storage/smTable.h"

#include <algorithm>

#include "core/dates.h"
#include "core/text.h"

namespace tilorm {

TmemDs::TmemDs() = default;

// Close can throw from the dataset framework, so the exception is swallowed here.
TmemDs::~TmemDs() {
  try {
    Close();
  } catch (...) {
    // A destructor must not throw.
  }
}

// Records exist only between an open and a close, so this pair empties the dataset and rebuilds
// the field definitions.
void TmemDs::Reopen() {
  Close();
  Open();
}

void TmemDs::InternalOpen() {
  // Opening again would rebuild the definitions and wipe the records, so an already open dataset
  // is left alone.
  if (open_) return;
  ClearFieldDefs();
  // Data fields are numbered from 1, skipping calculated fields. For example, fields A, calculated
  // B and C give definitions numbered 1 and 2.
  int no = 1;
  for (TField* f : Fields()) {
    if (f->IsCalculated()) continue;
    auto d = std::make_unique<TFieldDef>();
    d->name = f->FieldName;
    d->dataType = f->DataType();
    d->size = f->Size();
    d->required = f->Required;
    d->fieldNo = no++;
    AddFieldDef(std::move(d));
  }
  // This equals the number of definitions added, and it is the length every record's value vector
  // is sized to.
  fieldCount_ = static_cast<std::size_t>(no - 1);
  // The throw comes before open_ is set, so the dataset stays closed.
  if (fieldCount_ == 0) throw EDatabaseError(Name + ": Can't open: has no data fields");
  records_.clear();
  index_ = -1;
  BindFields(true);
  open_ = true;
}

void TmemDs::InternalClose() {
  records_.clear();
  // Fields are unbound only if InternalOpen bound them.
  if (open_) BindFields(false);
  open_ = false;
  index_ = -1;
}

int TmemDs::RecordCount() const { return open_ ? static_cast<int>(records_.size()) : 0; }

int TmemDs::RecNo() const {
  // A row being inserted has no place among the records yet.
  if (!open_ || State() == TDataSetState::dsInsert) return 0;
  if (records_.empty()) return 0;
  // Before-first (-1) reports 1, and after-last is clamped to the last row. For example, with 3
  // records and index_ 3, min(3, 2) + 1 gives 3.
  return index_ < 0 ? 1 : std::min(index_, static_cast<int>(records_.size()) - 1) + 1;
}

int TmemDs::RowNumber() const {
  if (!open_) return 0;
  if (State() == TDataSetState::dsInsert) {
    // An appended row comes after the last one, wherever the cursor was.
    if (ActiveBuffer().flag == TBookmarkFlag::bfEOF) return static_cast<int>(records_.size()) + 1;
    // This matches where InternalPost will put the row: index_ -1 clamps to 0, giving row 1.
    return std::clamp(index_, 0, static_cast<int>(records_.size())) + 1;
  }
  return RecNo();
}

// Every number is accepted while open, because SetRecNo does the range handling itself.
bool TmemDs::AcceptRecNo(int) const { return open_; }

void TmemDs::SetRecNo(int n) {
  // Out-of-range numbers go to the nearest end instead of being ignored.
  if (!open_) return;
  const int count = static_cast<int>(records_.size());
  // For example, with 5 records a request for 9 goes to Last, unless the cursor is already on row
  // 5.
  if (n > count) {
    if (RecNo() != count) Last();
    return;
  }
  if (n < 0) {
    if (RecNo() != 1) First();
    return;
  }
  if (n == RecNo()) return;
  TDataSet::SetRecNo(n);
}

// Converts the 1-based number to an index into records_.
void TmemDs::InternalSetRecNo(int n) { index_ = n - 1; }

void TmemDs::CopyOut(int index, TRecordBuffer& buf) const {
  const Block& b = *records_[static_cast<std::size_t>(index)];
  buf.values = b.values;
  // The bookmark is the block id, not the index, so it still finds the block after rows are
  // inserted or deleted before it.
  buf.bookmark = b.id;
  buf.flag = TBookmarkFlag::bfCurrent;
}

TGetResult TmemDs::GetRecord(TRecordBuffer& buf, TGetMode mode, bool doCheck) {
  const int count = static_cast<int>(records_.size());
  const TGetResult r = StepPosition(index_, count, mode, [](int) { return false; });
  // With doCheck a grError throws instead of being returned; only grOK copies the record at index_
  // into buf.
  if (r == TGetResult::grError && doCheck) throw EDatabaseError("No Records");
  if (r == TGetResult::grOK) CopyOut(index_, buf);
  return r;
}

bool TmemDs::GetRecordAt(int row, TRecordBuffer& buf) {
  // An out-of-range row returns false and leaves buf untouched.
  if (row < 0 || row >= static_cast<int>(records_.size())) return false;
  CopyOut(row, buf);
  return true;
}

void TmemDs::InternalInitRecord(TRecordBuffer& buf) {
  buf.data.clear();
  buf.values.assign(fieldCount_, FieldValue());
  // -1 marks a record with no block yet; posted ids start at 1.
  buf.bookmark = -1;
  buf.flag = TBookmarkFlag::bfInserted;
}

FieldValue TmemDs::GetFieldData(const TField& field, const TRecordBuffer& buf) const {
  auto i = static_cast<std::size_t>(field.FieldNo() - 1);
  // A buffer shorter than the field's slot reads as null.
  if (i >= buf.values.size()) return FieldValue();
  const FieldValue& v = buf.values[i];
  // A stored date of 0 reads as null, so the zero day shows as empty.
  if ((field.DataType() == TFieldType::ftDate || field.DataType() == TFieldType::ftDateTime) && !v.IsNull() &&
      v.ToDouble() == 0)
    return FieldValue();
  return v;
}

void TmemDs::SetFieldData(TField& field, TRecordBuffer& buf, const FieldValue& v) {
  auto i = static_cast<std::size_t>(field.FieldNo() - 1);
  // The buffer grows to at least fieldCount_ entries.
  if (buf.values.size() <= i) buf.values.resize(fieldCount_ > i ? fieldCount_ : i + 1);
  FieldValue stored = v;
  if (!v.IsNull()) {
    const TFieldType t = field.DataType();
    if (IsTextType(t))
      stored = FieldValue(CutChars(v.ToString(), static_cast<std::size_t>(field.Size())));
    else if (t == TFieldType::ftDate)  // dates up to 30.12.1899 are the empty date
      stored = v.ToDouble() >= 1 ? FieldValue(static_cast<long long>(DayOf(v.ToDouble()))) : FieldValue();
    else if (IsDayType(t))
      stored = v.ToDouble() > 0 ? v : FieldValue();
  }
  buf.values[i] = stored;
}

void TmemDs::InternalPost() {
  const TRecordBuffer& buf = ActiveBuffer();
  const int count = static_cast<int>(records_.size());
  if (State() == TDataSetState::dsEdit) {
    // An edit writes back into the block at the current row, clamped to the valid range; the count
    // check comes before any indexing.
    int at = std::max(0, std::min(RecNo() - 1, count - 1));
    if (count == 0) return;
    records_[static_cast<std::size_t>(at)]->values = buf.values;
    return;
  }
  auto block = std::make_unique<Block>();
  block->id = nextId_++;
  block->values = buf.values;
  // The resize ensures a short buffer still yields exactly fieldCount_ values.
  block->values.resize(fieldCount_);
  // Before-first (-1) inserts at the front, and after-last (size) appends. The cursor then rests
  // on the new row.
  int at = std::clamp(index_, 0, count);
  records_.insert(records_.begin() + at, std::move(block));
  index_ = at;
}

void TmemDs::InternalDelete() {
  const int count = static_cast<int>(records_.size());
  // A cursor before the first or after the last row deletes nothing.
  if (index_ < 0 || index_ >= count) return;
  records_.erase(records_.begin() + index_);
  // Deleting the last row moves the cursor onto the new last row; in an emptied dataset it becomes
  // -1.
  if (index_ >= static_cast<int>(records_.size())) --index_;
}

// This is a linear scan. Ids are unique because nextId_ only grows and is not reset by opening.
int TmemDs::IndexOfBookmark(TBookmark b) const {
  for (std::size_t i = 0; i < records_.size(); ++i)
    if (records_[i]->id == b) return static_cast<int>(i);
  return -1;
}

void TmemDs::InternalGotoBookmark(TBookmark b) {
  int i = IndexOfBookmark(b);
  // A bookmark whose block was deleted, or was cleared by reopening, is no longer found.
  if (i < 0) throw EAbort();
  index_ = i;
}

namespace {

bool TextMatches(const std::string& stored, const std::string& wanted, TLocateOptions options) {
  std::string a = stored, b = wanted;
  if (options & loCaseInsensitive) {
    a = UpperCase(a);
    b = UpperCase(b);
  }
  // With a partial key, the stored text is cut to the wanted length. For example, "Smithson" is
  // cut to "Smith" when "Smith" is wanted.
  if (options & loPartialKey) a = CutChars(a, CharCount(b));
  return a == b;
}

}  // namespace

bool TmemDs::Locate(const std::string& fieldName, const FieldValue& value, TLocateOptions options) {
  CheckBrowseMode();
  TField& f = FieldByName(fieldName);
  // A null value never matches and leaves the cursor where it is.
  if (value.IsNull()) return false;
  const int count = static_cast<int>(records_.size());
  const auto slot = static_cast<std::size_t>(f.FieldNo() - 1);
  const TFieldType t = f.DataType();
  const bool isText = IsTextType(t);
  // Non-text values are read as the field would read them typed in.
  FieldValue want = value;
  // Text given for a date field must parse as day.month.year, and text for other non-text fields
  // must parse as a number; otherwise it throws.
  if (!isText && value.IsText()) {
    if (t == TFieldType::ftDate || t == TFieldType::ftDateTime) {
      auto d = ParseDMY(value.Text());
      if (!d) throw EConvertError(NotADateMessage(value.Text()));
      want = FieldValue(static_cast<long long>(*d));
    } else {
      double d = 0;
      if (!ParseDouble(value.Text(), d)) throw InvalidInteger(value.Text());
      want = FieldValue(d);
    }
  }
  int found = -1;
  // The loop stops at the first hit. A field whose FieldNo is not positive is never searched.
  for (int i = 0; i < count && found < 0 && f.FieldNo() > 0; ++i) {
    const auto& vals = records_[static_cast<std::size_t>(i)]->values;
    if (slot >= vals.size() || vals[slot].IsNull()) continue;
    const FieldValue& v = vals[slot];
    bool hit = false;
    if (isText)
      hit = TextMatches(v.ToString(), want.ToString(), options);
    else if (IsIntegerType(t))
      hit = v.ToInt64() == static_cast<long long>(want.ToDouble());
    else if (t == TFieldType::ftDate)
      hit = DayOf(v.ToDouble()) == DayOf(want.ToDouble());
    else if (IsFloatType(t) || IsDayType(t))
      hit = v.ToDouble() == want.ToDouble();
    if (hit) found = i;
  }
  // When nothing is found the cursor moves to the last record rather than staying put.
  if (found >= 0) {
    SetRecNo(found + 1);
  } else if (count > 0) {
    Last();
  }
  return found >= 0;
}

}  // namespace tilorm
