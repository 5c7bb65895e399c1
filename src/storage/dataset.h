// The dataset base: a record-oriented dataset over a storage.
//
// TDataSet keeps the fields, the state, the current record's buffer, the
// events and the data sources; a storage (the DBF table, the in-memory table)
// derives from it and supplies the protected storage operations. Event order:
//   open    BeforeOpen, the storage opens, AfterOpen, AfterScroll
//           (the first record is already in the buffer when AfterOpen runs)
//   insert  BeforeInsert, BeforeScroll, new buffer, dsInsert, OnNewRecord,
//           AfterInsert, AfterScroll (a failing OnNewRecord returns to browse)
//   edit    BeforeEdit, dsEdit, AfterEdit
//   post    pending control edits are written, BeforePost, the storage posts,
//           dsBrowse, AfterPost
//   cancel  BeforeCancel (+BeforeScroll when inserting), the buffer is
//           dropped, dsBrowse, AfterCancel (+AfterScroll when inserting)
//   delete  BeforeDelete, BeforeScroll, the storage deletes, dsBrowse,
//           AfterDelete, AfterScroll
//   moves   BeforeScroll, move, AfterScroll
// An exception from a before-event (EAbort included) ends the operation and
// keeps the state. Moving, refreshing or starting a new record while editing
// first posts the edit (or cancels it when nothing was changed).
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/text.h"
#include "storage/fields.h"

namespace tilorm {

enum class TDataSetState {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsInternalCalc,
  dsOpening,
};

enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };
enum class TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum class TDataAction { daFail, daAbort, daRetry };

// One step of a storage's GetRecord over positions 0..count-1, passing the
// records `skipped(position)` says are not to be shown: grOK with `pos` on a
// record, grEOF/grBOF past an end, grError when the current position holds
// none.
template <class Skipped>
TGetResult StepPosition(int& pos, int count, TGetMode mode, Skipped skipped) {
  if (count == 0) return TGetResult::grEOF;
  for (;;) {
    switch (mode) {
      case TGetMode::gmNext:
        if (pos >= count - 1) return TGetResult::grEOF;
        ++pos;
        break;
      case TGetMode::gmPrior:
        if (pos <= 0) return TGetResult::grBOF;
        --pos;
        break;
      case TGetMode::gmCurrent:
        if (pos < 0 || pos >= count) return TGetResult::grError;
        break;
    }
    if (!skipped(pos)) return TGetResult::grOK;
    if (mode == TGetMode::gmCurrent) return TGetResult::grError;
  }
}

enum class TDataEvent {
  deFieldChange,    // a field of the current record was assigned
  deRecordChange,   // the current record changed as a whole
  deDataSetChange,  // records or the current record changed; reread all
  deDataSetScroll,  // the current record moved
  deLayoutChange,   // fields changed
  deUpdateRecord,   // controls: write pending edits into the fields
  deUpdateState,    // state or activity changed
  deCheckBrowseMode,
  deFocusControl,
};

using TBookmark = std::int64_t;

// Locate options.
enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

// A record as the dataset holds it. The storage owns `data` (its record
// image) and may keep typed `values` instead; `calc` holds the calculated
// fields' values.
struct TRecordBuffer {
  std::vector<std::uint8_t> data;
  std::vector<FieldValue> values;
  std::vector<FieldValue> calc;
  TBookmark bookmark = -1;
  TBookmarkFlag flag = TBookmarkFlag::bfCurrent;
  // The storage's identity of the record (the DBF table: its physical
  // record number); -1 for none.
  std::int64_t recId = -1;
};

class TDataSource;

class TDataSet {
 public:
  using TDataSetNotify = std::function<void(TDataSet&)>;
  using TFilterRecord = std::function<void(TDataSet&, bool& accept)>;
  using TDataSetError = std::function<void(TDataSet&, const Exception&, TDataAction&)>;

  TDataSet();
  // Storages close themselves in their own destructor (the storage
  // operations are gone by the time this one runs).
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  std::string Name;  // component name, used in some messages

