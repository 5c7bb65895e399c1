// A small storage over a vector of records, for testing the dataset base.
#pragma once
#include <string>
#include <vector>

#include "storage/dataset.h"

namespace tilorm::test {

// Keeps a dataset's records in memory as rows of stored field values, with the cursor index pos_
// at -1 before the first row and at rows.size() after the last. InternalOpen rebuilds the field
// definitions from the non-calculated fields, numbered from 1 in field order, and binds them.
// GetRecord moves pos_ through StepPosition, passing over rows that Skipped picks, and Load copies
// the row into the buffer with its index as the bookmark. Field data lives at slot FieldNo()-1 of
// a buffer. The public counter, log and flags let tests watch and steer the base class.
class TestStore : public TDataSet {
 public:
  using Row = std::vector<FieldValue>;
  std::vector<Row> rows;  // one value per stored field, in field order
  // Set by LogEvents to a caller's vector; Note and the installed event handlers append to it, so
  // that vector must outlive them.
  std::vector<std::string>* log = nullptr;
  int fetches = 0;        // GetRecord + GetRecordAt calls
  bool failPost = false;  // InternalPost throws once per request
  bool skipOdd = false;   // rows with an odd first value are skipped like deleted ones

  // An exception leaving a destructor would end the program, so any exception Close throws is
  // dropped.
  ~TestStore() override {
    try {
      Close();
    } catch (...) {
    }
  }

  // Installs every event so that it logs its name.
  void LogEvents(std::vector<std::string>& out) {
    log = &out;
    // Each handler keeps the name pointer; the names passed below are string literals, which live
    // for the whole program.
    auto add = [this](TDataSetNotify& ev, const char* name) {
      ev = [this, name](TDataSet&) { log->push_back(name); };
    };
    add(BeforeOpen, "BeforeOpen");
    add(AfterOpen, "AfterOpen");
    add(BeforeClose, "BeforeClose");
    add(AfterClose, "AfterClose");
    add(BeforeInsert, "BeforeInsert");
    add(AfterInsert, "AfterInsert");
    add(BeforeEdit, "BeforeEdit");
    add(AfterEdit, "AfterEdit");
    add(BeforePost, "BeforePost");
    add(AfterPost, "AfterPost");
    add(BeforeCancel, "BeforeCancel");
    add(AfterCancel, "AfterCancel");
    add(BeforeDelete, "BeforeDelete");
    add(AfterDelete, "AfterDelete");
    add(BeforeScroll, "BeforeScroll");
    add(AfterScroll, "AfterScroll");
    add(BeforeRefresh, "BeforeRefresh");
    add(AfterRefresh, "AfterRefresh");
    add(OnNewRecord, "OnNewRecord");
  }

  int RecordCount() const override { return open_ ? static_cast<int>(rows.size()) : 0; }
  int RecNo() const override {
    // A record being inserted has no row yet, so its number is 0. The before-first and after-last
    // positions also give 0; any other pos_ gives its 1-based number.
    if (!open_ || State() == TDataSetState::dsInsert) return 0;
    return pos_ >= 0 && pos_ < static_cast<int>(rows.size()) ? pos_ + 1 : 0;
  }
  int Pos() const { return pos_; }

 protected:
  void Note(const std::string& s) {
    if (log) log->push_back(s);
  }
  void InternalOpen() override {
    Note("open");
    ClearFieldDefs();
    int no = 1;
    for (TField* f : Fields()) {
      // Calculated fields get no definition and no place in a row.
      if (f->IsCalculated()) continue;
      auto d = std::make_unique<TFieldDef>();
      d->name = f->FieldName;
      d->dataType = f->DataType();
      d->size = f->Size();
      d->fieldNo = no++;
      AddFieldDef(std::move(d));
    }
    BindFields(true);
    open_ = true;
    pos_ = -1;
  }
  void InternalClose() override {
    open_ = false;
    pos_ = -1;
  }
  bool IsCursorOpen() const override { return open_; }
  void InternalFirst() override { pos_ = -1; }
  void InternalLast() override { pos_ = static_cast<int>(rows.size()); }
  bool Skipped(int i) const {
    // Only an integer first value counts: a row starting with 3 is skipped, while a row starting
    // with 2, or an empty row, is not.
    return skipOdd && !rows[i].empty() && rows[i][0].IsInt() && rows[i][0].Int() % 2 != 0;
  }
  TGetResult GetRecord(TRecordBuffer& buf, TGetMode mode, bool) override {
    ++fetches;
    const TGetResult r =
        StepPosition(pos_, static_cast<int>(rows.size()), mode, [this](int i) { return Skipped(i); });
    if (r == TGetResult::grOK) Load(pos_, buf);
    return r;
  }
  bool GetRecordAt(int row, TRecordBuffer& buf) override {
    ++fetches;
    if (row < 0 || row >= static_cast<int>(rows.size())) return false;
    Load(row, buf);
    return true;
  }
  void Load(int i, TRecordBuffer& buf) {
    buf.values = rows[i];
    // Rows hold stored fields only; the resize gives every field a slot, defaulted where the row
    // is shorter.
    buf.values.resize(FieldCount());
    buf.bookmark = i;
    buf.flag = TBookmarkFlag::bfCurrent;
  }
  FieldValue GetFieldData(const TField& f, const TRecordBuffer& buf) const override {
    auto i = static_cast<std::size_t>(f.FieldNo() - 1);
    // A slot past the buffer's end reads as a default FieldValue.
    return i < buf.values.size() ? buf.values[i] : FieldValue();
  }
  void SetFieldData(TField& f, TRecordBuffer& buf, const FieldValue& v) override {
    auto i = static_cast<std::size_t>(f.FieldNo() - 1);
    if (buf.values.size() <= i) buf.values.resize(i + 1);
    buf.values[i] = v;
  }
  void InternalPost() override {
    Note("post");
    if (failPost) {
      // The flag is cleared before the throw, so only the next post fails, and rows stay as they
      // were.
      failPost = false;
      throw EDatabaseError("post failed");
    }
    Row r = ActiveBuffer().values;
    int stored = 0;
    for (TField* f : Fields())
      if (!f->IsCalculated()) ++stored;
    // Truncated to the stored-field count, so every row keeps the width that InternalOpen defined.
    r.resize(stored);
    if (State() == TDataSetState::dsEdit) {
      rows[pos_] = r;
    } else {
      // The insert index is pos_ clamped to 0..rows.size(): -1 inserts at the front, and the
      // after-last position appends.
      int at = std::max(0, std::min(pos_, static_cast<int>(rows.size())));
      rows.insert(rows.begin() + at, r);
      pos_ = at;
    }
  }
  void InternalDelete() override {
    Note("delete");
    rows.erase(rows.begin() + pos_);
    // Deleting the last row moves the cursor to the new last row, or to -1 when rows is now empty.
    if (pos_ >= static_cast<int>(rows.size())) pos_ = static_cast<int>(rows.size()) - 1;
  }
  void InternalGotoBookmark(TBookmark b) override {
    if (b < 0 || b >= static_cast<TBookmark>(rows.size())) throw EDatabaseError("bad bookmark");
    pos_ = static_cast<int>(b);
  }
  void InternalSetRecNo(int n) override { pos_ = n - 1; }

 private:
  bool open_ = false;
  int pos_ = -1;
};

}  // namespace tilorm::test
