/*
 * Implements the dataset base: the state selects which record buffer field reads and writes use,
 * the storage's protected operations supply and store records, and the base drives opening, moves
 * and the insert/edit/post/cancel/delete cycle around them. Every record fetched through FetchInto
 * or FetchRow gets its calculated fields computed before anyone reads it. Moves, refreshes and new
 * records first pass through CheckBrowseMode, which posts or cancels a pending edit. Changes reach
 * bound controls through DataEvent, which is held back while controls are disabled and replayed as
 * one event when they are enabled again. TDisplayRow briefly redirects reads to another row
 * without moving the current record.
 */
#include "storage/dataset.h"

#include <algorithm>
#include <cstdlib>

#include "core/scope.h"
#include "core/text.h"

namespace tilorm {
namespace {

// The states in which WriteField and UpdateRecord accept work; browse, inactive, old-value and
// opening states refuse with kNotEditing.
bool IsWriteState(TDataSetState s) {
  switch (s) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsSetKey:
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsFilter:
    case TDataSetState::dsNewValue:
    case TDataSetState::dsInternalCalc:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ================================================================ TDataSet

TDataSet::TDataSet() = default;

// Walks copies of the lists, so that a link or source changing them during UpdateState does not
// disturb the loop; each source loses its dataset before its links update, so they see it gone.
TDataSet::~TDataSet() {
  for (TDataSource* src : std::vector<TDataSource*>(sources_)) {
    src->dataSet_ = nullptr;
    for (TDataLink* l : std::vector<TDataLink*>(src->links_)) l->UpdateState();
  }
}

// ---------------------------------------------------------------- field access

const TRecordBuffer* TDataSet::ReadBuffer() const {
  // States with a buffer of their own win over a display row, so a calculation or filter handler
  // running while the grid paints still reads the record it works on.
  switch (state_) {
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsInternalCalc:
      return calcBuffer_;
    case TDataSetState::dsOldValue:
      return &old_;
    case TDataSetState::dsNewValue:
      return &active_;
    case TDataSetState::dsFilter:
      return filterBuffer_;
    default:
      break;
  }
  // An active TDisplayRow decides even when its buffer is null: the fields of an unreadable row
  // then read as null.
  if (displaying_) return displayBuffer_;
  switch (state_) {
    case TDataSetState::dsBrowse:
      return hasRecord_ ? &active_ : nullptr;
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      return &active_;
    default:
      return nullptr;
  }
}

// Browse and inactive states give nullptr, which WriteField turns into kNotEditing.
TRecordBuffer* TDataSet::WriteBuffer() {
  switch (state_) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsNewValue:
    case TDataSetState::dsSetKey:
      return &active_;
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsInternalCalc:
      return calcBuffer_;
    case TDataSetState::dsFilter:
      return filterBuffer_;
    default:
      return nullptr;
  }
}

// Calculated fields come from the buffer's calc slots by calcIndex_; a slot beyond the vector (a
// buffer never calculated) reads as null, as does an unbound stored field.
FieldValue TDataSet::ReadField(const TField& f) const {
  const TRecordBuffer* b = ReadBuffer();
  if (!b) return FieldValue();
  if (f.IsCalculated()) {
    auto i = static_cast<std::size_t>(f.calcIndex_);
    return f.calcIndex_ >= 0 && i < b->calc.size() ? b->calc[i] : FieldValue();
  }
  if (f.fieldNo_ <= 0) return FieldValue();
  return GetFieldData(f, *b);
}

// The base keeps no stored bytes; storages that do override these four.
std::optional<TDataSet::TStoredText> TDataSet::StoredText(const TField&) const { return std::nullopt; }

std::optional<std::string_view> TDataSet::StoredDate(const TField&) const { return std::nullopt; }

std::optional<int> TDataSet::StoredDay(const TField&) const { return std::nullopt; }

std::optional<long long> TDataSet::StoredInt(const TField&) const { return std::nullopt; }

// Reads one field as another state would, for example dsOldValue to see old_; the state is
// restored on return without any DataEvent, which is why the const object is changed through a
// cast.
FieldValue TDataSet::ReadFieldIn(const TField& f, TDataSetState s) const {
  auto* self = const_cast<TDataSet*>(this);
  if (!Active()) return FieldValue();
  ScopedValue state(self->state_, s);  // for this read only; nobody is told
  return ReadField(f);
}

void TDataSet::WriteField(TField& f, FieldValue v) {
  // Checks run in order: a write state, then for stored fields no calc handler, not read-only
  // (except while filtering or setting a key), and bound to a column.
  if (!IsWriteState(state_)) throw EDatabaseError(kNotEditing);
  if (!f.IsCalculated()) {
    // A calculation handler may set only calculated fields.
    if (state_ == TDataSetState::dsCalcFields) throw EDatabaseError(kNotEditing);
    if (f.ReadOnly && state_ != TDataSetState::dsFilter && state_ != TDataSetState::dsSetKey)
      throw EDatabaseError(Format(kFieldReadOnly, f.DisplayName().c_str()));
    if (f.fieldNo_ <= 0) throw EDatabaseError(Format(kFieldNotFound, f.DisplayName().c_str()));
  }
  TRecordBuffer* buf = WriteBuffer();
  if (!buf) throw EDatabaseError(kNotEditing);
  // Only stored fields with an OnValidate are validated; the whole buffer is copied first so a
  // refusal restores every field, not only this one.
  const bool validate = static_cast<bool>(f.OnValidate) && !f.IsCalculated();
  TRecordBuffer saved;
  if (validate) saved = *buf;
  if (f.IsCalculated()) {
    // A buffer not yet calculated may have fewer calc slots than there are calculated fields, so
    // it grows before the assignment.
    if (buf->calc.size() < static_cast<std::size_t>(calcCount_)) buf->calc.resize(calcCount_);
    buf->calc[f.calcIndex_] = std::move(v);
  } else {
    SetFieldData(f, *buf, v);
  }
  if (validate) {
    // The handler reads the new value through the field; a refusal puts
    // the record back as it was.
    try {
      f.OnValidate(f);
    } catch (...) {
      *buf = std::move(saved);
      throw;
    }
  }
  // Writes made by calculation, filter, new-value and internal-calc handlers neither mark the
  // record modified nor notify controls.
  if (state_ != TDataSetState::dsCalcFields && state_ != TDataSetState::dsFilter &&
      state_ != TDataSetState::dsNewValue && state_ != TDataSetState::dsInternalCalc)
    FieldChanged(f);
}

// A stored field change marks the record modified and, while editing, recalculates the active
// buffer before OnChange, so the handler sees fresh calculated values; controls then get one
// deFieldChange for the field and one per calculated field.
void TDataSet::FieldChanged(TField& f) {
  if (!f.IsCalculated()) modified_ = true;
  bool recalced = false;
  if (IsEditing() && !f.IsCalculated() && (calcCount_ > 0 || OnCalcFields)) {
    CalculateFields(active_);
    recalced = true;
  }
  if (f.OnChange) f.OnChange(f);
  DataEvent(TDataEvent::deFieldChange, &f);
  if (recalced)
    for (auto& c : fields_)
      if (c->IsCalculated()) DataEvent(TDataEvent::deFieldChange, c.get());
}

void TDataSet::CalculateFields(TRecordBuffer& buf) {
  // The calc slots are reset to nulls first, so the buffer has the right size even when events are
  // suppressed or no handler exists.
  buf.calc.assign(calcCount_, FieldValue());
  if (SuppressEvents() || !OnCalcFields) return;
  // The two scoped values route calculated-field writes into `buf` and are undone on return or on
  // a throw.
  ScopedValue<TRecordBuffer*> calc(calcBuffer_, &buf);
  ScopedValue state(state_, TDataSetState::dsCalcFields);
  DoOnCalcFields();
}

bool TDataSet::FilterAccepts(TRecordBuffer& buf) {
  // Without a handler every record is accepted; with one, acceptance starts true and the handler
  // may clear it.
  if (!OnFilterRecord) return true;
  ScopedValue<TRecordBuffer*> filter(filterBuffer_, &buf);
  ScopedValue state(state_, TDataSetState::dsFilter);
  bool accept = true;
  OnFilterRecord(*this, accept);
  return accept;
}

// ---------------------------------------------------------------- state

void TDataSet::CheckActive() const {
  if (!Active()) throw EDatabaseError(kDataSetClosed);
}

void TDataSet::CheckInactive() const {
  if (Active()) throw EDatabaseError(kDataSetOpen);
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) throw EDatabaseError(kDataSetReadOnly);
}

// An insert in progress counts as not empty even when the storage has no record.
bool TDataSet::IsEmpty() const { return !hasRecord_ && state_ != TDataSetState::dsInsert; }

// Every real state change clears modified_, so an edit or insert starts unmodified; setting the
// same state sends nothing.
void TDataSet::SetState(TDataSetState s) {
  if (state_ == s) return;
  state_ = s;
  modified_ = false;
  DataEvent(TDataEvent::deUpdateState);
}

// Both ends set together mean no current record.
void TDataSet::ClearBuffers() {
  hasRecord_ = false;
  cursorValid_ = false;
  bof_ = eof_ = true;
  active_ = TRecordBuffer();
}

// Calculated fields are computed only for a record actually read.
bool TDataSet::FetchInto(TRecordBuffer& buf, TGetMode mode) {
  if (GetRecord(buf, mode, false) != TGetResult::grOK) return false;
  CalculateFields(buf);
  return true;
}

void TDataSet::InitRecord(TRecordBuffer& buf) {
  InternalInitRecord(buf);
  buf.calc.assign(calcCount_, FieldValue());
  buf.flag = TBookmarkFlag::bfInserted;
}

void TDataSet::InternalInitRecord(TRecordBuffer& buf) {
  buf.data.assign(RecordDataSize(), 0);
  buf.values.assign(fields_.size(), FieldValue());
}

void TDataSet::SyncCursor() {
  // Only a cursor invalidated by a failed move goes back to the active record; an empty dataset is
  // left alone.
  if (!cursorValid_ && hasRecord_) {
    InternalSetToRecord(active_);
    cursorValid_ = true;
  }
}

// Tries current, then next, then prior: after deleting the last record, current and next fail and
// prior lands on the record before it; when all three fail the dataset becomes empty.
void TDataSet::Resync() {
  TRecordBuffer buf;
  if (FetchInto(buf, TGetMode::gmCurrent) || FetchInto(buf, TGetMode::gmNext) ||
      FetchInto(buf, TGetMode::gmPrior)) {
    active_ = std::move(buf);
    hasRecord_ = true;
    cursorValid_ = true;
    bof_ = eof_ = false;
  } else {
    ClearBuffers();
  }
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::OpenCursor() {
  // dsOpening makes a re-entrant SetActive return at once while the storage opens.
  state_ = TDataSetState::dsOpening;
  try {
    InternalOpen();
  } catch (...) {
    // A failed open closes whatever the storage managed to open and unbinds the fields before
    // rethrowing.
    try {
      if (IsCursorOpen()) InternalClose();
    } catch (...) {
      // The open's own failure is the one to report.
    }
    BindFields(false);
    state_ = TDataSetState::dsInactive;
    throw;
  }
}

void TDataSet::CloseCursor() {
  // The cleanup after InternalClose runs even when it throws; its exception is rethrown only at
  // the end.
  std::exception_ptr err;
  try {
    InternalClose();
  } catch (...) {
    err = std::current_exception();
  }
  BindFields(false);
  ClearBuffers();
  spare_ = TRecordBuffer();
  insertOriginValid_ = false;
  old_ = TRecordBuffer();
  insertOrigin_ = TRecordBuffer();
  if (err) std::rethrow_exception(err);
}

void TDataSet::SetActive(bool on) {
  // Asking for the current activity, or asking anything during an open, does nothing.
  if (on == Active() || state_ == TDataSetState::dsOpening) return;
  if (on) {
    // A throwing BeforeOpen stops the open before the storage is touched.
    DoBeforeOpen();
    OpenCursor();
    try {
      SetState(TDataSetState::dsBrowse);
      OpenCursorComplete();
      ClearBuffers();
      // The cursor starts before the first record, so one gmNext step reads it; the dataset then
      // stands at its beginning.
      InternalFirst();
      hasRecord_ = FetchInto(active_, TGetMode::gmNext);
      cursorValid_ = hasRecord_;
      bof_ = true;
      eof_ = !hasRecord_;
    } catch (...) {
      // Any failure after the storage opened closes it again, reports the inactive state to the
      // links and rethrows.
      state_ = TDataSetState::dsInactive;
      try {
        CloseCursor();
      } catch (...) {
        // The open's own failure is the one to report.
      }
      DataEvent(TDataEvent::deUpdateState);
      throw;
    }
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterOpen();
    DoAfterScroll();
  } else {
    DoBeforeClose();
    SetState(TDataSetState::dsInactive);
    CloseCursor();
    DoAfterClose();
  }
}

// ---------------------------------------------------------------- moves

void TDataSet::CheckBrowseMode() {
  // A closed dataset throws here; pending control edits are written first, then an edit is posted
  // when something changed and cancelled otherwise.
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (IsEditing()) {
    UpdateRecord();
    if (modified_)
      Post();
    else
      Cancel();
  } else if (state_ == TDataSetState::dsSetKey) {
    SetState(TDataSetState::dsBrowse);
  }
}

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  InternalFirst();
  hasRecord_ = FetchInto(active_, TGetMode::gmNext);
  // A failed read may have left partial contents, so the buffer is reset.
  if (!hasRecord_) active_ = TRecordBuffer();
  cursorValid_ = hasRecord_;
  bof_ = true;
  eof_ = !hasRecord_;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  // The cursor goes past the last record, so one gmPrior step reads it.
  InternalLast();
  hasRecord_ = FetchInto(active_, TGetMode::gmPrior);
  if (!hasRecord_) active_ = TRecordBuffer();
  cursorValid_ = hasRecord_;
  eof_ = true;
  bof_ = !hasRecord_;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

// Answers the signed number of records actually moved: MoveBy(3) with two records after the
// current one reads two, the third read fails, Eof becomes true and the answer is 2. A distance of
// 0 moves nothing but still fires both scroll events.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  DoBeforeScroll();
  int moved = 0;
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    SyncCursor();
    bof_ = eof_ = false;
    const TGetMode mode = distance > 0 ? TGetMode::gmNext : TGetMode::gmPrior;
    for (int n = std::abs(distance); n > 0; --n) {
      // Read into the spare buffer, emptied as a new one would be but with
      // its room kept, which then changes places with the active one: a
      // walk allocates nothing per record.
      spare_.data.clear();
      spare_.values.clear();
      spare_.calc.clear();
      spare_.bookmark = -1;
      spare_.flag = TBookmarkFlag::bfCurrent;
      spare_.recId = -1;
      if (FetchInto(spare_, mode)) {
        std::swap(active_, spare_);
        cursorValid_ = true;
        ++moved;
      } else {
        // The storage may have stepped over records it skips.
        cursorValid_ = false;
        (distance > 0 ? eof_ : bof_) = true;
        break;
      }
    }
    // Controls hear of a scroll only when at least one record was read.
    if (moved) DataEvent(TDataEvent::deDataSetScroll);
  }
  DoAfterScroll();
  return distance > 0 ? moved : -moved;
}

