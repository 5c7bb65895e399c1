#include "storage/dbfcreate.h"

#include "core/clock.h"
#include "core/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace tilorm::dbf {

using fileio::Access;
using fileio::File;
using fileio::Files;
using fileio::Share;

DbfLayout ReadFileLayout(File& f, bool checkRecordArea) {
  // Header before size: another workstation appends the record before it
  // raises the count, so a count read first always fits the size read after.
  std::uint8_t hb[kHeaderSize];
  f.ReadExact(0, hb, sizeof hb);
  const std::uint64_t size = f.Size();
  DbfHeader h = DecodeHeader(ConstBytes(hb, sizeof hb));
  std::vector<std::uint8_t> head(std::min<std::uint64_t>(std::max<std::uint64_t>(h.headerLength, kHeaderSize), size));
  f.ReadExact(0, head.data(), head.size());
  return ReadLayout(head, size, checkRecordArea);
}

void CreateTable(const std::string& path, const FieldDecls& fields, std::uint8_t vers, std::uint8_t codePage,
                 std::string_view extraBytes, std::string_view componentName) {
  auto bytes = BuildEmptyTable(ColumnsForFields(fields, componentName), vers, codePage, extraBytes, clock::Date());
  auto f = Files().Create(path, Share::Exclusive);
  f->WriteAt(0, bytes.data(), bytes.size());
  f->Close();
}

namespace {

bool SameContents(File& a, File& b) {
  if (a.Size() != b.Size()) return false;
  constexpr std::size_t kBlock = 1 << 20;
  std::vector<char> x(kBlock), y(kBlock);
  for (std::uint64_t off = 0;; off += kBlock) {
    std::size_t n = a.ReadAt(off, x.data(), kBlock);
    if (b.ReadAt(off, y.data(), kBlock) != n) return false;
    if (!std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), y.begin())) return false;
    if (n < kBlock) return true;
  }
}

// Steps that build ",new" from ",old"; returns nothing, throws on failure.
void BuildPacked(File& old, File& out, std::uint8_t codePage, std::string_view extraBytes, bool dropExtra) {
  DbfLayout layout = ReadFileLayout(old, false);
  DbfHeader h = layout.header;
  // Records are cut by the length in the header; one that disagrees with the
  // columns would shift every record, so such a file is not packed.
  if (h.recordLength != layout.recordSize)
    throw EDBFError(Format("Повреждён заголовок таблицы: длина записи в заголовке (%u) не совпадает с описаниями "
                           "полей (%u)",
                           unsigned(h.recordLength), unsigned(layout.recordSize)));
  h.codePage = codePage;

  // The header area after the first 32 bytes, with the extra bytes kept,
  // replaced or dropped.
  std::vector<std::uint8_t> area(h.headerLength > kHeaderSize ? h.headerLength - kHeaderSize : 0);
  old.ReadExact(kHeaderSize, area.data(), area.size());
  if (dropExtra || !extraBytes.empty()) {
    if (layout.extraOffset) area.resize(*layout.extraOffset - kHeaderSize);
    if (!dropExtra) area.insert(area.end(), extraBytes.begin(), extraBytes.end());
  }
  const std::uint64_t newHeaderLength = kHeaderSize + area.size();
  if (newHeaderLength > kMaxHeaderLength) throw ERangeError();
  auto hb = EncodeHeader(h);
  out.WriteAt(0, hb.data(), hb.size());
  out.WriteAt(kHeaderSize, area.data(), area.size());

  // Every whole record-sized block after the old header, also past the
  // counted records, is kept unless it is marked deleted.
  const std::size_t recLen = layout.recordSize;
  const std::size_t perChunk = std::max<std::size_t>(1, (1 << 20) / recLen);
  std::vector<std::uint8_t> in(perChunk * recLen), kept;
  kept.reserve(in.size());
  std::uint64_t readPos = layout.header.headerLength, writePos = newHeaderLength;
  std::uint64_t count = 0;
  for (;;) {
    std::size_t n = old.ReadAt(readPos, in.data(), in.size());
    std::size_t whole = n / recLen;
    kept.clear();
    for (std::size_t i = 0; i < whole; ++i) {
      const std::uint8_t* rec = in.data() + i * recLen;
      if (rec[0] == kDeletedFlag) continue;
      kept.insert(kept.end(), rec, rec + recLen);
      ++count;
    }
    if (count > std::numeric_limits<std::uint32_t>::max()) throw ERangeError();
    out.WriteAt(writePos, kept.data(), kept.size());
    writePos += kept.size();
    readPos += whole * recLen;
    if (n < in.size()) break;
  }
  const std::uint8_t eof = kEndOfFile;
  out.WriteAt(writePos, &eof, 1);
  h.recordCount = static_cast<std::uint32_t>(count);
  h.headerLength = static_cast<std::uint16_t>(newHeaderLength);
  hb = EncodeHeader(h);
  out.WriteAt(0, hb.data(), hb.size());
  out.Truncate(writePos + 1);
}

}  // namespace

