// TmDbfTable's writing: posts, deletes, the bulk load's queue of appends,
// and how the views follow each of them.
#include <algorithm>
#include <array>
#include <cstring>

#include "storage/mtdbf.h"
#include "storage/mtdbf_internal.h"

namespace tilorm {

namespace {

// A bulk load writes its new records in blocks of about this size.
constexpr std::size_t kAppendBlock = 256 << 10;

}  // namespace

// ---------------------------------------------------------------- writing

void TmDbfTable::CheckWritable() const {
  if (ReadOnly) throw EWriteError();
}

void TmDbfTable::InternalPost() {
  afterScrollPending_ = false;
  CheckWritable();
  TRecordBuffer& buf = ActiveBuffer();
  buf.data.resize(layout_.recordSize, 0);
  fileio::File* lockFile = exclusive_ ? nullptr : file_.get();
  if (State() == TDataSetState::dsEdit) {
    PostEdited(buf, lockFile);
  } else {
    // A new record always goes to the end of the file, after whatever
    // others appended meanwhile.
    main_->position_ = main_->Count();
    buf.data[0] = dbf::kLiveFlag;
    // The views hold the records the count covered before this append.
    const std::uint32_t known = layout_.header.recordCount;
    const std::uint32_t phys = converting_ && !headerHeld_ ? QueueAppend(buf) : AppendAtEnd(buf, lockFile);
    // The views are rebuilt after the lock is released: on a large register
    // that takes longer than another workstation waits for the lock.
    InvalidateReadAhead();
    if (converting_ && ControlsDisabled()) {
      // A bulk load reads each new record back at once: from memory.
      ahead_.assign(buf.data.begin(), buf.data.end());
      aheadFirst_ = static_cast<std::int32_t>(phys);
      aheadCount_ = 1;
      aheadEpoch_ = ControlsEpoch();
    }
    buf.recId = phys;
    if (!exclusive_ && !converting_ && phys > known) JoinOthersAppends(known, phys);
    ReportAppend(static_cast<std::int32_t>(phys));
  }
  afterScrollPending_ = true;
}

void TmDbfTable::PostEdited(TRecordBuffer& buf, fileio::File* lockFile) {
  const std::uint32_t rs = layout_.recordSize;
  FlushAppends();
  const auto phys = static_cast<std::int32_t>(buf.recId);
  const std::uint64_t off = layout_.RecordOffset(static_cast<std::uint32_t>(phys));
  LockGuard lock(lockFile, off, rs);
  // The buffer was read before the lock: another workstation may have
  // deleted the record since, and writing it whole would bring it back.
  if (lockFile) {
    std::uint8_t flag = 0;
    file_->ReadExact(off, &flag, 1);
    if (flag == dbf::kDeletedFlag && buf.data[0] != dbf::kDeletedFlag) throw EDBFError(kDeletedByOther);
  }
  file_->WriteAt(off, buf.data.data(), rs);
  InvalidateReadAhead();
  ReportModify(phys);
}

std::uint32_t TmDbfTable::QueueAppend(const TRecordBuffer& buf) {
  // A bulk load queues the record; the block goes to the file when it is
  // full, and at the latest when converting ends or the table closes. (A
  // conversion, holding the header, writes record by record: its messages
  // name the record that could not be written.)
  const std::uint32_t rs = layout_.recordSize;
  if (pendingCount_ > 0 && pending_.size() + rs > kAppendBlock) FlushAppends();
  if (pendingCount_ == 0) {
    pendingFirst_ = layout_.header.recordCount;
    pending_.reserve(kAppendBlock + rs);
  }
  const std::uint32_t phys = pendingFirst_ + pendingCount_;
  pending_.insert(pending_.end(), buf.data.begin(), buf.data.end());
  ++pendingCount_;
  layout_.header.recordCount = phys + 1;
  return phys;
}

std::uint32_t TmDbfTable::AppendAtEnd(const TRecordBuffer& buf, fileio::File* lockFile) {
  LockGuard lock(headerHeld_ ? nullptr : lockFile, 0, dbf::kHeaderSize, LockWait::Header);
  std::array<std::uint8_t, dbf::kHeaderSize> h{};
  if (!headerHeld_) file_->ReadExact(0, h.data(), h.size());
  dbf::DbfHeader header = headerHeld_ ? layout_.header : dbf::DecodeHeader(h);
  const std::uint32_t phys = header.recordCount;
  const std::uint64_t off = layout_.RecordOffset(phys);
  std::vector<std::uint8_t> out(buf.data.begin(), buf.data.end());
  out.push_back(dbf::kEndOfFile);
  file_->WriteAt(off, out.data(), out.size());
  header.recordCount = phys + 1;
  // Under a conversion's hold the count is written once, at its end.
  if (!headerHeld_) {
    h = dbf::EncodeHeader(header);
    file_->WriteAt(0, h.data(), h.size());
  }
  layout_.header = header;
  ++appended_;
  return phys;
}

void TmDbfTable::JoinOthersAppends(std::uint32_t known, std::uint32_t phys) {
  // What others appended since the views were built lies just before this
  // record: it joins the views from one read, however many there are, keyed
  // as a view build keys; the register is not read again.
  const std::uint32_t rs = layout_.recordSize;
  const std::uint32_t n = phys - known;
  std::vector<std::uint8_t> block(static_cast<std::size_t>(n) * rs);
  file_->ReadExact(layout_.RecordOffset(known), block.data(), block.size());
  const bool filter = Filtered() && static_cast<bool>(OnFilterRecord);
  bool needCalc = false;
  for (TDbfCursor* v : views_)
    if (v->keyField_ && v->keyField_->IsCalculated()) needCalc = true;
  scanBuf_ = TRecordBuffer();
  scanBuf_.data.resize(rs);
  ScopedValue<const std::uint8_t*> scanning(scanRecord_, nullptr);
  ScopedValue<const TRecordBuffer*> scan(keyBuf_, &scanBuf_);
  ScopedValue keys(keysBeingCalculated_, CalculatedKeys(views_, filter));
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t* rec = block.data() + static_cast<std::size_t>(i) * rs;
    if (rec[0] != dbf::kLiveFlag) continue;
    const auto at = static_cast<std::int32_t>(known + i);
    if (needCalc || filter) {
      // A filter handler may assign fields: it gets a copy.
      if (filter)
        std::memcpy(scanBuf_.data.data(), rec, rs);
      else
        scanRecord_ = rec;
      scanBuf_.recId = at;
      if (needCalc) CalculateFields(scanBuf_);
      if (filter && !FilterAccepts(scanBuf_)) continue;
    }
    for (TDbfCursor* v : views_)
      if (!v->stale_) v->InsertSorted({at, v->KeyOf(rec, &scanBuf_)});
  }
  scanBuf_.data.clear();
}