void TDataSet::InternalSetRecNo(int n) {
  // The default walks n gmNext steps from before the first record, so n = 3 lands on the third; it
  // stops early where a read fails.
  InternalFirst();
  TRecordBuffer buf;
  for (int i = 0; i < n; ++i)
    if (GetRecord(buf, TGetMode::gmNext, false) != TGetResult::grOK) break;
}

void TDataSet::SetRecNo(int n) {
  CheckBrowseMode();
  // A number the storage refuses moves nothing and fires no scroll events, though a pending edit
  // has already been posted.
  if (!AcceptRecNo(n)) return;
  DoBeforeScroll();
  InternalSetRecNo(n);
  Resync();
  DoAfterScroll();
}

std::optional<TBookmark> TDataSet::GetBookmark() const {
  if (!Active() || !hasRecord_) return std::nullopt;
  return active_.bookmark;
}

// The default takes any bookmark while the dataset is open.
bool TDataSet::BookmarkValid(TBookmark) const { return Active(); }

void TDataSet::GotoBookmark(TBookmark b) {
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(b);
  Resync();
  DoAfterScroll();
}

bool TDataSet::GetRecordAt(int, TRecordBuffer&) { return false; }

bool TDataSet::FetchRow(int row, TRecordBuffer& buf) {
  // Rows outside 0 to RecordCount()-1, or a closed dataset, read nothing.
  if (!Active() || row < 0 || row >= RecordCount()) return false;
  if (!GetRecordAt(row, buf)) return false;
  CalculateFields(buf);
  return true;
}

