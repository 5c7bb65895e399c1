#include "storage/mtdbf.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/dates.h"
#include "core/text.h"
#include "storage/mtdbf_internal.h"

namespace tilorm {
namespace {

// Read-ahead window of a walk with the controls held still.
constexpr std::size_t kAheadBlock = 256 << 10;

}  // namespace

// ================================================================ TmDbfTable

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
  // looked for once the open holds its share lock: a pack that died before
  // would otherwise leave this open on a half-copied file. Finishing it
  // needs the register alone, so this open lets go meanwhile.
  for (int attempt = 0;; ++attempt) {
    file_ = fileio::Files().Open(TableName, access, share);
    if (!dbf::PackInterrupted(TableName)) {
      dbf::RemovePackLeftovers(TableName);
      return;
    }
    file_.reset();
    if (attempt == 2) throw fileio::EFileInUse(TableName);
    dbf::FinishInterruptedPack(TableName);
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
  // The record area is checked when the views are built, against a size
  // taken after the header: others may append between the two reads.
  bool haveLayout = false;
  try {
    layout_ = dbf::ReadFileLayout(*file_, false);
    fileVers_ = layout_.header.version;
    haveLayout = true;
  } catch (const std::exception&) {
    // A register of another version may be laid out otherwise: its
    // version byte alone decides whether it is converted.
    std::array<std::uint8_t, dbf::kHeaderSize> h{};
    file_->ReadExact(0, h.data(), h.size());
    fileVers_ = h[dbf::kHdrVersion];
    if (fileVers_ == Vers || !OnUserConvert) throw;
  }
  if (fileVers_ != Vers && OnUserConvert) {
    // A newer release's file cannot be brought back to an older layout:
    // refused before anything is copied or re-created.
    if (fileVers_ > Vers) {
      file_.reset();
      throw EDBFError(Format(kNewerVersion, TableName.c_str(), fileVers_, Vers));
    }
    StartConversion();
    haveLayout = false;
  }
  if (!haveLayout) layout_ = dbf::ReadFileLayout(*file_, false);

  DefineFieldsFromColumns();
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

void TmDbfTable::StartConversion() {
  // Keep the register as it was beside it, then build the new one aside
  // from an empty file of the declared fields (the handler copies the
  // records); it takes the register's place only when complete, so a kill
  // leaves the old-version register, converted again at the next open.
  // The register is held alone throughout: nobody may add a coupon to
  // the old file that the new one would not have, and the new file takes
  // its name only while nobody has it open.
  file_.reset();
  convertHold_ = fileio::Files().Open(TableName, fileio::Access::ReadOnly, fileio::Share::Exclusive);
  try {
    fileio::Replacement copy(TableName + "_old", TableName);
    fileio::CopyContents(*convertHold_, copy.Out());
    copy.Commit(true);
  } catch (...) {
    convertHold_.reset();
    throw;
  }
  FieldDecls decls = DeclaredStoredFields();
  convertedPath_ = fileio::TempNameFor(TableName);
  try {
    dbf::CreateTable(convertedPath_, decls, Vers, CodePage, std::string_view(), Name);
    file_ = fileio::Files().Open(convertedPath_, fileio::Access::ReadWrite,
                                 exclusive_ ? fileio::Share::Exclusive : fileio::Share::Shared);
  } catch (...) {
    fileio::Files().Remove(convertedPath_);
    convertedPath_.clear();
    convertHold_.reset();
    throw;
  }
}

void TmDbfTable::DefineFieldsFromColumns() {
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
  ControlsHeld still(*this);
  SetConverting(true);
  std::exception_ptr err;
  bool copied = false;
  try {
    // Nobody else appends to the register while it is being rebuilt: a
    // coupon added meanwhile would be lost if the copy had to be undone.
    // The copy's own appends then need neither the lock nor the header
    // read again.
    LockGuard hold(exclusive_ ? nullptr : file_.get(), 0, dbf::kHeaderSize, LockWait::Header);
    ReadHeader();  // others may have appended before the lock was had
    {
      ScopedValue<bool> held(headerHeld_, true);
      OnUserConvert(*this, *old, oldVers);
    }
    const auto h = dbf::EncodeHeader(layout_.header);
    file_->WriteAt(0, h.data(), h.size());
    if (const auto mode = fileio::KeptModeOf(TableName)) file_->SetMode(*mode);
    file_->Sync();
    fileio::PutInPlace(convertedPath_, TableName, false);  // held alone since the open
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
    // The half-filled file never took the register's name: it goes, and
    // the register stays as it was.
    file_.reset();
    fileio::Files().Remove(convertedPath_);
  }
  convertedPath_.clear();
  convertHold_.reset();
  try {
    SetConverting(false);  // rebuilds the views and moves to the first record
  } catch (...) {
    if (!err) err = std::current_exception();
  }
  still.Release();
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
  if (!convertedPath_.empty()) {
    // An open that failed part-way through a conversion: the new file never
    // took the register's name.
    fileio::Files().Remove(convertedPath_);
    convertedPath_.clear();
  }
  convertHold_.reset();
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
  if (doCheck && mode == TGetMode::gmCurrent && n > 0 && (m.position_ < 0 || m.position_ >= n))
    throw EDBFError("GetRecord: Invalid record");
  // A record deleted by another user since the view was built is passed.
  return StepPosition(m.position_, n, mode, [&](int at) {
    LoadEntry(at, buf);
    return buf.data[0] == dbf::kDeletedFlag;
  });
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

std::optional<TDataSet::TStoredText> TmDbfTable::StoredText(const TField& field) const {
  if (!IsTextOrBytesType(field.DataType()) || field.IsCalculated()) return std::nullopt;
  const dbf::DbfColumn* c = ColumnOf(field);
  const TRecordBuffer* buf = ReadBuffer();
  if (!c || !buf || buf->data.size() < layout_.recordSize) return std::nullopt;
  std::string_view s =
      dbf::TextBytes(dbf::ColumnBytes(*c, dbf::ConstBytes(RecordBytes(*buf), layout_.recordSize)));
  // One byte is one character in both code pages: the cut GetFieldData
  // makes in characters is a cut in bytes here.
  if (field.Size() > 0 && s.size() > static_cast<std::size_t>(field.Size())) s = s.substr(0, field.Size());
  return TStoredText{s, dbf::TextCodePage(ansiTable_)};
}

namespace {
// The eight digits of a stored date column and the day they make, when
// they are a date from 1900 on.
struct StoredYmd {
  std::string_view digits;
  int y, m, d;
};

// `record`: nullptr when there is none.
std::optional<StoredYmd> StoredYmdOf(const dbf::DbfColumn* c, const std::uint8_t* record) {
  if (!c || c->type != 'D' || c->width != 8 || !record) return std::nullopt;
  const auto* b = record + c->offset;
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (b[i] < '0' || b[i] > '9') return std::nullopt;
    v[i] = b[i] - '0';
  }
  const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], m = v[4] * 10 + v[5], d = v[6] * 10 + v[7];
  // From 1900 on the day number is past the empty date.
  if (y < 1900 || !IsValidYmd(y, m, d)) return std::nullopt;
  return StoredYmd{std::string_view(reinterpret_cast<const char*>(b), 8), y, m, d};
}
}  // namespace

const std::uint8_t* TmDbfTable::ReadRecordBytes() const {
  const TRecordBuffer* buf = ReadBuffer();
  return buf && buf->data.size() >= layout_.recordSize ? RecordBytes(*buf) : nullptr;
}

std::optional<std::string_view> TmDbfTable::StoredDate(const TField& field) const {
  if (!IsDateType(field.DataType()) || field.IsCalculated()) return std::nullopt;
  const auto ymd = StoredYmdOf(ColumnOf(field), ReadRecordBytes());
  if (!ymd) return std::nullopt;
  return ymd->digits;
}

std::optional<int> TmDbfTable::StoredDay(const TField& field) const {
  if (!IsDateType(field.DataType()) || field.IsCalculated()) return std::nullopt;
  const dbf::DbfColumn* c = ColumnOf(field);
  const std::uint8_t* record = ReadRecordBytes();
  if (const auto ymd = StoredYmdOf(c, record)) return EncodeDate(ymd->y, ymd->m, ymd->d);
  if (!c || c->type != 'D' || !record) return std::nullopt;
  // Most dates of a coupon are empty: blanks (or NULs) are no date.
  const std::uint8_t* b = record + c->offset;
  for (std::size_t i = 0; i < c->width; ++i)
    if (b[i] > ' ') return std::nullopt;
  return 0;
}

std::optional<long long> TmDbfTable::StoredInt(const TField& field) const {
  if (!IsIntegerType(field.DataType()) || field.IsCalculated()) return std::nullopt;
  const dbf::DbfColumn* c = ColumnOf(field);
  const std::uint8_t* record = ReadRecordBytes();
  if (!c || !record || (c->type != 'N' && c->type != 'F')) return std::nullopt;
  // As GetFieldData decodes the column, without the value in between.
  return dbf::ReadNumber(dbf::ConstBytes(record + c->offset, c->width), field.DataType());
}

void TmDbfTable::SetFieldData(TField& field, TRecordBuffer& buf, const FieldValue& v) {
  if (v.IsNull()) return;  // clearing leaves the column's bytes alone
  const dbf::DbfColumn* c = ColumnOf(field);
  if (!c) throw EDatabaseError(Format(kFieldNotFound, field.DisplayName().c_str()));
  if (buf.data.size() < layout_.recordSize) buf.data.resize(layout_.recordSize, 0);
  dbf::DbfValue dv;
  const TFieldType t = field.DataType();
  if (IsIntegerType(t)) {
    dv = dbf::DbfValue::Int(v.ToInt64());
  } else if (IsFloatType(t)) {
    dv = dbf::DbfValue::Real(v.ToDouble());
  } else if (t == TFieldType::ftDate) {
    dv = dbf::DbfValue::Day(static_cast<int>(v.IsFloat() ? DayOf(v.Float()) : v.ToInt64()));
  } else if (IsDateType(t)) {  // a moment: date-time, time stamp or time
    dv = dbf::DbfValue::Moment(v.ToDouble());
  } else if (t == TFieldType::ftBoolean) {
    dv = dbf::DbfValue::Bool(v.IsBool() ? v.Bool() : v.ToInt64() != 0);
  } else {
    // Text: cut in the file's bytes, where one character is one byte.
    std::string bytes = dbf::TextToFile(v.ToString(), ansiTable_);
    if (field.Size() > 0 && bytes.size() > static_cast<std::size_t>(field.Size())) bytes.resize(field.Size());
    dv = dbf::DbfValue::Str(std::move(bytes));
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