void TmDbfTable::DoAfterPost() {
  // The views changed with the post; the scroll event comes once the post
  // is complete, so that a failing handler cannot make the record post twice.
  if (afterScrollPending_) {
    afterScrollPending_ = false;
    DoAfterScroll();
  }
  Fire(AfterPost);
}

void TmDbfTable::InternalDelete() {
  CheckWritable();
  FlushAppends();
  TRecordBuffer& buf = ActiveBuffer();
  const std::uint32_t rs = layout_.recordSize;
  const auto phys = static_cast<std::int32_t>(buf.recId);
  const std::uint64_t off = layout_.RecordOffset(static_cast<std::uint32_t>(phys));
  buf.data.resize(rs, 0);
  LockGuard lock(exclusive_ ? nullptr : file_.get(), off, rs);
  const std::uint8_t flag = buf.data[0];
  buf.data[0] = dbf::kDeletedFlag;
  try {
    file_->WriteAt(off, buf.data.data(), rs);
  } catch (...) {
    buf.data[0] = flag;
    throw;
  }
  InvalidateReadAhead();
  ReportDelete(phys);
}

std::uint32_t TmDbfTable::WriteQueued(std::uint32_t at, std::exception_ptr& failure) {
  const std::uint32_t rs = layout_.recordSize;
  const std::uint32_t n = pendingCount_;
  pending_.push_back(dbf::kEndOfFile);
  try {
    file_->WriteAt(layout_.RecordOffset(at), pending_.data(), pending_.size());
    return n;
  } catch (...) {
    failure = std::current_exception();
  }
  // The block did not fit (a full disk, say): every record that still
  // does is kept, one at a time, as when each record was written alone, so
  // the coupons before the failing one stay in the register.
  const std::uint8_t tail[1] = {dbf::kEndOfFile};
  std::uint32_t kept = 0;
  try {
    for (; kept < n; ++kept) {
      file_->WriteAt(layout_.RecordOffset(at + kept), pending_.data() + std::size_t(kept) * rs, rs);
      file_->WriteAt(layout_.RecordOffset(at + kept + 1), tail, 1);
    }
  } catch (...) {
    // The first record that does not fit ends the load; `failure` says why.
  }
  return kept;
}

