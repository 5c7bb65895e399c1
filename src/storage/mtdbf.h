// TmDbfTable: the dataset over one register file, and TDbfCursor, its
// in-memory views of the live records.
//
// The file is never reordered. Navigation walks the main view (file order,
// or ordered by one field); further views keep the records sorted by a key
// field for key search. Keys are the raw record bytes of the key column (or
// the file-code-page bytes of a calculated text field), compared as unsigned
// bytes. Changed and new records go straight into the file: an edit under
// its record lock, a new record at the end of the file under the header lock
// with the header re-read; in shared mode locks are held only for one write.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/dataset.h"
#include "storage/dbfcreate.h"
#include "storage/dbfformat.h"
#include "storage/fileio.h"

namespace tilorm {

class TmDbfTable;

// A column as a field definition, with what the file says of it.
struct TDFieldDef : TFieldDef {
  char typeLetter = 'C';
  bool asString = false;  // exposed as text whatever its letter
};

// One entry of a view: a physical record number and its key.
struct TkeyItem {
  std::int32_t PhysRecNo = 0;
  std::string key;
};

// FindKey / FindInIndex options.
enum TFindOption : unsigned { foCaseInsensitive = 1, foPartialKey = 2 };

class TDbfCursor {
 public:
  // Registers itself with the table (and is built at once when the table
  // is open).
  TDbfCursor(TmDbfTable& owner, TField* keyField = nullptr, bool descending = false);
  ~TDbfCursor();
  TDbfCursor(const TDbfCursor&) = delete;
  TDbfCursor& operator=(const TDbfCursor&) = delete;

  bool Descending() const { return descending_; }
  int Count() const { return static_cast<int>(entries_.size()); }
  const std::vector<TkeyItem>& Entries() const { return entries_; }
  // Record number at the position: -1 before the first entry, the end
  // marker after the last.
  int RecNo() const;
  // Length of this view's keys (column width, or Size - 1 of a calculated
  // text field; 0 without a key).
  int KeyWidth() const;
  // The key of a record image (and its calculated values) in this view.
  std::string KeyOf(const TRecordBuffer& buf) const;
  std::string KeyOf(const std::uint8_t* record, const TRecordBuffer* calc) const;
  // Search value text shaped as a key of this view (see FindKey).
  std::string SearchKey(const std::string& value, unsigned options) const;
  // Binary search for the first entry whose key equals the shaped value.
  // Answers the entry index or -1; moves the position to it when asked.
  int Search(const std::string& value, unsigned options, bool movePosition = true);
  // The entries whose key equals the shaped value: [first, end), empty
  // when none does.
  std::pair<int, int> EqualRange(const std::string& value, unsigned options) const;

 private:
  friend class TmDbfTable;
  int Find(std::int32_t physRecNo) const;
  bool Less(const std::string& a, const std::string& b) const;
  void SortEntries();
  void InsertSorted(TkeyItem item);
  void Modify(int index, std::string newKey);
  void Clear();

  TmDbfTable* owner_;
  TField* keyField_;
  std::string keyName_;  // the key field is found again by name at every open
  bool descending_;
  std::vector<TkeyItem> entries_;
  int position_ = -1;
  int endMarker_ = 0;
  bool stale_ = false;  // appends while converting; rebuilt before use
};

class TmDbfTable : public TDataSet {
 public:
  using TOnFieldAsString =
      std::function<void(TmDbfTable& sender, const std::string& fieldName, bool& isString)>;
  using TOnUserConvert = std::function<void(TmDbfTable& sender, TmDbfTable& oldDs, std::uint8_t oldVers)>;

  TmDbfTable();
  ~TmDbfTable() override;

  // ---- properties
  std::string TableName;
  bool ReadOnly = false;
  std::uint8_t Vers = 0;
  std::uint8_t CodePage = 0;
  std::vector<std::string> ForceStringFields;
  bool DesignOnlyFields = true;
  TOnFieldAsString OnFieldAsString;
  TOnUserConvert OnUserConvert;

  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool on);       // closed table only
  void SetDateTimeAsDate(bool on);  // closed table only
  bool AnsiTable() const { return ansiTable_; }
  // May change while open: text values follow at once.
  void SetAnsiTable(bool on);
  std::uint8_t FileVers() const { return fileVers_; }
  // Ignored unless the table is open and browsing; rebuilds the main view
  // in file order.
  void SetFiltered(bool on) override;

  // ---- storage state
  int RecordCount() const override;
  // How many records this table has appended to the file since it was made
  // (others' appends are not counted).
  std::uint32_t AppendedHere() const { return appended_; }
  int RecNo() const override;
  bool BookmarkValid(TBookmark b) const override;
  const dbf::DbfLayout& Layout() const { return layout_; }
  // Physical number of the current record, -1 when none (or inserting).
  int PhysRecNo() const;

