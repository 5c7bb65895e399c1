#include "storage/mtdbf.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/text.h"

namespace tilorm {
namespace {

// Views are built from blocks of about this size, not record by record.
constexpr std::size_t kScanBlock = 1 << 20;
// Read-ahead window of a walk with the controls held still.
constexpr std::size_t kAheadBlock = 256 << 10;
// A bulk load writes its new records in blocks of about this size.
constexpr std::size_t kAppendBlock = 256 << 10;

// Sets a pointer for the life of a scope.
template <class T>
class Scoped {
 public:
  Scoped(T& slot, T value) : slot_(slot), saved_(slot) { slot = value; }
  ~Scoped() { slot_ = saved_; }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;

 private:
  T& slot_;
  T saved_;
};

}  // namespace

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
  Scoped<const TRecordBuffer*> s(owner_->keyBuf_, &buf);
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

}  // namespace

int TDbfCursor::Search(const std::string& value, unsigned options, bool movePosition) {
  if (!owner_) return -1;
  const std::string key = SearchKey(value, options);
  const bool ansi = owner_->ansiTable_;
  int lo = 0, hi = Count() - 1, found = -1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const std::string k = Shape(entries_[mid].key, key.size(), options, ansi);
    const int cmp = key.compare(k);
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
  while (found > 0 && Shape(entries_[found - 1].key, key.size(), options, ansi) == key) --found;
  if (movePosition) position_ = found;
  return found;
}

std::vector<int> TDbfCursor::SearchAll(const std::string& value, unsigned options) const {
  std::vector<int> out;
  int first = const_cast<TDbfCursor*>(this)->Search(value, options, false);
  if (first < 0) return out;
  const std::string key = SearchKey(value, options);
  const bool ansi = owner_->ansiTable_;
  for (int i = first; i < Count() && Shape(entries_[i].key, key.size(), options, ansi) == key; ++i)
    out.push_back(i);
  return out;
}

// ================================================================ TmDbfTable

class TmDbfTable::LockGuard {
 public:
  // No file: exclusive mode, where no lock is taken.
  LockGuard(fileio::File* f, std::uint64_t offset, std::uint64_t length, bool releaseFirst)
      : offset_(offset), length_(length) {
    if (!f) return;
    if (releaseFirst) f->Unlock(offset, length);
    if (f->Lock(offset, length) != fileio::LockResult::Locked) throw EDBFError(kLocked);
    file_ = f;
  }
  ~LockGuard() {
    if (file_) {
      try {
        file_->Unlock(offset_, length_);
      } catch (...) {
        // Closing the file releases the lock anyway.
      }
    }
  }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  fileio::File* file_ = nullptr;
  std::uint64_t offset_, length_;
};

TmDbfTable::TmDbfTable() { main_ = std::make_unique<TDbfCursor>(*this); }

TmDbfTable::~TmDbfTable() {
  try {
    Close();
  } catch (...) {
    // A destructor must not throw; the file is closed regardless.
  }
  ownedViews_.clear();
  main_.reset();
  for (TDbfCursor* v : views_) v->owner_ = nullptr;
  views_.clear();
}

void TmDbfTable::Register(TDbfCursor* v) { views_.push_back(v); }

void TmDbfTable::Unregister(TDbfCursor* v) {
  views_.erase(std::remove(views_.begin(), views_.end(), v), views_.end());
}

void TmDbfTable::SetExclusive(bool on) {
  CheckInactive();
  exclusive_ = on;
}

void TmDbfTable::SetDateTimeAsDate(bool on) {
  CheckInactive();
  dateTimeAsDate_ = on;
}

void TmDbfTable::SetAnsiTable(bool on) {
  if (on == ansiTable_) return;
  ansiTable_ = on;
  if (!file_) return;
  if (State() == TDataSetState::dsBrowse)
    Resync();
  else
    DataEvent(TDataEvent::deDataSetChange);
}

std::string TmDbfTable::Translate(const std::string& text, bool toOem) {
  return toOem ? AnsiToOem(text) : OemToAnsi(text);
}

int TmDbfTable::RecordCount() const { return file_ ? main_->Count() : 0; }

int TmDbfTable::RecNo() const {
  if (!file_) return 0;
  const int p = main_->position_;
  return p >= 0 && p < main_->Count() ? p + 1 : 0;
}

