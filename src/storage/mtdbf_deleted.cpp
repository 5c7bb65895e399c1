// TmDbfTable and the records marked deleted: a delete writes only the flag,
// so until the file is packed such a record can be read and brought back.
#include <algorithm>
#include <array>

#include "core/text.h"
#include "storage/mtdbf.h"
#include "storage/mtdbf_internal.h"

namespace tilorm {
namespace {

// Deleted records are looked for in blocks of about this size.
constexpr std::size_t kDeletedScanBlock = 1 << 20;

}  // namespace

void TmDbfTable::ForEachDeleted(const std::function<void(std::int32_t phys)>& visit) {
  CheckActive();
  if (IsEditing()) throw EDatabaseError(kWhileEditing);
  FlushAppends();
  // Others may have appended (and deleted) since the views were built: the
  // count comes from the header as it is now.
  std::uint32_t count = layout_.header.recordCount;
  if (!exclusive_) {
    std::array<std::uint8_t, dbf::kHeaderSize> h{};
    file_->ReadExact(0, h.data(), h.size());
    count = dbf::DecodeHeader(h).recordCount;
  }
  if (count == 0) return;
  const std::uint32_t rs = layout_.recordSize;
  if (layout_.RecordOffset(count) > file_->Size()) throw EReadError();
  const std::size_t per = std::max<std::size_t>(1, kDeletedScanBlock / rs);
  std::vector<std::uint8_t> block(std::min<std::size_t>(per, count) * rs);
  TRecordBuffer rec;
  rec.data.resize(rs);
  for (std::uint32_t start = 0; start < count;) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(per, count - start));
    const std::size_t bytes = static_cast<std::size_t>(n) * rs;
    if (file_->ReadAt(layout_.RecordOffset(start), block.data(), bytes) < bytes) throw EReadError();
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint8_t* r = block.data() + static_cast<std::size_t>(i) * rs;
      if (r[0] != dbf::kDeletedFlag) continue;
      std::copy(r, r + rs, rec.data.begin());
      rec.recId = start + i;
      ScopedValue<const TRecordBuffer*> reading(keyBuf_, &rec);
      CalculateFields(rec);
      visit(static_cast<std::int32_t>(start + i));
    }
    start += n;
  }
}

void TmDbfTable::Undelete(std::int32_t phys, const std::function<void()>& check) {
  CheckActive();
  if (IsEditing()) throw EDatabaseError(kWhileEditing);
  CheckWritable();
  FlushAppends();
  if (!exclusive_) {
    // The check sees the register as others left it, not as it was read:
    // a coupon saved elsewhere meanwhile counts too.
    ReadHeader();
    InvalidateReadAhead();
    BuildViews(views_, true);
  }
  const std::uint32_t count = layout_.header.recordCount;
  if (phys < 0 || static_cast<std::uint32_t>(phys) >= count)
    throw EDBFError(Format(kNoSuchRecord, static_cast<int>(phys), count));
  const std::uint32_t rs = layout_.recordSize;
  const std::uint64_t off = layout_.RecordOffset(static_cast<std::uint32_t>(phys));
  TRecordBuffer rec;
  rec.data.resize(rs);
  rec.recId = phys;
  try {
    LockGuard lock(exclusive_ ? nullptr : file_.get(), off, rs);
    // Read under the lock: another workstation may have brought it back
    // (or it was never deleted).
    file_->ReadExact(off, rec.data.data(), rs);
    if (rec.data[0] != dbf::kDeletedFlag) throw EDBFError(Format(kNotDeleted, static_cast<int>(phys)));
    if (check) {
      ScopedValue<const TRecordBuffer*> reading(keyBuf_, &rec);
      CalculateFields(rec);
      check();
    }
    const std::uint8_t live = dbf::kLiveFlag;
    file_->WriteAt(off, &live, 1);
  } catch (...) {
    // The views may have been reread: the current record follows them.
    if (!exclusive_) Resync();
    throw;
  }
  // The views are rebuilt after the lock is released, as after an append.
  InvalidateReadAhead();
  BuildViews(views_, true);
  const int at = main_->Find(phys);
  if (at >= 0) main_->position_ = at;
  Resync();
  DoAfterScroll();
}

}  // namespace tilorm