void TmDbfTable::FlushAppends() {
  if (pendingCount_ == 0) return;
  if (!file_) {
    // The file was let go (a failed conversion puts the original back).
    pending_.clear();
    pendingCount_ = 0;
    return;
  }
  const std::uint32_t first = pendingFirst_;
  const std::uint32_t n = pendingCount_;
  dbf::DbfHeader header = layout_.header;
  header.recordCount = first;
  std::uint32_t onFile = first;
  std::uint32_t at = first;  // where the block goes in the file
  std::uint32_t kept = 0;    // queued records that reached the file
  std::exception_ptr failure;
  try {
    LockGuard lock(exclusive_ ? nullptr : file_.get(), 0, dbf::kHeaderSize, LockWait::Header);
    std::array<std::uint8_t, dbf::kHeaderSize> h{};
    file_->ReadExact(0, h.data(), h.size());
    header = dbf::DecodeHeader(h);
    onFile = header.recordCount;
    at = header.recordCount;
    kept = WriteQueued(at, failure);
    pendingCount_ = 0;
    pending_.clear();
    header.recordCount = at + kept;
    h = dbf::EncodeHeader(header);
    file_->WriteAt(0, h.data(), h.size());
    layout_.header = header;
    appended_ += kept;
    if (at != first) {
      // Another workstation appended while the block was queued: the
      // queued records follow its records.
      const std::int64_t shift = static_cast<std::int64_t>(at) - first;
      auto& e = main_->entries_;
      for (std::size_t i = e.size() >= n ? e.size() - n : 0; i < e.size(); ++i)
        if (e[i].PhysRecNo >= static_cast<std::int32_t>(first))
          e[i].PhysRecNo += static_cast<std::int32_t>(shift);
      if (State() != TDataSetState::dsInsert && HasRecord()) {
        TRecordBuffer& active = ActiveBuffer();
        if (active.recId >= first && active.recId < static_cast<std::int64_t>(first) + n)
          active.recId += shift;
      }
      InvalidateReadAhead();
    }
  } catch (...) {
    // What did not reach the file is no longer shown either.
    pendingCount_ = 0;
    pending_.clear();
    layout_.header = header;
    layout_.header.recordCount = onFile;
    DropUnwrittenAppends(first);
    throw;
  }
  if (kept < n) {
    // The records after the last one kept are not in the file.
    DropUnwrittenAppends(at + kept);
    std::rethrow_exception(failure);
  }
}

void TmDbfTable::DropUnwrittenAppends(std::uint32_t from) {
  // The load's entries are the last of the main view, numbered as in the file.
  auto& e = main_->entries_;
  while (!e.empty() && e.back().PhysRecNo >= static_cast<std::int32_t>(from)) e.pop_back();
  main_->position_ = std::min(main_->position_, main_->Count());
  main_->endMarker_ = main_->Count();
  InvalidateReadAhead();
}

void TmDbfTable::ReportAppend(std::int32_t phys) {
  TRecordBuffer& buf = ActiveBuffer();
  if (converting_) {
    // Bulk loading: the main view takes the record at its end, the others
    // are rebuilt once when loading ends.
    for (TDbfCursor* v : views_) {
      if (v == main_.get()) {
        v->entries_.push_back({phys, std::string()});
        if (v->keyField_) v->stale_ = true;
      } else {
        v->stale_ = true;
      }
    }
    main_->position_ = main_->Count() - 1;
    main_->endMarker_ = main_->Count();
    return;
  }
  // In shared mode the records others appended meanwhile have joined the
  // views already (see InternalPost).
  for (TDbfCursor* v : views_) {
    if (v->stale_) continue;
    v->InsertSorted({phys, v->KeyOf(buf)});
    v->endMarker_ = v->Count();
  }
  const int at = main_->Find(phys);
  main_->position_ = at >= 0 ? at : main_->Count();
}

void TmDbfTable::ReportDelete(std::int32_t phys) {
  for (TDbfCursor* v : views_) {
    int idx = -1;
    if (v == main_.get() && v->position_ >= 0 && v->position_ < v->Count() &&
        v->entries_[v->position_].PhysRecNo == phys)
      idx = v->position_;
    else
      idx = v->Find(phys);
    if (idx < 0) continue;
    v->entries_.erase(v->entries_.begin() + idx);
    if (v == main_.get())
      v->position_ = idx;
    else if (v->position_ > idx)
      --v->position_;
    if (v->Count() == 0) v->position_ = -1;
  }
}

void TmDbfTable::ReportModify(std::int32_t phys) {
  TRecordBuffer& buf = ActiveBuffer();
  for (TDbfCursor* v : views_) {
    if (!v->keyField_ || v->stale_) continue;
    int idx;
    if (v == main_.get() && v->position_ >= 0 && v->position_ < v->Count() &&
        v->entries_[v->position_].PhysRecNo == phys)
      idx = v->position_;
    else
      idx = v->Find(phys);
    if (idx < 0) continue;
    v->Modify(idx, v->KeyOf(buf));
  }
}

}  // namespace tilorm
