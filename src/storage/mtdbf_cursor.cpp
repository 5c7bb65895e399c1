// TDbfCursor: one view's entries, their order and key search.
#include <algorithm>
#include <cstring>

#include "core/text.h"
#include "storage/mtdbf.h"
#include "storage/mtdbf_internal.h"

namespace tilorm {

// ================================================================ TDbfCursor

TDbfCursor::TDbfCursor(TmDbfTable& owner, TField* keyField, bool descending)
    : owner_(&owner),
      keyField_(keyField),
      keyName_(keyField ? keyField->FieldName : std::string()),
      descending_(descending) {
  owner.Register(this);
  if (owner.file_ && owner.main_) owner.BuildViews({this});
}

TDbfCursor::~TDbfCursor() {
  if (owner_) owner_->Unregister(this);
}

int TDbfCursor::RecNo() const {
  if (position_ < 0) return -1;
  if (position_ >= Count()) return endMarker_;
  return entries_[position_].PhysRecNo;
}

int TDbfCursor::KeyWidth() const {
  if (!keyField_ || !owner_) return 0;
  if (keyField_->IsCalculated())
    return IsTextType(keyField_->DataType()) ? std::max(0, keyField_->Size() - 1) : 0;
  const dbf::DbfColumn* c = owner_->ColumnOf(*keyField_);
  return c ? static_cast<int>(c->width) : 0;
}

std::string TDbfCursor::KeyOf(const TRecordBuffer& buf) const {
  if (!owner_) return std::string();
  ScopedValue<const TRecordBuffer*> s(owner_->keyBuf_, &buf);
  return KeyOf(buf.data.data(), &buf);
}

std::string TDbfCursor::KeyOf(const std::uint8_t* record, const TRecordBuffer*) const {
  if (!keyField_ || !owner_) return std::string();
  if (!keyField_->IsCalculated()) {
    const dbf::DbfColumn* c = owner_->ColumnOf(*keyField_);
    if (!c) return std::string();
    return std::string(reinterpret_cast<const char*>(record) + c->offset, c->width);
  }
  if (!IsTextType(keyField_->DataType())) return std::string();
  // A calculated text key: its value in the file's code page, NUL-padded
  // to the key width.
  const auto width = static_cast<std::size_t>(KeyWidth());
  FieldValue v = keyField_->Value();
  std::string key = v.IsNull() ? std::string() : dbf::TextToFile(std::move(v).ToString(), owner_->ansiTable_);
  key.resize(width, '\0');
  return key;
}

bool TDbfCursor::Less(const std::string& a, const std::string& b) const {
  // std::string compares as unsigned bytes; a prefix is the smaller.
  return descending_ ? b < a : a < b;
}

void TDbfCursor::SortEntries() {
  if (!keyField_) return;
  // Sorted as small (first eight key bytes, entry) pairs, the keys compared
  // whole only when those bytes tie; then the entries are moved once. The
  // bytes are read big-endian and zero-padded, which orders them as the
  // unsigned byte comparison of the whole keys does. Entries come in file
  // order: equal keys keep it, which is the stable order.
  struct Slot {
    std::uint64_t prefix;
    std::int32_t entry;
  };
  std::vector<Slot> order(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::string& k = entries_[i].key;
    unsigned char b[8] = {};
    std::memcpy(b, k.data(), std::min<std::size_t>(8, k.size()));
    std::uint64_t p = 0;
    for (unsigned char c : b) p = (p << 8) | c;
    order[i] = {p, static_cast<std::int32_t>(i)};
  }
  std::sort(order.begin(), order.end(), [this](const Slot& a, const Slot& b) {
    if (a.prefix != b.prefix) return descending_ ? a.prefix > b.prefix : a.prefix < b.prefix;
    const int c = entries_[a.entry].key.compare(entries_[b.entry].key);
    if (c != 0) return descending_ ? c > 0 : c < 0;
    return a.entry < b.entry;
  });
  std::vector<TkeyItem> sorted;
  sorted.reserve(entries_.size());
  for (const Slot& s : order) sorted.push_back(std::move(entries_[s.entry]));
  entries_ = std::move(sorted);
}

void TDbfCursor::InsertSorted(TkeyItem item) {
  if (!keyField_) {
    entries_.push_back(std::move(item));
    return;
  }
  auto at = std::upper_bound(entries_.begin(), entries_.end(), item,
                             [this](const TkeyItem& a, const TkeyItem& b) { return Less(a.key, b.key); });
  entries_.insert(at, std::move(item));
}

int TDbfCursor::Find(std::int32_t physRecNo) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].PhysRecNo == physRecNo) return static_cast<int>(i);
  return -1;
}