  TDataSetNotify BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotify BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotify BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotify BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotify BeforeRefresh, AfterRefresh;
  TDataSetNotify OnCalcFields, OnNewRecord;
  TFilterRecord OnFilterRecord;
  TDataSetError OnDeleteError, OnEditError, OnPostError;

  // ---- fields
  // Declares a field (the dataset must be closed); the dataset owns it.
  TField* AddField(std::unique_ptr<TField> field);
  template <class F, class... A>
  F* Add(A&&... args) {
    return static_cast<F*>(AddField(std::make_unique<F>(std::forward<A>(args)...)));
  }
  TField* AddField(const FieldDecl& decl);
  void AddFields(const FieldDecls& decls);
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField& Field(int i) const { return *fields_.at(i); }
  const std::vector<TField*>& Fields() const { return fieldList_; }
  // Case-insensitive lookup; FieldByName throws "Поле '%s' не найдено".
  TField* FindField(std::string_view name) const;
  TField& FieldByName(std::string_view name) const;
  const std::vector<std::unique_ptr<TFieldDef>>& FieldDefs() const { return fieldDefs_; }

  // A stored text field's value as the storage holds it, in the storage's
  // code page: the same text Value() gives (same record, same cut to the
  // field's size), without the trip through UTF-8. Nothing where the
  // storage keeps no such bytes; the bytes last until the record changes.
  struct TStoredText {
    std::string_view bytes;
    CodePage codePage;
  };
  virtual std::optional<TStoredText> StoredText(const TField& field) const;
  // A stored date field's value as the storage holds it, eight digits
  // "YYYYMMDD", when they are a date from 1900 on: the day Value() gives,
  // without the day number. Nothing for anything else (an empty or odd
  // column, a date before 1900) or where the storage keeps no such bytes.
  virtual std::optional<std::string_view> StoredDate(const TField& field) const;
  // The day number of those digits, read once (a rule reads dates by day);
  // 0 for a column of blanks, which Value() gives as null.
  virtual std::optional<int> StoredDay(const TField& field) const;
  // A stored whole-number field's value read from its column as Value()
  // reads it; nothing where the storage keeps no such column.
  virtual std::optional<long long> StoredInt(const TField& field) const;

  // ---- state
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  void SetActive(bool on);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  bool IsEditing() const { return state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert; }
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const;
  bool Modified() const { return modified_; }
  virtual bool CanModify() const { return true; }

  // ---- navigation
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  virtual int RecordCount() const = 0;
  // 1-based number of the current record in the dataset's order; 0 when
  // there is none.
  virtual int RecNo() const { return 0; }
  virtual void SetRecNo(int n);
  std::optional<TBookmark> GetBookmark() const;
  void GotoBookmark(TBookmark b);
  virtual bool BookmarkValid(TBookmark b) const;
  // Finds the first record whose field holds the value and makes it
  // current; false (and no move) when none does.
  virtual bool Locate(const std::string& fieldName, const FieldValue& value, TLocateOptions options);

  // ---- editing
  void Insert();
  void Append();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  void Refresh();
  // Append, assign the values to the fields in field order (null values
  // leave a field as the new record starts it), post.
  void AppendRecord(const std::vector<FieldValue>& values);
  // Writes pending control edits into the fields (deUpdateRecord).
  void UpdateRecord();
  // Posts an edit (or cancels it when nothing changed); checks activity.
  void CheckBrowseMode();
  void CheckActive() const;
  void CheckInactive() const;