PackResult PackTable(const std::string& path, std::uint8_t codePage, std::string_view extraBytes, bool dropExtra) {
  fileio::FileSystem& fs = Files();
  if (path.empty()) throw EDBFError("Table name not specified.");
  if (!fs.Exists(path)) throw EDBFError("Table " + path + " does not exist.");
  const std::string oldName = path + ",old", newName = path + ",new";

  // Held exclusively throughout: nobody appends to it while it is packed.
  std::unique_ptr<File> reg;
  try {
    reg = fs.Open(path, Access::ReadWrite, Share::Exclusive);
  } catch (const fileio::EFileInUse&) {
    return PackResult::InUse;
  }

  if (fs.Exists(oldName)) {
    auto left = fs.Open(oldName, Access::ReadOnly, Share::Exclusive);
    if (!SameContents(*left, *reg))
      throw EDBFError(Format("Упаковка не выполнена: рядом с реестром найдена копия \"%s\", оставшаяся от "
                             "прерванной упаковки. Если реестр в порядке, удалите эту копию; если нет, восстановите "
                             "реестр из неё",
                             oldName.c_str()));
  }

  std::unique_ptr<File> old, packed;
  try {
    old = fs.Create(oldName, Share::Exclusive);
    fileio::CopyContents(*reg, *old);
    packed = fs.Create(newName, Share::Exclusive);
    BuildPacked(*old, *packed, codePage, extraBytes, dropExtra);
  } catch (...) {
    // The register is untouched: the copies hold nothing it does not.
    if (packed) { packed->Close(); fs.Remove(newName); }
    if (old) { old->Close(); fs.Remove(oldName); }
    throw;
  }

  try {
    fileio::CopyContents(*packed, *reg);
  } catch (const std::exception& e) {
    bool restored = false;
    try {
      fileio::CopyContents(*old, *reg);
      restored = true;
    } catch (...) {
    }
    std::string reason = e.what();
    packed->Close();
    fs.Remove(newName);
    if (restored) {
      old->Close();
      fs.Remove(oldName);
      throw;
    }
    // The register is damaged and ",old" is the only intact copy: keep it.
    throw EDBFError(Format("%s. Реестр \"%s\" мог быть повреждён при упаковке; его прежнее содержимое сохранено в "
                           "файле \"%s\"",
                           reason.c_str(), path.c_str(), oldName.c_str()));
  }
  reg->Close();
  packed->Close();
  old->Close();
  fs.Remove(newName);
  fs.Remove(oldName);
  return PackResult::Packed;
}

namespace {

// Moves a finished file over the target (a rename within the folder).
void MoveOver(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    int err = errno;
    Files().Remove(from);
    throw OSError(err);
  }
}

// Builds a file beside the target with `fill` and moves it into place; on
// failure the partial file is removed.
template <class Fill>
void ReplaceWhole(const std::string& target, Fill fill) {
  fileio::FileSystem& fs = Files();
  const std::string temp = target + ".tmp~";
  try {
    auto out = fs.Create(temp, Share::Exclusive);
    fill(*out);
    out->Close();
  } catch (...) {
    fs.Remove(temp);
    throw;
  }
  MoveOver(temp, target);
}

}  // namespace

void WritePackedCopy(const std::string& path, const std::string& target, std::uint8_t codePage) {
  fileio::FileSystem& fs = Files();
  if (!fs.Exists(path)) throw EDBFError("Table " + path + " does not exist.");
  auto reg = fs.Open(path, Access::ReadOnly, Share::Shared);
  ReplaceWhole(target, [&](File& out) { BuildPacked(*reg, out, codePage, {}, false); });
}

PackResult PackAndCopy(const std::string& path, std::uint8_t codePage, const std::string& target) {
  if (PackTable(path, codePage, {}, false) == PackResult::InUse) {
    WritePackedCopy(path, target, codePage);
    return PackResult::InUse;
  }
  fileio::FileSystem& fs = Files();
  auto reg = fs.Open(path, Access::ReadOnly, Share::Shared);
  ReplaceWhole(target, [&](File& out) { fileio::CopyContents(*reg, out); });
  return PackResult::Packed;
}

}  // namespace tilorm::dbf
