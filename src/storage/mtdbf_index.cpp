// TmDbfTable's views: building them from the file, ordering, key search.
#include <algorithm>
#include <cstring>

#include "storage/mtdbf.h"
#include "storage/mtdbf_internal.h"

namespace tilorm {
namespace {

// Views are built from blocks of about this size, not record by record.
constexpr std::size_t kScanBlock = 1 << 20;

}  // namespace

// ---------------------------------------------------------------- views

void TmDbfTable::BuildViews(const std::vector<TDbfCursor*>& views, bool reorderMain) {
  if (!file_ || views.empty()) return;
  FlushAppends();
  TDbfCursor* m = main_.get();
  const bool hasMain = std::find(views.begin(), views.end(), m) != views.end();
  int remember = -2;
  if (reorderMain && hasMain && m->position_ >= 0 && m->position_ < m->Count())
    remember = m->entries_[m->position_].PhysRecNo;
  bool needCalc = false;
  for (TDbfCursor* v : views) {
    // Found again by name: the field list may have been declared anew
    // while the table was closed.
    if (!v->keyName_.empty()) v->keyField_ = FindField(v->keyName_);
    v->entries_.clear();
    v->position_ = -1;
    v->stale_ = false;
    if (v->keyField_ && v->keyField_->IsCalculated()) needCalc = true;
  }
  const std::uint32_t count = layout_.header.recordCount;
  const bool filter = Filtered() && static_cast<bool>(OnFilterRecord);
  const std::uint32_t rs = layout_.recordSize;
  try {
    if (count > 0) {
      // A count the file cannot hold fails before anything is sized by it.
      if (layout_.RecordOffset(count) > file_->Size()) throw EReadError();
      for (TDbfCursor* v : views) v->entries_.reserve(count);
      const std::size_t per = std::max<std::size_t>(1, kScanBlock / rs);
      std::vector<std::uint8_t> block(std::min<std::size_t>(per, count) * rs);
      scanBuf_ = TRecordBuffer();
      scanBuf_.data.resize(rs);
      ScopedValue<const TRecordBuffer*> scan(keyBuf_, &scanBuf_);
      ScopedValue keys(keysBeingCalculated_, CalculatedKeys(views, filter));
      for (std::uint32_t start = 0; start < count;) {
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(per, count - start));
        const std::size_t bytes = static_cast<std::size_t>(n) * rs;
        if (file_->ReadAt(layout_.RecordOffset(start), block.data(), bytes) < bytes) throw EReadError();
        for (std::uint32_t i = 0; i < n; ++i) {
          const std::uint8_t* rec = block.data() + static_cast<std::size_t>(i) * rs;
          if (rec[0] != dbf::kLiveFlag) continue;
          const auto phys = static_cast<std::int32_t>(start + i);
          if (needCalc || filter) {
            // A filter handler may assign fields: it gets a copy.
            if (filter)
              std::memcpy(scanBuf_.data.data(), rec, rs);
            else
              scanRecord_ = rec;
            scanBuf_.recId = phys;
            if (needCalc) CalculateFields(scanBuf_);
            if (filter && !FilterAccepts(scanBuf_)) continue;
          }
          for (TDbfCursor* v : views) v->entries_.push_back({phys, v->KeyOf(rec, &scanBuf_)});
        }
        start += n;
      }
    }
  } catch (...) {
    for (TDbfCursor* v : views) v->Clear();
    scanRecord_ = nullptr;
    scanBuf_ = TRecordBuffer();
    throw;
  }
  scanRecord_ = nullptr;
  scanBuf_ = TRecordBuffer();
  for (TDbfCursor* v : views) {
    v->SortEntries();
    v->endMarker_ = v->Count();
  }
  if (remember != -2) {
    const int idx = m->Find(remember);
    m->position_ = idx >= 0 ? idx : m->Count();
  }
}

std::vector<const TField*> TmDbfTable::CalculatedKeys(const std::vector<TDbfCursor*>& views, bool filter) {
  std::vector<const TField*> keys;
  // A filter handler may read any field.
  if (filter) return keys;
  for (const TDbfCursor* v : views)
    if (v->keyField_ && v->keyField_->IsCalculated()) keys.push_back(v->keyField_);
  return keys;
}

void TmDbfTable::RebuildAll() { BuildViews(views_); }

void TmDbfTable::EnsureFresh(TDbfCursor& v) {
  if (v.stale_) BuildViews({&v}, &v == main_.get());
}