  // ---- filtering
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool on) { filtered_ = on; }

  // ---- bound controls
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }
  // Grows each time the controls become disabled; a storage can tell one
  // walk with the controls held still from the next.
  int ControlsEpoch() const { return controlsEpoch_; }

  // ---- display rows
  // 0-based row of the current record in the dataset's order, -1 when none.
  int CurrentRow() const { return RecNo() - 1; }
  // Reads row `row` (0-based) into `buf` with its calculated fields,
  // without moving the current record and without scroll events.
  bool FetchRow(int row, TRecordBuffer& buf);

  // Standard messages of the base.
  static constexpr const char* kNotEditing = "Набор данных (Dataset) не в режиме редактирования или вставки";
  static constexpr const char* kDataSetOpen =
      "Не могу выполнить эту операцию для открытого набора данных (dataset)";
  static constexpr const char* kDataSetClosed =
      "Не могу выполнить эту операцию для закрытого набора данных (dataset)";
  static constexpr const char* kDataSetEmpty =
      "Не могу выполнить эту операцию для пустого набора данных (dataset)";
  static constexpr const char* kDataSetReadOnly = "Невозможно изменить набор данных только для чтения";
  static constexpr const char* kFieldNotFound = "Поле '%s' не найдено";
  static constexpr const char* kFieldReadOnly = "Поле '%s' не может быть изменено";
  static constexpr const char* kFieldRequired = "Поле '%s' должно иметь значение";
  static constexpr const char* kFieldTypeMismatch = "Неверный тип поля '%s', ожидается: %s, установлено: %s";

 protected:
  // ---- storage operations
  virtual void InternalOpen() = 0;   // open, fill field defs, create and bind fields
  virtual void InternalClose() = 0;  // unbind fields, close
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalFirst() = 0;  // before the first record
  virtual void InternalLast() = 0;   // after the last record
  // Reads the current / next / prior record into buf (record image,
  // bookmark, flag); the base computes the calculated fields afterwards.
  virtual TGetResult GetRecord(TRecordBuffer& buf, TGetMode mode, bool doCheck) = 0;
  // Reads the record of a 0-based row without moving the cursor. The
  // default answers false (no display rows).
  virtual bool GetRecordAt(int row, TRecordBuffer& buf);
  // Prepares a new record's buffer (default: data zero-filled to
  // RecordDataSize(), values cleared to one null per field).
  virtual void InternalInitRecord(TRecordBuffer& buf);
  virtual std::size_t RecordDataSize() const { return 0; }
  // Stored field values of a buffer.
  virtual FieldValue GetFieldData(const TField& field, const TRecordBuffer& buf) const = 0;
  virtual void SetFieldData(TField& field, TRecordBuffer& buf, const FieldValue& v) = 0;
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  // Writes the active buffer: an edit in dsEdit, a new record in dsInsert.
  virtual void InternalPost() = 0;
  virtual void InternalDelete() = 0;
  virtual void InternalCancel() {}
  virtual void InternalRefresh() {}
  virtual void InternalGotoBookmark(TBookmark b) = 0;
  virtual void InternalSetToRecord(const TRecordBuffer& buf) { InternalGotoBookmark(buf.bookmark); }
  // SetRecNo: whether a number is taken (default 1 … RecordCount()), and
  // the move of the cursor to it (default: from the first record on).
  virtual bool AcceptRecNo(int n) const { return n >= 1 && n <= RecordCount(); }
  virtual void InternalSetRecNo(int n);
  // Runs after the dataset entered the browse state at open, before the
  // first record is fetched.
  virtual void OpenCursorComplete() {}

  // The buffer that field reads use in the current state; storages with
  // buffers of their own (a scan buffer, …) extend it.
  virtual const TRecordBuffer* ReadBuffer() const;
  // The buffer that field writes use; nullptr: writing is not allowed.
  virtual TRecordBuffer* WriteBuffer();

  // ---- event hooks; each fires its event unless SuppressEvents()
  virtual bool SuppressEvents() const { return false; }
  virtual void DoBeforeOpen() { Fire(BeforeOpen); }
  virtual void DoAfterOpen() { Fire(AfterOpen); }
  virtual void DoBeforeClose() { Fire(BeforeClose); }
  virtual void DoAfterClose() { Fire(AfterClose); }
  virtual void DoBeforeInsert() { Fire(BeforeInsert); }
  virtual void DoAfterInsert() { Fire(AfterInsert); }
  virtual void DoBeforeEdit() { Fire(BeforeEdit); }
  virtual void DoAfterEdit() { Fire(AfterEdit); }
  virtual void DoBeforePost() { Fire(BeforePost); }
  virtual void DoAfterPost() { Fire(AfterPost); }
  virtual void DoBeforeCancel() { Fire(BeforeCancel); }
  virtual void DoAfterCancel() { Fire(AfterCancel); }
  virtual void DoBeforeDelete() { Fire(BeforeDelete); }
  virtual void DoAfterDelete() { Fire(AfterDelete); }
  virtual void DoBeforeScroll() { Fire(BeforeScroll); }
  virtual void DoAfterScroll() { Fire(AfterScroll); }
  virtual void DoBeforeRefresh() { Fire(BeforeRefresh); }
  virtual void DoAfterRefresh() { Fire(AfterRefresh); }
  virtual void DoOnNewRecord() { Fire(OnNewRecord); }
  virtual void DoOnCalcFields() { Fire(OnCalcFields); }
  void Fire(const TDataSetNotify& ev) {
    if (ev && !SuppressEvents()) ev(*this);
  }

  // ---- helpers for storages
  // Field defs of the storage's columns (InternalOpen fills them).
  void ClearFieldDefs() { fieldDefs_.clear(); }
  void AddFieldDef(std::unique_ptr<TFieldDef> def);
  // Creates a field for every def that no declared field covers (they are
  // destroyed at close); defs of type ftUnknown get none.
  void CreateFields();
  // Binds every stored field to the def of its name ("Поле '%s' не
  // найдено", "Неверный тип поля …"), numbers the calculated slots.
  // Unbinding also destroys the fields CreateFields made.
  void BindFields(bool binding);
  bool HasDeclaredFields() const;
  // Changes a field's size while the storage opens (SetSize refuses on an
  // open dataset).
  static void SetFieldSize(TField& f, int size) { f.size_ = size; }
  // Whether a field of type `field` may read a column of type `column`.
  virtual bool TypesCompatible(TFieldType field, TFieldType column) const;

  // Rereads the active buffer from the storage's cursor (current, else
  // next, else prior record) and tells the controls.
  void Resync();
  // Computes the calculated fields of a buffer in the dsCalcFields state.
  void CalculateFields(TRecordBuffer& buf);
  // Offers a buffer to OnFilterRecord in the dsFilter state.
  bool FilterAccepts(TRecordBuffer& buf);
  void DataEvent(TDataEvent ev, TField* field = nullptr);
  void SetState(TDataSetState s);
  TRecordBuffer& ActiveBuffer() { return active_; }
  const TRecordBuffer& ActiveBuffer() const { return active_; }
  bool HasRecord() const { return hasRecord_; }
  // Brings the storage's cursor back to the active record when a failed
  // move may have left it elsewhere.
  void SyncCursor();
  void InitRecord(TRecordBuffer& buf);

 private:
  friend class TField;
  friend class TDisplayRow;
  friend class TDataSource;

  void OpenCursor();
  void CloseCursor();
  void CheckCanModify() const;
  void CheckRequiredFields();
  void BeginInsertAppend();
  void EndInsertAppend(bool append);
  void CheckOperation(const std::function<void()>& op, const TDataSetError& handler);
  void ClearBuffers();
  bool FetchInto(TRecordBuffer& buf, TGetMode mode);
  void RenumberFields();
  // Field access (TField).
  FieldValue ReadField(const TField& f) const;
  FieldValue ReadFieldIn(const TField& f, TDataSetState s) const;
  void WriteField(TField& f, FieldValue v);
  void FieldChanged(TField& f);

  std::vector<std::unique_ptr<TField>> fields_;
  std::vector<TField*> fieldList_;
  std::vector<std::unique_ptr<TFieldDef>> fieldDefs_;
  int calcCount_ = 0;
  TDataSetState state_ = TDataSetState::dsInactive;
  TRecordBuffer active_;
  TRecordBuffer spare_;  // MoveBy reads into it
  TRecordBuffer old_;
  // The record that was current when an insert started (the cursor goes
  // back there on cancel).
  TRecordBuffer insertOrigin_;
  bool insertOriginValid_ = false;
  bool hasRecord_ = false;
  bool cursorValid_ = false;
  bool bof_ = true, eof_ = true;
  bool modified_ = false;
  bool filtered_ = false;
  bool appending_ = false;
  TRecordBuffer* calcBuffer_ = nullptr;
  TRecordBuffer* filterBuffer_ = nullptr;
  const TRecordBuffer* displayBuffer_ = nullptr;
  bool displaying_ = false;  // a TDisplayRow is active (buffer null: no row)
  int disableCount_ = 0;
  int controlsEpoch_ = 0;
  TDataSetState disableState_ = TDataSetState::dsInactive;
  TDataEvent enableEvent_ = TDataEvent::deDataSetChange;
  bool changedWhileDisabled_ = false;
  std::vector<TDataSource*> sources_;
};