bool TmDbfTable::BookmarkValid(TBookmark b) const { return file_ && b >= 0 && b < main_->Count(); }

int TmDbfTable::PhysRecNo() const {
  if (!file_ || State() == TDataSetState::dsInsert || !HasRecord()) return -1;
  return static_cast<int>(ActiveBuffer().recId);
}

const dbf::DbfColumn* TmDbfTable::ColumnOf(const TField& f) const {
  const int no = f.FieldNo();
  if (no < 1 || static_cast<std::size_t>(no) > layout_.columns.size()) return nullptr;
  return &layout_.columns[no - 1];
}

FieldDecls TmDbfTable::DeclaredStoredFields() const {
  FieldDecls out;
  for (TField* f : Fields()) {
    if (f->AutoCreated() || f->IsCalculated()) continue;
    FieldDecl d;
    d.name = f->FieldName;
    d.type = f->DataType();
    d.size = IsTextType(f->DataType()) ? f->Size() : 0;
    d.origin = f->Origin;
    d.kind = f->FieldKind;
    d.displayFormat = f->DisplayFormat;
    out.push_back(std::move(d));
  }
  return out;
}

// ---------------------------------------------------------------- opening

void TmDbfTable::OpenFile() {
  const auto access = ReadOnly ? fileio::Access::ReadOnly : fileio::Access::ReadWrite;
  const auto share = exclusive_ ? fileio::Share::Exclusive : fileio::Share::Shared;
  // A pack cut off during its copy-back is finished first. The marker is
  // looked for again once the open holds its share lock: a pack that died
  // between the two would otherwise leave this open on a half-copied file.
  for (int attempt = 0;; ++attempt) {
    dbf::FinishInterruptedPack(TableName);
    file_ = fileio::Files().Open(TableName, access, share);
    if (!dbf::PackInterrupted(TableName)) {
      dbf::RemovePackLeftovers(TableName);
      return;
    }
    file_.reset();
    if (attempt == 2) throw fileio::EFileInUse(TableName);
  }
}

void TmDbfTable::ReadHeader() {
  std::array<std::uint8_t, dbf::kHeaderSize> h{};
  file_->ReadExact(0, h.data(), h.size());
  layout_.header = dbf::DecodeHeader(h);
}

void TmDbfTable::InternalOpen() {
  if (TableName.empty() || !fileio::Files().Exists(TableName)) throw EDBFError("Open: Table file not found");
  OpenFile();
  {
    std::array<std::uint8_t, dbf::kHeaderSize> h{};
    file_->ReadExact(0, h.data(), h.size());
    fileVers_ = h[dbf::kHdrVersion];
  }
  if (fileVers_ != Vers && OnUserConvert) {
    // A newer release's file cannot be brought back to an older layout:
    // refused before anything is copied or re-created.
    if (fileVers_ > Vers) {
      file_.reset();
      throw EDBFError(Format(kNewerVersion, TableName.c_str(), fileVers_, Vers));
    }
    // Keep the register as it was beside it, then start again from an
    // empty file of the declared fields; the handler copies the records.
    file_.reset();
    fileio::CopyFileOver(TableName, TableName + "_old");
    FieldDecls decls = DeclaredStoredFields();
    dbf::CreateTable(TableName, decls, Vers, CodePage, std::string_view(), Name);
    OpenFile();
  }
  // The record area is checked when the views are built, against a size
  // taken after the header: others may append between the two reads.
  layout_ = dbf::ReadFileLayout(*file_, false);

  ClearFieldDefs();
  dbf::FieldTypeOptions opt;
  opt.forceStringFields = ForceStringFields;
  if (OnFieldAsString)
    opt.onFieldAsString = [this](const std::string& column) {
      bool isString = false;
      OnFieldAsString(*this, column, isString);
      return isString;
    };
  opt.dateTimeAsDate = dateTimeAsDate_;
  FieldDecls declared = DeclaredStoredFields();
  opt.declared = declared.empty() ? nullptr : &declared;
  for (std::size_t i = 0; i < layout_.columns.size(); ++i) {
    const dbf::DbfColumn& c = layout_.columns[i];
    dbf::ColumnFieldType ct = dbf::FieldTypeForColumn(c, opt);
    auto def = std::make_unique<TDFieldDef>();
    def->name = c.name;
    def->dataType = ct.type;
    def->size = ct.size;
    def->fieldNo = static_cast<int>(i) + 1;
    def->typeLetter = c.type;
    def->asString = ct.asString;
    AddFieldDef(std::move(def));
  }
  if (!HasDeclaredFields() || !DesignOnlyFields) CreateFields();
  BindFields(true);
  // A declared text field wider than its column is narrowed to it.
  for (TField* f : Fields()) {
    if (f->IsCalculated() || !IsTextType(f->DataType()) || f->ReadOnly) continue;
    const dbf::DbfColumn* c = ColumnOf(*f);
    if (c && f->Size() > static_cast<int>(c->width)) SetFieldSize(*f, static_cast<int>(c->width));
  }
  InvalidateReadAhead();
}