  // ---- views
  TDbfCursor& MainView() { return *main_; }
  const std::vector<TDbfCursor*>& Views() const { return views_; }
  // Orders the main view by a field (nullptr: file order); browse only.
  void SortByField(TField* field, bool descending);
  // Orders the main view by the field ascending and moves to the first
  // record holding the value; false (nothing changes) when none does.
  bool FindKey(const std::string& fieldName, const std::string& value, unsigned options);
  // A view sorted by the field, kept until the table is destroyed; asking
  // again for the same field answers the view already there. Registered
  // before an open, it is built in the open's one pass over the file.
  TDbfCursor* AddIndex(TField* field);
  TDbfCursor* AddIndex(const std::string& fieldName) { return AddIndex(&FieldByName(fieldName)); }
  // Searches the first ascending view on the field: -1 without such a view;
  // 0 when the first record holding the value is the current one (or, while
  // inserting, when none holds it); otherwise that record's number + 1.
  int FindInIndex(const std::string& fieldName, const std::string& value, unsigned options);
  // Physical numbers of every record holding the value, from the first
  // ascending view on the field (that view is built when there is none).
  std::vector<int> KeyHolders(const std::string& fieldName, const std::string& value, unsigned options);
  // Whether a record other than the current one (any record while
  // inserting) holds the value. Unlike FindInIndex, sees every holder of a
  // key that several records share.
  bool KeyHeldByOther(const std::string& fieldName, const std::string& value, unsigned options);

  // ---- records marked deleted (they stay in the file until it is packed)
  // Visits every record of the file marked deleted, in file order, as the
  // file holds them now; while `visit` runs, the fields (calculated ones
  // included) read that record. Not while editing.
  void ForEachDeleted(const std::function<void(std::int32_t phys)>& visit);
  // Brings the deleted record `phys` back: under its record lock, with the
  // flag read again there, `check` runs with the fields reading that record
  // (it throws to refuse), then the flag byte alone is written. The views
  // take the record back and it becomes the current one. Not while editing.
  void Undelete(std::int32_t phys, const std::function<void()>& check = nullptr);

  // While a view build works out the calculated fields of a record only to
  // key its views (no filter reads them), the key fields; empty otherwise.
  // A calculation handler may then work out just these.
  const std::vector<const TField*>& KeysBeingCalculated() const { return keysBeingCalculated_; }

  // ---- raw column bytes, for copying between registers
  // A stored field's column in the record fields read from now, as the file
  // holds it (untranslated, unpadded); empty when there is no record.
  std::string_view ColumnBytes(const TField& field) const;
  // Puts such bytes into the column of the record being edited, cut or
  // padded with spaces to the width. Unlike a value it passes no field
  // events (OnValidate, OnChange); the controls are told of the change.
  void SetColumnBytes(TField& field, std::string_view bytes);

  // ---- maintenance (closed table)
  void CreateTable(const std::string& extraBytes = std::string());
  // Packed, or InUse when someone holds the register open (it is then left
  // exactly as it was).
  dbf::PackResult PackTable(const std::string& extraBytes = std::string(), bool dropExtra = false);

  // Bulk loading: no events, no view rebuild per append; switching it off
  // rebuilds every view and moves to the first record.
  void SetConverting(bool on);
  bool Converting() const { return converting_; }

