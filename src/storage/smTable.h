// TmemDs: a dataset whose records live in memory only, between an open and
// the next close. The frames use it for the child lists and the invoice rows.
#pragma once
#include <memory>
#include <vector>

#include "storage/dataset.h"

namespace tilorm {

class TmemDs : public TDataSet {
 public:
  TmemDs();
  ~TmemDs() override;

  // Refuses modification when true.
  bool ReadOnly = false;

  // Close, then open: the quickest way to drop every record.
  void Reopen();

  int RecordCount() const override;
  int RecNo() const override;
  void SetRecNo(int n) override;
  // The current record's place from 1, also while it is being inserted
  // (the place it takes when posted); 0 when closed.
  int RowNumber() const;
  bool CanModify() const override { return !ReadOnly; }
  bool Locate(const std::string& fieldName, const FieldValue& value, TLocateOptions options) override;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return open_; }
  void InternalFirst() override { index_ = -1; }
  void InternalLast() override { index_ = static_cast<int>(records_.size()); }
  TGetResult GetRecord(TRecordBuffer& buf, TGetMode mode, bool doCheck) override;
  bool GetRecordAt(int row, TRecordBuffer& buf) override;
  void InternalInitRecord(TRecordBuffer& buf) override;
  FieldValue GetFieldData(const TField& field, const TRecordBuffer& buf) const override;
  void SetFieldData(TField& field, TRecordBuffer& buf, const FieldValue& v) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalGotoBookmark(TBookmark b) override;
  void InternalSetRecNo(int n) override;
  bool AcceptRecNo(int n) const override;

 private:
  // One record; its id is the bookmark, so it stays valid while records are
  // added or removed around it.
  struct Block {
    TBookmark id;
    std::vector<FieldValue> values;
  };
  void CopyOut(int index, TRecordBuffer& buf) const;
  int IndexOfBookmark(TBookmark b) const;

  bool open_ = false;
  std::vector<std::unique_ptr<Block>> records_;
  int index_ = -1;
  TBookmark nextId_ = 1;
  std::size_t fieldCount_ = 0;
};

}  // namespace tilorm