namespace {

// Reads the field through the current read buffer, so inside a TDisplayRow it tests that row; a
// null field never matches.
bool ValueMatches(const TField& f, const FieldValue& value, TLocateOptions options) {
  FieldValue cur = f.Value();
  if (cur.IsNull()) return false;
  if (IsTextType(f.DataType())) {
    std::string a = cur.ToString(), b = value.ToString();
    if (options & loCaseInsensitive) {
      a = UpperCase(a);
      b = UpperCase(b);
    }
    // A partial key matches as a prefix: "AB" matches "ABC" but not "XAB".
    if (options & loPartialKey) return a.compare(0, b.size(), b) == 0;
    return a == b;
  }
  try {
    switch (f.DataType()) {
      case TFieldType::ftDate: {
        long long want;
        // A text value is parsed as day-month-year and a number is reduced to its day, so a date
        // matches whatever its time part.
        if (value.IsText()) {
          auto d = ParseDMY(value.Text());
          if (!d) return false;
          want = *d;
        } else {
          want = DayOf(value.ToDouble());
        }
        return DayOf(cur.ToDouble()) == want;
      }
      case TFieldType::ftBoolean:
        return cur.ToInt64() == value.ToInt64();
      default:
        return cur.ToDouble() == value.ToDouble();
    }
  } catch (const EConvertError&) {
    return false;
  }
}

}  // namespace