void TmDbfTable::OpenCursorComplete() {
  RebuildAll();
  InternalFirst();
  Resync();
  DoAfterScroll();
  // The conversion rebuilds the views once, when its copying is over.
  if (fileVers_ != Vers && OnUserConvert) ConvertOldVersion();
  // Only the mark itself is written: writing the whole header copy read at
  // open could put back a record count that others have raised since.
  if (layout_.header.codePage != CodePage && !ReadOnly) {
    const std::uint8_t mark = CodePage;
    file_->WriteAt(dbf::kHdrCodePage, &mark, 1);
    layout_.header.codePage = CodePage;
  }
}

void TmDbfTable::ConvertOldVersion() {
  const std::uint8_t oldVers = fileVers_;
  auto old = std::make_unique<TmDbfTable>();
  old->Name = Name + "_old";
  old->Vers = oldVers;
  old->TableName = TableName + "_old";
  // Only read: opening it for writing would put this table's code page
  // mark into the copy, and the copy must stay the original bytes.
  old->ReadOnly = true;
  old->Open();
  DisableControls();
  SetConverting(true);
  std::exception_ptr err;
  bool copied = false;
  try {
    // Nobody else appends to the register while it is being rebuilt: a
    // coupon added meanwhile would be lost if the copy had to be undone.
    // The copy's own appends then need neither the lock nor the header
    // read again.
    LockGuard hold(exclusive_ ? nullptr : file_.get(), 0, dbf::kHeaderSize, false);
    ReadHeader();  // others may have appended before the lock was had
    {
      Scoped<bool> held(headerHeld_, true);
      OnUserConvert(*this, *old, oldVers);
    }
    const auto h = dbf::EncodeHeader(layout_.header);
    file_->WriteAt(0, h.data(), h.size());
    fileVers_ = Vers;
    copied = true;
  } catch (...) {
    err = std::current_exception();
  }
  try {
    old->Close();
  } catch (...) {
    // The conversion's own result is the one to report.
  }
  old.reset();
  if (!copied) {
    // A half-filled file must not stand under the register's name: the
    // original bytes go back from the copy, which stays.
    file_.reset();
    try {
      fileio::CopyFileOver(TableName + "_old", TableName);
    } catch (const std::exception& e) {
      std::string first = "?";
      try {
        std::rethrow_exception(err);
      } catch (const std::exception& c) {
        first = c.what();
      } catch (...) {
      }
      err = std::make_exception_ptr(
          EDBFError(Format(kNotRestored, DisplayMessage(first).c_str(), TableName.c_str(),
                           (TableName + "_old").c_str(), e.what())));
    }
  }
  try {
    SetConverting(false);  // rebuilds the views and moves to the first record
  } catch (...) {
    if (!err) err = std::current_exception();
  }
  EnableControls();
  if (err) std::rethrow_exception(err);
}

void TmDbfTable::DoAfterOpen() {
  // Fires even while converting.
  if (AfterOpen) AfterOpen(*this);
}

void TmDbfTable::InternalClose() {
  std::exception_ptr err;
  try {
    FlushAppends();
  } catch (...) {
    err = std::current_exception();
  }
  file_.reset();
  for (TDbfCursor* v : views_) {
    v->Clear();
    if (v->keyField_ && v->keyField_->AutoCreated()) v->keyField_ = nullptr;  // destroyed with the close
  }
  InvalidateReadAhead();
  layout_ = dbf::DbfLayout();
  scanBuf_ = TRecordBuffer();
  if (err) std::rethrow_exception(err);
}

// ---------------------------------------------------------------- records