// Field reads of a dataset come from one row while this object lives: the
// grid paints any row this way without moving the current record. The
// current row while editing shows the record being edited. Reads only:
// assignments still go to the record being edited.
class TDisplayRow {
 public:
  // Row number that stands for the record being edited or inserted.
  static constexpr int kActiveRecord = -2;
  TDisplayRow(TDataSet& ds, int row);
  ~TDisplayRow();
  TDisplayRow(const TDisplayRow&) = delete;
  TDisplayRow& operator=(const TDisplayRow&) = delete;
  // False when the row could not be read (its fields then read as null).
  bool Valid() const { return valid_; }

 private:
  TDataSet& ds_;
  const TRecordBuffer* saved_;
  bool savedDisplaying_;
  TRecordBuffer buf_;
  bool valid_ = false;
};

class TDataLink;

// Connects a dataset with the links of the controls bound to it.
class TDataSource {
 public:
  TDataSource() = default;
  explicit TDataSource(TDataSet* ds) { SetDataSet(ds); }
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* ds);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Controls start an edit when the user types (Edit on the dataset).
  bool AutoEdit = true;
  TDataSetState State() const;

  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&, TField*)> OnDataChange;  // nullptr: all fields
  std::function<void(TDataSource&)> OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent ev, TField* field);
  void NotifyLinks(TDataEvent ev, TField* field);
  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  std::vector<TDataLink*> links_;
};