// Storages with display rows are searched row by row without moving; the first match becomes
// current through SetRecNo(found + 1), so row 4 gives record number 5.
bool TDataSet::Locate(const std::string& fieldName, const FieldValue& value, TLocateOptions options) {
  CheckBrowseMode();
  TField& f = FieldByName(fieldName);
  // A null value never matches, so nothing is searched.
  if (value.IsNull()) return false;
  const int n = RecordCount();
  if (n == 0) return false;
  bool displayRows = false;
  int found = -1;
  for (int row = 0; row < n && found < 0; ++row) {
    TDisplayRow r(*this, row);
    if (!r.Valid()) continue;
    displayRows = true;
    if (ValueMatches(f, value, options)) found = row;
  }
  if (found >= 0) {
    SetRecNo(found + 1);
    return true;
  }
  // Display rows existed and none matched: no move.
  if (displayRows) return false;
  // A storage without display rows: walk the records with the controls
  // held still, and go back when nothing matched.
  ControlsHeld held(*this);
  auto saved = GetBookmark();
  bool hit = false;
  for (First(); !Eof(); Next())
    if (ValueMatches(f, value, options)) {
      hit = true;
      break;
    }
  if (!hit && saved) GotoBookmark(*saved);
  held.Release();
  return hit;
}

// ---------------------------------------------------------------- editing