void TDbfCursor::Modify(int index, std::string newKey) {
  if (entries_[index].key == newKey) return;
  const bool grew = Less(entries_[index].key, newKey);
  entries_[index].key = std::move(newKey);
  auto less = [this](const TkeyItem& a, const TkeyItem& b) { return Less(a.key, b.key); };
  // The entry passes every neighbour that is not greater (it grew) or not
  // smaller (it shrank) than its new key; the others are in order, so its
  // place is found by binary search and reached by one rotation.
  auto at = entries_.begin() + index;
  int final = index;
  if (grew) {
    auto to = std::upper_bound(at + 1, entries_.end(), *at, less);
    final = static_cast<int>(to - entries_.begin()) - 1;
    TkeyItem moved = std::move(*at);
    std::move(at + 1, to, at);
    *(to - 1) = std::move(moved);
  } else {
    auto to = std::lower_bound(entries_.begin(), at, *at, less);
    final = static_cast<int>(to - entries_.begin());
    TkeyItem moved = std::move(*at);
    std::move_backward(to, at, at + 1);
    *to = std::move(moved);
  }
  position_ = final;
}

void TDbfCursor::Clear() {
  entries_.clear();
  position_ = -1;
  endMarker_ = 0;
  stale_ = false;
}

std::string TDbfCursor::SearchKey(const std::string& value, unsigned options) const {
  if (!keyField_ || !owner_) return std::string();
  const auto width = static_cast<std::size_t>(KeyWidth());
  const bool ansi = owner_->ansiTable_;
  if (IsTextType(keyField_->DataType())) {
    std::string key = dbf::TextToFile(value, ansi);
    if (!(options & foPartialKey)) key.resize(width, ' ');
    if (options & foCaseInsensitive) key = ansi ? AnsiUpperCase(key) : OemUpperCase(key);
    return key;
  }
  if (keyField_->IsCalculated()) return std::string();
  if (IsDateType(keyField_->DataType())) {
    // Dates are searched in their column form: dd.mm.yyyy (or yyyymmdd)
    // becomes the column's bytes; anything else the empty date.
    const dbf::DbfColumn* c = owner_->ColumnOf(*keyField_);
    std::optional<int> day = ParseDMY(value);
    if (!day) day = ParseYMDCompact(std::string(Trim(value)));
    std::string key(width, '\0');
    if (c && width > 0) {
      dbf::Bytes b(reinterpret_cast<std::uint8_t*>(key.data()), key.size());
      try {
        if (c->type == 'T')
          dbf::WriteTimeStampDate(b, day.value_or(0));
        else
          dbf::WriteDate(b, day.value_or(0));
      } catch (const Exception&) {
        // A date the column cannot hold leaves the key blank.
      }
    }
    return key;
  }
  if (value.size() >= width) return value.substr(value.size() - width);
  return std::string(width - value.size(), ' ') + value;
}

namespace {

std::string Shape(const std::string& key, std::size_t len, unsigned options, bool ansi) {
  std::string k = (options & foPartialKey) ? key.substr(0, len) : key;
  if (options & foCaseInsensitive) k = ansi ? AnsiUpperCase(k) : OemUpperCase(k);
  return k;
}

// `key` against an entry's key shaped as above; without a copy of the
// entry's key when the case stays (every save and check searches so).
int CompareShaped(const std::string& key, const std::string& entry, unsigned options, bool ansi) {
  if (options & foCaseInsensitive) return key.compare(Shape(entry, key.size(), options, ansi));
  std::string_view e(entry);
  if (options & foPartialKey) e = e.substr(0, key.size());
  return std::string_view(key).compare(e);
}

}  // namespace

namespace {
// The first entry of `entries` whose key equals the shaped `key`, or -1.
template <typename Entries>
int FirstOf(const Entries& entries, const std::string& key, unsigned options, bool ansi) {
  int lo = 0, hi = static_cast<int>(entries.size()) - 1, found = -1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int cmp = CompareShaped(key, entries[mid].key, options, ansi);
    if (cmp == 0) {
      found = mid;
      break;
    }
    if (cmp < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  if (found < 0) return -1;
  while (found > 0 && CompareShaped(key, entries[found - 1].key, options, ansi) == 0) --found;
  return found;
}
}  // namespace

int TDbfCursor::Search(const std::string& value, unsigned options, bool movePosition) {
  if (!owner_) return -1;
  const int found = FirstOf(entries_, SearchKey(value, options), options, owner_->ansiTable_);
  if (found < 0) return -1;
  if (movePosition) position_ = found;
  return found;
}

std::pair<int, int> TDbfCursor::EqualRange(const std::string& value, unsigned options) const {
  if (!owner_) return {0, 0};
  // Every save and every coupon of a check asks: the key is shaped once.
  const std::string key = SearchKey(value, options);
  const bool ansi = owner_->ansiTable_;
  const int first = FirstOf(entries_, key, options, ansi);
  if (first < 0) return {0, 0};
  int end = first + 1;
  while (end < Count() && CompareShaped(key, entries_[end].key, options, ansi) == 0) ++end;
  return {first, end};
}

}  // namespace tilorm