// What a bound control (or grid) overrides to follow its dataset.
class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* src);
  TDataSet* DataSet() const { return source_ ? source_->DataSet() : nullptr; }
  // The source is enabled and its dataset open.
  bool Active() const { return active_; }
  // The dataset is in edit or insert state.
  bool Editing() const { return editing_; }
  // Starts an edit of the current record when the source allows it;
  // answers whether the dataset is editing afterwards.
  bool Edit();

 protected:
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  // Records or the current record changed: reread everything.
  virtual void DataSetChanged() {}
  // The current record moved by `distance` records (0: unknown).
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void LayoutChanged() { DataSetChanged(); }
  // A field of the current record changed (nullptr: the whole record).
  virtual void RecordChanged(TField* /*field*/) {}
  // Write a pending edit of the control into its field.
  virtual void UpdateData() {}
  virtual void CheckBrowseMode() {}
  virtual void FocusControl(TField* /*field*/) {}

 private:
  friend class TDataSource;
  friend class TDataSet;
  void UpdateState();
  TDataSource* source_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
};

// Holds a dataset's bound controls still for a scope, so that a walk over
// many records tells them once, at its end. Left by an exception, a failure
// of the controls to follow again is dropped: the first failure is the one
// to report.
class ControlsHeld {
 public:
  explicit ControlsHeld(TDataSet& ds) : ds_(&ds), exceptions_(std::uncaught_exceptions()) {
    ds.DisableControls();
  }
  ~ControlsHeld() noexcept(false) {
    if (!ds_) return;
    if (std::uncaught_exceptions() == exceptions_) {
      ds_->EnableControls();
      return;
    }
    try {
      ds_->EnableControls();
    } catch (...) {
      // already leaving by the failure that counts
    }
  }
  ControlsHeld(const ControlsHeld&) = delete;
  ControlsHeld& operator=(const ControlsHeld&) = delete;
  // The controls follow again before the scope ends.
  void Release() {
    if (TDataSet* ds = std::exchange(ds_, nullptr)) ds->EnableControls();
  }

 private:
  TDataSet* ds_;
  int exceptions_;
};

}  // namespace tilorm