void TDataSet::CheckOperation(const std::function<void()>& op, const TDataSetError& handler) {
  // Loops until the operation succeeds: EAbort passes straight through, and the handler, starting
  // from daFail, chooses to rethrow (daFail), end silently with EAbort (daAbort) or run the
  // operation again (daRetry).
  for (;;) {
    try {
      op();
      return;
    } catch (const EAbort&) {
      throw;
    } catch (const Exception& e) {
      if (!handler || SuppressEvents()) throw;
      TDataAction action = TDataAction::daFail;
      handler(*this, e, action);
      if (action == TDataAction::daFail) throw;
      if (action == TDataAction::daAbort) throw EAbort();
    }
  }
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend(bool append) {
  // The current record is remembered so cancel and a failing OnNewRecord can return to it.
  SyncCursor();
  insertOrigin_ = active_;
  insertOriginValid_ = hasRecord_;
  appending_ = append;
  TRecordBuffer nb;
  InitRecord(nb);
  // An append puts the cursor after the last record with an EOF flag; an insert takes the current
  // record's bookmark, or a BOF flag on an empty dataset.
  if (append) {
    InternalLast();
    nb.flag = TBookmarkFlag::bfEOF;
  } else {
    nb.bookmark = hasRecord_ ? active_.bookmark : -1;
    if (!hasRecord_) nb.flag = TBookmarkFlag::bfBOF;
  }
  active_ = std::move(nb);
  // old_ starts as the new record, so old values read during an insert are its initial ones.
  old_ = active_;
  InternalInsert();
  SetState(TDataSetState::dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // Back to the record that was current.
    active_ = insertOrigin_;
    hasRecord_ = insertOriginValid_;
    if (hasRecord_) InternalSetToRecord(active_);
    SetState(TDataSetState::dsBrowse);
    Resync();
    throw;
  }
  // Values set by OnNewRecord do not count as changes: a move with no further assignment cancels
  // the insert.
  modified_ = false;
  if (append) {
    bof_ = false;
    eof_ = true;
  }
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  EndInsertAppend(false);
}

void TDataSet::Append() {
  BeginInsertAppend();
  EndInsertAppend(true);
}

void TDataSet::Edit() {
  // Already editing does nothing; on an empty dataset Edit becomes an Insert.
  if (IsEditing()) return;
  CheckActive();
  if (IsEmpty()) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  SyncCursor();
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  // The record as it stood before the edit is kept for old-value reads.
  old_ = active_;
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange);
  DoAfterEdit();
}