void TmDbfTable::ReorderMain(TField* field, bool descending) {
  TDbfCursor& m = *main_;
  if (field && field == m.keyField_ && descending == m.descending_ && m.Count() > 0 && !m.stale_) return;
  m.keyField_ = field;
  m.keyName_ = field ? field->FieldName : std::string();
  m.descending_ = descending;
  BuildViews({&m}, true);
}

void TmDbfTable::SortByField(TField* field, bool descending) {
  CheckActive();
  if (State() != TDataSetState::dsBrowse) return;
  ReorderMain(field, descending);
  Resync();
  DoAfterScroll();
}

bool TmDbfTable::FindKey(const std::string& fieldName, const std::string& value, unsigned options) {
  CheckActive();
  TField& f = FieldByName(fieldName);
  if (State() != TDataSetState::dsBrowse) return false;
  ReorderMain(&f, false);
  if (main_->Search(value, options, true) < 0) {
    Resync();  // the order changed: the buffer's position with it
    return false;
  }
  Resync();
  DoAfterScroll();
  return true;
}

TDbfCursor* TmDbfTable::AddIndex(TField* field) {
  if (!field) throw EDatabaseError(Format(kFieldNotFound, ""));
  // The frames ask for their key view at every open; views live as long as
  // the table, so a second request gets the view already there (which the
  // open has built in the same pass as the main view).
  for (auto& v : ownedViews_)
    if (v->keyField_ == field && !v->descending_) return v.get();
  ownedViews_.push_back(std::make_unique<TDbfCursor>(*this, field, false));
  return ownedViews_.back().get();
}

TDbfCursor* TmDbfTable::IndexFor(const TField& f) {
  for (TDbfCursor* v : views_)
    if (v->keyField_ == &f && !v->descending_) return v;
  return nullptr;
}

int TmDbfTable::FindInIndex(const std::string& fieldName, const std::string& value, unsigned options) {
  CheckActive();
  TField& f = FieldByName(fieldName);
  TDbfCursor* v = IndexFor(f);
  if (!v) return -1;
  EnsureFresh(*v);
  // The main view keeps its position: it is the table's current record.
  const int idx = v->Search(value, options, v != main_.get());
  const int found = idx >= 0 ? v->entries_[idx].PhysRecNo : -1;
  const int current = PhysRecNo();
  return found == current ? 0 : found + 1;
}

TDbfCursor& TmDbfTable::KeyView(const std::string& fieldName, std::unique_ptr<TDbfCursor>& temp) {
  CheckActive();
  // A save and every coupon of a check ask this: the field comes from the
  // view keyed by that name when there is one (found by name at its build,
  // and fields stay while the table is open), not from the field list.
  TField* keyed = nullptr;
  for (TDbfCursor* v : views_)
    if (v->keyField_ && (v->keyName_ == fieldName || SameText(v->keyName_, fieldName))) keyed = v->keyField_;
  TField& f = keyed ? *keyed : FieldByName(fieldName);
  if (TDbfCursor* v = IndexFor(f)) {
    EnsureFresh(*v);
    return *v;
  }
  temp = std::make_unique<TDbfCursor>(*this, &f, false);
  return *temp;
}

std::vector<int> TmDbfTable::KeyHolders(const std::string& fieldName, const std::string& value,
                                        unsigned options) {
  std::unique_ptr<TDbfCursor> temp;
  const TDbfCursor& v = KeyView(fieldName, temp);
  const auto [first, end] = v.EqualRange(value, options);
  std::vector<int> out;
  for (int i = first; i < end; ++i) out.push_back(v.entries_[i].PhysRecNo);
  return out;
}

bool TmDbfTable::KeyHeldByOther(const std::string& fieldName, const std::string& value, unsigned options) {
  const int current = PhysRecNo();
  std::unique_ptr<TDbfCursor> temp;
  const TDbfCursor& v = KeyView(fieldName, temp);
  const auto [first, end] = v.EqualRange(value, options);
  for (int i = first; i < end; ++i)
    if (v.entries_[i].PhysRecNo != current) return true;
  return false;
}

void TmDbfTable::SetFiltered(bool on) {
  if (!file_ || State() != TDataSetState::dsBrowse) return;
  TDataSet::SetFiltered(on);
  TDbfCursor& m = *main_;
  m.keyField_ = nullptr;
  m.keyName_.clear();
  m.descending_ = false;
  BuildViews({&m});
  Resync();
  DoAfterScroll();
}

}  // namespace tilorm