void TmDbfTable::ReadRecord(std::int32_t phys, std::uint8_t* out) {
  const std::uint32_t rs = layout_.recordSize;
  if (pendingCount_ > 0 && phys >= 0 && static_cast<std::uint32_t>(phys) >= pendingFirst_ &&
      static_cast<std::uint32_t>(phys) - pendingFirst_ < pendingCount_) {
    std::memcpy(out, pending_.data() + static_cast<std::size_t>(phys - pendingFirst_) * rs, rs);
    return;
  }
  if (!ControlsDisabled()) {
    file_->ReadExact(layout_.RecordOffset(static_cast<std::uint32_t>(phys)), out, rs);
    return;
  }
  if (aheadEpoch_ != ControlsEpoch()) aheadCount_ = 0;
  if (phys < aheadFirst_ || phys >= aheadFirst_ + aheadCount_) {
    const auto total = static_cast<std::int64_t>(layout_.header.recordCount);
    const auto per = static_cast<std::int64_t>(std::max<std::size_t>(1, kAheadBlock / rs));
    std::int64_t first = phys;
    // A walk backwards reads the window that ends at the record.
    if (aheadCount_ > 0 && phys == aheadFirst_ - 1) first = std::max<std::int64_t>(0, phys - per + 1);
    std::int64_t n = std::min(per, total - first);
    if (n < 1 || phys >= first + n) {
      first = phys;
      n = 1;
    }
    ahead_.resize(static_cast<std::size_t>(n) * rs);
    const std::size_t got =
        file_->ReadAt(layout_.RecordOffset(static_cast<std::uint32_t>(first)), ahead_.data(), ahead_.size());
    aheadFirst_ = static_cast<std::int32_t>(first);
    aheadCount_ = static_cast<std::int32_t>(got / rs);
    aheadEpoch_ = ControlsEpoch();
    if (phys >= aheadFirst_ + aheadCount_) {
      aheadCount_ = 0;
      throw EReadError();
    }
  }
  std::memcpy(out, ahead_.data() + static_cast<std::size_t>(phys - aheadFirst_) * rs, rs);
}

void TmDbfTable::LoadEntry(int position, TRecordBuffer& buf) {
  const TkeyItem& e = main_->entries_[position];
  buf.data.resize(layout_.recordSize);
  ReadRecord(e.PhysRecNo, buf.data.data());
  buf.bookmark = position;
  buf.flag = TBookmarkFlag::bfCurrent;
  buf.recId = e.PhysRecNo;
}

void TmDbfTable::InternalFirst() { main_->position_ = -1; }

void TmDbfTable::InternalLast() {
  main_->position_ = main_->Count();
  main_->endMarker_ = main_->Count();
}

TGetResult TmDbfTable::GetRecord(TRecordBuffer& buf, TGetMode mode, bool doCheck) {
  TDbfCursor& m = *main_;
  const int n = m.Count();
  if (n == 0) return TGetResult::grEOF;
  for (;;) {
    switch (mode) {
      case TGetMode::gmNext:
        if (m.position_ >= n - 1) return TGetResult::grEOF;
        ++m.position_;
        break;
      case TGetMode::gmPrior:
        if (m.position_ <= 0) return TGetResult::grBOF;
        --m.position_;
        break;
      case TGetMode::gmCurrent:
        if (m.position_ < 0 || m.position_ >= n) {
          if (doCheck) throw EDBFError("GetRecord: Invalid record");
          return TGetResult::grError;
        }
        break;
    }
    LoadEntry(m.position_, buf);
    // Deleted by another user since the view was built.
    if (buf.data[0] == dbf::kDeletedFlag) {
      if (mode == TGetMode::gmCurrent) return TGetResult::grError;
      continue;
    }
    return TGetResult::grOK;
  }
}

bool TmDbfTable::GetRecordAt(int row, TRecordBuffer& buf) {
  if (!file_ || row < 0 || row >= main_->Count()) return false;
  LoadEntry(row, buf);
  return buf.data[0] != dbf::kDeletedFlag;
}

const TRecordBuffer* TmDbfTable::ReadBuffer() const {
  if (keyBuf_ && State() != TDataSetState::dsCalcFields && State() != TDataSetState::dsFilter) return keyBuf_;
  return TDataSet::ReadBuffer();
}