void TDataSet::UpdateRecord() {
  if (!IsWriteState(state_)) throw EDatabaseError(kNotEditing);
  DataEvent(TDataEvent::deUpdateRecord);
}

void TDataSet::CheckRequiredFields() {
  for (auto& f : fields_) {
    // The first required, writable, stored field that is null gets the focus and is named in the
    // error.
    if (f->Required && !f->ReadOnly && !f->IsCalculated() && f->IsNull()) {
      f->FocusControl();
      throw EDatabaseError(Format(kFieldRequired, f->DisplayName().c_str()));
    }
  }
}

void TDataSet::Post() {
  // Posting in browse state throws kNotEditing from UpdateRecord; only dsSetKey among the
  // non-editing write states is turned back to browse.
  UpdateRecord();
  if (!IsEditing()) {
    if (state_ == TDataSetState::dsSetKey) SetState(TDataSetState::dsBrowse);
    return;
  }
  DataEvent(TDataEvent::deCheckBrowseMode);
  DoBeforePost();
  CheckRequiredFields();
  if (state_ == TDataSetState::dsInsert) {
    // The storage adds at its cursor: the record that was current for an
    // insert, after the last one for an append.
    if (appending_)
      InternalLast();
    else if (insertOriginValid_)
      InternalSetToRecord(insertOrigin_);
    else
      InternalFirst();
  } else {
    SyncCursor();
  }
  // After the storage writes, the active buffer is reread so it reflects what was stored.
  CheckOperation([this] { InternalPost(); }, OnPostError);
  insertOriginValid_ = false;
  SetState(TDataSetState::dsBrowse);
  Resync();
  DoAfterPost();
}