  static constexpr const char* kLocked = "Запись заблокирована другим пользователем.";
  static constexpr const char* kDeletedByOther = "Запись удалена другим пользователем.";
  // Undelete of a record number the file does not have: number, count.
  static constexpr const char* kNoSuchRecord = "В файле нет записи с номером %d (записей в нём: %u).";
  static constexpr const char* kNotDeleted = "Запись с номером %d не помечена как удалённая.";
  static constexpr const char* kWhileEditing = "Сначала запишите или отмените изменения текущей записи.";
  // A file whose version byte is above the table's, with a conversion
  // handler set: path, version found, version expected.
  static constexpr const char* kNewerVersion =
      "Реестр \"%s\" записан более новой версией программы (версия формата %d, эта программа знает версии до "
      "%d). Реестр не открыт и не изменён";

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return file_ != nullptr; }
  void InternalFirst() override;
  void InternalLast() override;
  TGetResult GetRecord(TRecordBuffer& buf, TGetMode mode, bool doCheck) override;
  bool GetRecordAt(int row, TRecordBuffer& buf) override;
  std::size_t RecordDataSize() const override { return layout_.recordSize; }
  FieldValue GetFieldData(const TField& field, const TRecordBuffer& buf) const override;

 public:
  std::optional<TStoredText> StoredText(const TField& field) const override;
  std::optional<std::string_view> StoredDate(const TField& field) const override;
  std::optional<int> StoredDay(const TField& field) const override;
  std::optional<long long> StoredInt(const TField& field) const override;

 protected:
  void SetFieldData(TField& field, TRecordBuffer& buf, const FieldValue& v) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalGotoBookmark(TBookmark b) override;
  void InternalSetToRecord(const TRecordBuffer& buf) override;
  void InternalSetRecNo(int n) override;
  void OpenCursorComplete() override;
  const TRecordBuffer* ReadBuffer() const override;
  bool SuppressEvents() const override { return converting_; }
  void DoAfterOpen() override;
  void DoAfterPost() override;
  void DoBeforeRefresh() override;

 private:
  friend class TDbfCursor;
  class LockGuard;

  void OpenFile();
  void ReadHeader();
  void ConvertOldVersion();
  // Keeps the old-version register beside it and opens an empty file of the
  // declared fields for the conversion handler to fill.
  void StartConversion();
  // Field definitions from the file's columns, as the options ask.
  void DefineFieldsFromColumns();
  FieldDecls DeclaredStoredFields() const;
  const dbf::DbfColumn* ColumnOf(const TField& f) const;
  // Reads a record image; EReadError when the file is too short.
  void ReadRecord(std::int32_t phys, std::uint8_t* out);
  void LoadEntry(int position, TRecordBuffer& buf);
  void CheckWritable() const;
  // The parts of a post: a record written over itself; a new record queued
  // by a bulk load, or written at the end of the file under the header's
  // lock (each answers the record's number); and the records others
  // appended before it, joined to the views from one read.
  void PostEdited(TRecordBuffer& buf, fileio::File* lockFile);
  std::uint32_t QueueAppend(const TRecordBuffer& buf);
  std::uint32_t AppendAtEnd(const TRecordBuffer& buf, fileio::File* lockFile);
  void JoinOthersAppends(std::uint32_t known, std::uint32_t phys);
  // Builds the given views in one pass over the file.
  void BuildViews(const std::vector<TDbfCursor*>& views, bool reorderMain = false);
  void RebuildAll();
  void EnsureFresh(TDbfCursor& v);
  void ReorderMain(TField* field, bool descending);
  void Register(TDbfCursor* v);
  void Unregister(TDbfCursor* v);
  TDbfCursor* IndexFor(const TField& f);
  // The view KeyHolders searches: the table's own, or `temp` made for it.
  TDbfCursor& KeyView(const std::string& fieldName, std::unique_ptr<TDbfCursor>& temp);
  void ReportAppend(std::int32_t phys);
  void ReportDelete(std::int32_t phys);
  void ReportModify(std::int32_t phys);
  void InvalidateReadAhead() { aheadCount_ = 0; }
  // Writes the records a bulk load has queued; on a failure they are
  // dropped (the file keeps only what was written before).
  void FlushAppends();
  // Writes the queued records at record `at` of the file (the caller holds
  // the header): the block in one write, or, when that fails, one record at
  // a time up to the first that does not fit. Answers how many reached the
  // file; when not all did, `failure` holds the block's error.
  std::uint32_t WriteQueued(std::uint32_t at, std::exception_ptr& failure);
  // Drops from the main view the loaded records numbered `from` and above,
  // which did not reach the file.
  void DropUnwrittenAppends(std::uint32_t from);

  bool exclusive_ = true;
  bool dateTimeAsDate_ = false;
  bool ansiTable_ = false;
  std::uint8_t fileVers_ = 0;
  std::string convertedPath_;                  // where a conversion builds the new register
  std::unique_ptr<fileio::File> convertHold_;  // the old register, held alone meanwhile
  std::unique_ptr<fileio::File> file_;
  dbf::DbfLayout layout_;
  std::unique_ptr<TDbfCursor> main_;
  std::vector<TDbfCursor*> views_;
  std::vector<std::unique_ptr<TDbfCursor>> ownedViews_;
  bool converting_ = false;
  // A conversion holds the header lock for its whole copy.
  bool headerHeld_ = false;
  // While set, field reads outside the calculation and filter states use
  // this buffer: the record a view scans, or the one a key is taken from.
  const TRecordBuffer* keyBuf_ = nullptr;
  TRecordBuffer scanBuf_;
  // While a view build calculates keys without a filter, scanBuf_ stands
  // for the record in the block read, which nothing can write to there.
  const std::uint8_t* scanRecord_ = nullptr;
  const std::uint8_t* RecordBytes(const TRecordBuffer& buf) const {
    return &buf == &scanBuf_ && scanRecord_ ? scanRecord_ : buf.data.data();
  }
  // The bytes of the record field reads see; nullptr when there is none.
  const std::uint8_t* ReadRecordBytes() const;
  bool afterScrollPending_ = false;
  std::vector<const TField*> keysBeingCalculated_;
  // What keysBeingCalculated_ holds while `views` are keyed.
  static std::vector<const TField*> CalculatedKeys(const std::vector<TDbfCursor*>& views, bool filter);
  // Read-ahead while a routine walks the table with the controls held still.
  std::vector<std::uint8_t> ahead_;
  std::int32_t aheadFirst_ = 0;
  std::int32_t aheadCount_ = 0;
  int aheadEpoch_ = -1;
  // A bulk load queues its new records here and writes them in blocks;
  // pendingFirst_ is the number the first of them takes in the file
  // (shifted at the write when another workstation appended meanwhile).
  std::vector<std::uint8_t> pending_;
  std::uint32_t pendingFirst_ = 0;
  std::uint32_t pendingCount_ = 0;
  std::uint32_t appended_ = 0;  // records this table appended that reached the file
};

}  // namespace tilorm