FieldValue TmDbfTable::GetFieldData(const TField& field, const TRecordBuffer& buf) const {
  const dbf::DbfColumn* c = ColumnOf(field);
  if (!c || buf.data.size() < layout_.recordSize) return FieldValue();
  const dbf::ConstBytes record(RecordBytes(buf), layout_.recordSize);
  if (IsTextOrBytesType(field.DataType())) {
    // Text is read on every display and every rule: converted straight
    // from the column's bytes, as DecodeField would give it.
    std::string s = dbf::TextFromFile(dbf::TextBytes(dbf::ColumnBytes(*c, record)), ansiTable_);
    if (field.Size() > 0 && field.Size() < static_cast<int>(c->width)) s = CutChars(s, field.Size());
    return FieldValue(std::move(s));
  }
  dbf::DbfValue v = dbf::DecodeField(*c, field.DataType(), record);
  switch (v.kind) {
    case dbf::DbfValue::Kind::Null:
      return FieldValue();
    case dbf::DbfValue::Kind::Text: {
      std::string s = dbf::TextFromFile(v.text, ansiTable_);
      if (field.Size() > 0 && field.Size() < static_cast<int>(c->width)) s = CutChars(s, field.Size());
      return FieldValue(std::move(s));
    }
    case dbf::DbfValue::Kind::Integer:
    case dbf::DbfValue::Kind::Date:
      return FieldValue(v.integer);
    case dbf::DbfValue::Kind::Float:
    case dbf::DbfValue::Kind::DateTime:
      return FieldValue(v.real);
    case dbf::DbfValue::Kind::Boolean:
      return FieldValue(v.integer != 0);
  }
  return FieldValue();
}

void TmDbfTable::SetFieldData(TField& field, TRecordBuffer& buf, const FieldValue& v) {
  if (v.IsNull()) return;  // clearing leaves the column's bytes alone
  const dbf::DbfColumn* c = ColumnOf(field);
  if (!c) throw EDatabaseError(Format(kFieldNotFound, field.DisplayName().c_str()));
  if (buf.data.size() < layout_.recordSize) buf.data.resize(layout_.recordSize, 0);
  dbf::DbfValue dv;
  const TFieldType t = field.DataType();
  switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
      dv = dbf::DbfValue::Int(v.ToInt64());
      break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      dv = dbf::DbfValue::Real(v.ToDouble());
      break;
    case TFieldType::ftDate:
      dv = dbf::DbfValue::Day(static_cast<int>(v.IsFloat() ? DayOf(v.Float()) : v.ToInt64()));
      break;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
    case TFieldType::ftTime:
      dv = dbf::DbfValue::Moment(v.ToDouble());
      break;
    case TFieldType::ftBoolean:
      dv = dbf::DbfValue::Bool(v.IsBool() ? v.Bool() : v.ToInt64() != 0);
      break;
    default: {
      // Text: cut in the file's bytes, where one character is one byte.
      std::string bytes = dbf::TextToFile(v.ToString(), ansiTable_);
      if (field.Size() > 0 && bytes.size() > static_cast<std::size_t>(field.Size()))
        bytes.resize(field.Size());
      dv = dbf::DbfValue::Str(std::move(bytes));
      break;
    }
  }
  dbf::EncodeField(*c, t, dv, dbf::Bytes(buf.data.data(), buf.data.size()));
}

std::string_view TmDbfTable::ColumnBytes(const TField& field) const {
  const dbf::DbfColumn* c = ColumnOf(field);
  const TRecordBuffer* buf = ReadBuffer();
  if (!c || !buf || buf->data.size() < layout_.recordSize) return {};
  return {reinterpret_cast<const char*>(RecordBytes(*buf)) + c->offset, c->width};
}

void TmDbfTable::SetColumnBytes(TField& field, std::string_view bytes) {
  if (!IsEditing()) throw EDatabaseError(kNotEditing);
  const dbf::DbfColumn* c = ColumnOf(field);
  if (!c) throw EDatabaseError(Format(kFieldNotFound, field.DisplayName().c_str()));
  TRecordBuffer& buf = ActiveBuffer();
  if (buf.data.size() < layout_.recordSize) buf.data.resize(layout_.recordSize, 0);
  const std::size_t n = std::min<std::size_t>(bytes.size(), c->width);
  std::memcpy(buf.data.data() + c->offset, bytes.data(), n);
  std::memset(buf.data.data() + c->offset + n, ' ', c->width - n);
  DataEvent(TDataEvent::deFieldChange, &field);
}