void TDataSet::Cancel() {
  // Leaving key setting returns to browse; outside edit or insert Cancel does nothing.
  if (state_ == TDataSetState::dsSetKey) {
    SetState(TDataSetState::dsBrowse);
    return;
  }
  if (!IsEditing()) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  const bool inserting = state_ == TDataSetState::dsInsert;
  DoBeforeCancel();
  if (inserting) DoBeforeScroll();
  InternalCancel();
  // A cancelled insert returns to the record that was current, or to the first record when there
  // was none.
  if (inserting) {
    active_ = insertOrigin_;
    hasRecord_ = insertOriginValid_;
    insertOriginValid_ = false;
    if (hasRecord_)
      InternalSetToRecord(active_);
    else
      InternalFirst();
  } else {
    SyncCursor();
  }
  SetState(TDataSetState::dsBrowse);
  Resync();
  DoAfterCancel();
  if (inserting) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // Deleting a record still being inserted only cancels it.
  if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsSetKey) {
    Cancel();
    return;
  }
  if (!hasRecord_) throw EDatabaseError(kDataSetEmpty);
  CheckCanModify();
  DataEvent(TDataEvent::deCheckBrowseMode);
  DoBeforeDelete();
  DoBeforeScroll();
  SyncCursor();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(TDataSetState::dsBrowse);
  // Resync then shows the record after the deleted one, or the one before it when it was the last.
  Resync();
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  DoBeforeRefresh();
  SyncCursor();
  InternalRefresh();
  Resync();
  DoAfterRefresh();
}

void TDataSet::AppendRecord(const std::vector<FieldValue>& values) {
  Append();
  try {
    // Values beyond the field count are ignored; an assignment that throws cancels the appended
    // record before rethrowing.
    for (std::size_t i = 0; i < values.size() && i < fields_.size(); ++i)
      if (!values[i].IsNull()) fields_[i]->SetValue(values[i]);
  } catch (...) {
    Cancel();
    throw;
  }
  Post();
}

// ---------------------------------------------------------------- controls

void TDataSet::DisableControls() {
  // Calls nest: only the outermost one starts a new epoch, notes the state and sets the event to
  // replay.
  if (disableCount_++ == 0) {
    ++controlsEpoch_;
    disableState_ = state_;
    enableEvent_ = TDataEvent::deDataSetChange;
  }
}

void TDataSet::EnableControls() {
  // An unmatched call is ignored; only the last of nested calls releases.
  if (disableCount_ == 0) return;
  if (--disableCount_ > 0) return;
  // A state change while held is reported, then the replayed event is sent unless the dataset was
  // or is inactive.
  if (disableState_ != state_) DataEvent(TDataEvent::deUpdateState);
  if (disableState_ != TDataSetState::dsInactive && state_ != TDataSetState::dsInactive)
    DataEvent(enableEvent_);
}

void TDataSet::DataEvent(TDataEvent ev, TField* field) {
  // While held, events are dropped; a layout change or a close upgrades the replayed event to
  // deLayoutChange.
  if (disableCount_ > 0) {
    if (ev == TDataEvent::deLayoutChange ||
        (ev == TDataEvent::deUpdateState && state_ == TDataSetState::dsInactive))
      enableEvent_ = TDataEvent::deLayoutChange;
    return;
  }
  // Walks a copy and skips sources removed by an earlier source's handler.
  for (TDataSource* src : std::vector<TDataSource*>(sources_))
    if (std::find(sources_.begin(), sources_.end(), src) != sources_.end()) src->DataEvent(ev, field);
}

// ================================================================ TDisplayRow

TDisplayRow::TDisplayRow(TDataSet& ds, int row)
    : ds_(ds), saved_(ds.displayBuffer_), savedDisplaying_(ds.displaying_) {
  // The row being edited, or kActiveRecord, shows the active buffer; any other row is fetched into
  // this object's own buffer. The previous redirection is saved so nested display rows restore it.
  const bool editingThisRow =
      row == kActiveRecord || (ds.State() == TDataSetState::dsEdit && row == ds.CurrentRow());
  if (editingThisRow && ds.Active()) {
    ds.displayBuffer_ = ds.IsEditing() || ds.HasRecord() ? &ds.active_ : nullptr;
    valid_ = ds.displayBuffer_ != nullptr;
  } else {
    valid_ = ds.FetchRow(row, buf_);
    ds.displayBuffer_ = valid_ ? &buf_ : nullptr;
  }
  ds.displaying_ = true;
}

TDisplayRow::~TDisplayRow() {
  // Restores whatever redirection was in force before, so nested display rows unwind correctly.
  ds_.displayBuffer_ = saved_;
  ds_.displaying_ = savedDisplaying_;
}

}  // namespace tilorm