// ---------------------------------------------------------------- writing

void TmDbfTable::CheckWritable() const {
  if (ReadOnly) throw EWriteError();
}

void TmDbfTable::InternalPost() {
  afterScrollPending_ = false;
  CheckWritable();
  TRecordBuffer& buf = ActiveBuffer();
  const std::uint32_t rs = layout_.recordSize;
  buf.data.resize(rs, 0);
  fileio::File* lockFile = exclusive_ ? nullptr : file_.get();
  if (State() == TDataSetState::dsEdit) {
    FlushAppends();
    const auto phys = static_cast<std::int32_t>(buf.recId);
    const std::uint64_t off = layout_.RecordOffset(static_cast<std::uint32_t>(phys));
    LockGuard lock(lockFile, off, rs, true);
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
  } else {
    // A new record always goes to the end of the file, after whatever
    // others appended meanwhile.
    main_->position_ = main_->Count();
    buf.data[0] = dbf::kLiveFlag;
    std::uint32_t phys;
    if (converting_ && !headerHeld_) {
      // A bulk load queues the record; the block goes to the file when it
      // is full, and at the latest when converting ends or the table closes.
      // (A conversion, holding the header, writes record by record: its
      // messages name the record that could not be written.)
      if (pendingCount_ > 0 && pending_.size() + rs > kAppendBlock) FlushAppends();
      if (pendingCount_ == 0) {
        pendingFirst_ = layout_.header.recordCount;
        pending_.reserve(kAppendBlock + rs);
      }
      phys = pendingFirst_ + pendingCount_;
      pending_.insert(pending_.end(), buf.data.begin(), buf.data.end());
      ++pendingCount_;
      layout_.header.recordCount = phys + 1;
    } else {
      LockGuard lock(headerHeld_ ? nullptr : lockFile, 0, dbf::kHeaderSize, false);
      std::array<std::uint8_t, dbf::kHeaderSize> h{};
      if (!headerHeld_) file_->ReadExact(0, h.data(), h.size());
      dbf::DbfHeader header = headerHeld_ ? layout_.header : dbf::DecodeHeader(h);
      phys = header.recordCount;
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
    }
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
    ReportAppend(static_cast<std::int32_t>(phys));
  }
  afterScrollPending_ = true;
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
  LockGuard lock(exclusive_ ? nullptr : file_.get(), off, rs, true);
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
  pendingCount_ = 0;
  dbf::DbfHeader header = layout_.header;
  header.recordCount = first;
  std::uint32_t onFile = first;
  std::uint32_t at = first;  // where the block goes in the file
  std::uint32_t kept = n;    // queued records that reached the file
  std::exception_ptr blockErr;
  try {
    LockGuard lock(exclusive_ ? nullptr : file_.get(), 0, dbf::kHeaderSize, false);
    std::array<std::uint8_t, dbf::kHeaderSize> h{};
    file_->ReadExact(0, h.data(), h.size());
    header = dbf::DecodeHeader(h);
    onFile = header.recordCount;
    at = header.recordCount;
    const std::uint32_t rs = layout_.recordSize;
    pending_.push_back(dbf::kEndOfFile);
    try {
      file_->WriteAt(layout_.RecordOffset(at), pending_.data(), pending_.size());
    } catch (...) {
      // The block did not fit (a full disk, say): keep every record that
      // still does, one at a time, as when each record was written alone,
      // so the coupons before the failing one stay in the register.
      blockErr = std::current_exception();
      kept = 0;
      std::uint8_t tail[1] = {dbf::kEndOfFile};
      try {
        for (; kept < n; ++kept) {
          file_->WriteAt(layout_.RecordOffset(at + kept), pending_.data() + std::size_t(kept) * rs, rs);
          file_->WriteAt(layout_.RecordOffset(at + kept + 1), tail, 1);
        }
        blockErr = nullptr;  // written after all
      } catch (...) {
        // The first record that does not fit ends the load; blockErr says why.
      }
    }
    pending_.clear();
    header.recordCount = at + kept;
    h = dbf::EncodeHeader(header);
    file_->WriteAt(0, h.data(), h.size());
    layout_.header = header;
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
    pending_.clear();
    layout_.header = header;
    layout_.header.recordCount = onFile;
    DropUnwrittenAppends(first);
    throw;
  }
  if (blockErr) {
    // The records after the last one kept are not in the file.
    DropUnwrittenAppends(at + kept);
    std::rethrow_exception(blockErr);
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
  if (!exclusive_) {
    // Others may have appended too: every view is read again.
    BuildViews(views_);
  } else {
    for (TDbfCursor* v : views_) {
      if (v->stale_) continue;
      v->InsertSorted({phys, v->KeyOf(buf)});
      v->endMarker_ = v->Count();
    }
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

// ---------------------------------------------------------------- positions

void TmDbfTable::InternalGotoBookmark(TBookmark b) {
  if (b < 0 || b >= main_->Count()) throw EDBFError("Bookmark " + std::to_string(b) + " not found");
  main_->position_ = static_cast<int>(b);
}

void TmDbfTable::InternalSetToRecord(const TRecordBuffer& buf) {
  // The bookmark is a view position; when the view changed since, the
  // record is found by its number.
  const TBookmark b = buf.bookmark;
  if (b >= 0 && b < main_->Count() && main_->entries_[b].PhysRecNo == buf.recId) {
    main_->position_ = static_cast<int>(b);
    return;
  }
  const int idx = buf.recId >= 0 ? main_->Find(static_cast<std::int32_t>(buf.recId)) : -1;
  if (idx >= 0)
    main_->position_ = idx;
  else
    main_->position_ = static_cast<int>(std::clamp<TBookmark>(b, -1, main_->Count()));
}

void TmDbfTable::InternalSetRecNo(int n) { main_->position_ = n - 1; }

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
      Scoped<const TRecordBuffer*> scan(keyBuf_, &scanBuf_);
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

std::vector<int> TmDbfTable::KeyHolders(const std::string& fieldName, const std::string& value,
                                        unsigned options) {
  CheckActive();
  TField& f = FieldByName(fieldName);
  std::vector<int> out;
  auto collect = [&](TDbfCursor& v) {
    for (int i : v.SearchAll(value, options)) out.push_back(v.entries_[i].PhysRecNo);
  };
  if (TDbfCursor* v = IndexFor(f)) {
    EnsureFresh(*v);
    collect(*v);
  } else {
    TDbfCursor temp(*this, &f, false);
    collect(temp);
  }
  return out;
}

bool TmDbfTable::KeyHeldByOther(const std::string& fieldName, const std::string& value, unsigned options) {
  const int current = PhysRecNo();
  for (int phys : KeyHolders(fieldName, value, options))
    if (phys != current) return true;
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

// ---------------------------------------------------------------- refresh, converting

void TmDbfTable::DoBeforeRefresh() {
  if (!converting_ && file_) {
    const int phys = PhysRecNo();
    for (TDbfCursor* v : views_) v->Clear();
    ReadHeader();
    InvalidateReadAhead();
    RebuildAll();
    InternalFirst();
    Resync();
    DoAfterScroll();
    const int idx = phys >= 0 ? main_->Find(phys) : -1;
    if (idx >= 0) {
      main_->position_ = idx;
      DoAfterScroll();
    }
  }
  Fire(BeforeRefresh);
}

void TmDbfTable::SetConverting(bool on) {
  std::exception_ptr err;
  if (!on) {
    try {
      FlushAppends();
    } catch (...) {
      err = std::current_exception();
    }
  }
  converting_ = on;
  if (!on && file_) {
    RebuildAll();
    First();
  }
  if (err) std::rethrow_exception(err);
}

// ---------------------------------------------------------------- maintenance

void TmDbfTable::CreateTable(const std::string& extraBytes) {
  CheckInactive();
  FieldDecls decls = DeclaredStoredFields();
  if (decls.empty()) {
    for (const auto& d : FieldDefs()) {
      if (d->dataType == TFieldType::ftUnknown) continue;
      FieldDecl fd;
      fd.name = d->name;
      fd.type = d->dataType;
      fd.size = IsTextType(d->dataType) ? d->size : 0;
      decls.push_back(std::move(fd));
    }
  }
  dbf::CreateTable(TableName, decls, Vers, CodePage, extraBytes, Name);
}

dbf::PackResult TmDbfTable::PackTable(const std::string& extraBytes, bool dropExtra) {
  CheckInactive();
  return dbf::PackTable(TableName, CodePage, extraBytes, dropExtra);
}

}  // namespace tilorm
