#include "storage/dbfcreate.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/text.h"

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
  std::vector<std::uint8_t> head(
      std::min<std::uint64_t>(std::max<std::uint64_t>(h.headerLength, kHeaderSize), size));
  f.ReadExact(0, head.data(), head.size());
  return ReadLayout(head, size, checkRecordArea);
}

void CreateTable(const std::string& path, const FieldDecls& fields, std::uint8_t vers, std::uint8_t codePage,
                 std::string_view extraBytes, std::string_view componentName) {
  auto bytes =
      BuildEmptyTable(ColumnsForFields(fields, componentName), vers, codePage, extraBytes, clock::Date());
  auto f = Files().Create(path, Share::Exclusive);
  f->WriteAt(0, bytes.data(), bytes.size());
  f->Close();
}

namespace {

// Steps that build ",new" from ",old"; returns nothing, throws on failure.
void BuildPacked(File& old, File& out, std::uint8_t codePage, std::string_view extraBytes, bool dropExtra) {
  DbfLayout layout = ReadFileLayout(old, false);
  DbfHeader h = layout.header;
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

// ---- The pack's journal ----------------------------------------------------
//
// A pack writes the packed image over the register in place. Before that
// copy-back starts, both the original (",old") and the packed image (",new")
// are complete and on the disk, and a marker (",pak") records their sizes and
// digests. Whoever next opens the register finds the marker and finishes the
// copy-back from ",new" (or, if that copy is not intact, puts ",old" back).
// Without a marker the copy-back never started: the register is intact and
// any copies beside it are leftovers. Every step happens under the
// register's exclusive share lock, so no one sees a pack in progress.

namespace {

struct Digest {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  bool operator==(const Digest&) const = default;
};

// FNV-1a over the whole file: enough to tell a complete copy from a torn one.
Digest DigestOf(File& f) {
  Digest d;
  d.hash = 1469598103934665603ULL;
  std::vector<std::uint8_t> buf(1 << 20);
  for (std::uint64_t off = 0;; off += buf.size()) {
    std::size_t n = f.ReadAt(off, buf.data(), buf.size());
    for (std::size_t i = 0; i < n; ++i) d.hash = (d.hash ^ buf[i]) * 1099511628211ULL;
    d.size += n;
    if (n < buf.size()) return d;
  }
}

struct Journal {
  Digest old, packed;
};

std::string EncodeJournal(const Journal& j) {
  using ull = unsigned long long;
  return Format("pack 1\nold %llu %llx\nnew %llu %llx\nend\n", ull(j.old.size), ull(j.old.hash),
                ull(j.packed.size), ull(j.packed.hash));
}

// Nothing for a marker torn before its last line: its copy-back never began.
std::optional<Journal> DecodeJournal(const std::string& text) {
  unsigned long long os = 0, oh = 0, ns = 0, nh = 0;
  int used = -1;
  if (std::sscanf(text.c_str(), "pack 1\nold %llu %llx\nnew %llu %llx\nend\n%n", &os, &oh, &ns, &nh, &used) !=
          4 ||
      used != static_cast<int>(text.size()))
    return std::nullopt;
  return Journal{{os, oh}, {ns, nh}};
}

std::string ReadSmallFile(const std::string& path) {
  auto f = Files().Open(path, Access::ReadOnly, Share::Shared);
  std::string text(256, '\0');
  text.resize(f->ReadAt(0, text.data(), text.size()));
  return text;
}

void RemoveOrThrow(const std::string& path) {
  fileio::FileSystem& fs = Files();
  if (!fs.Remove(path) && fs.Exists(path))
    throw EDBFError(Format("Не удалось удалить файл \"%s\"", path.c_str()));
}

// The copies are only ever read under a marker; without one they are
// leftovers, and one that cannot be removed now is tried again at the next
// open, so failing here is not an error.
void RemoveLeftovers(const PackFiles& n) {
  fileio::FileSystem& fs = Files();
  if (fs.Exists(n.packed)) fs.Remove(n.packed);
  if (fs.Exists(n.old)) fs.Remove(n.old);
}

// Copies an intact image over the register and waits for the disk. The
// marker goes only once the register holds the image whole.
void CopyBack(File& image, File& reg, const PackFiles& n) {
  fileio::CopyContents(image, reg);
  reg.Sync();
  RemoveOrThrow(n.marker);
  RemoveLeftovers(n);
}

// With the register held exclusively: finishes or undoes a pack that was
// cut off, and clears what an earlier pack left.
void SettleUnderLock(File& reg, const PackFiles& n) {
  fileio::FileSystem& fs = Files();
  if (!fs.Exists(n.marker)) {
    RemoveLeftovers(n);
    return;
  }
  std::optional<Journal> j = DecodeJournal(ReadSmallFile(n.marker));
  if (!j) {
    RemoveOrThrow(n.marker);
    RemoveLeftovers(n);
    return;
  }
  for (const auto& [name, digest] : {std::pair{n.packed, j->packed}, std::pair{n.old, j->old}}) {
    if (!fs.Exists(name)) continue;
    auto image = fs.Open(name, Access::ReadOnly, Share::Exclusive);
    if (DigestOf(*image) != digest) continue;
    CopyBack(*image, reg, n);
    return;
  }
  throw EDBFError(
      Format("Реестр \"%s\" не восстановлен после прерванной упаковки: его копии \"%s\" и \"%s\" "
             "неполны",
             reg.Path().c_str(), n.packed.c_str(), n.old.c_str()));
}

}  // namespace

PackFiles PackFilesOf(const std::string& path) { return {path + ",old", path + ",new", path + ",pak"}; }

bool PackInterrupted(const std::string& path) { return Files().Exists(PackFilesOf(path).marker); }

void RemovePackLeftovers(const std::string& path) { RemoveLeftovers(PackFilesOf(path)); }

void FinishInterruptedPack(const std::string& path) {
  const PackFiles n = PackFilesOf(path);
  if (!Files().Exists(n.marker)) return;
  std::unique_ptr<File> reg;
  try {
    reg = Files().Open(path, Access::ReadWrite, Share::Exclusive);
  } catch (const fileio::EFileInUse&) {
    // Another workstation is finishing it right now.
    if (!Files().Exists(n.marker)) return;
    throw;
  }
  SettleUnderLock(*reg, n);
}

PackResult PackTable(const std::string& path, std::uint8_t codePage, std::string_view extraBytes,
                     bool dropExtra) {
  fileio::FileSystem& fs = Files();
  if (path.empty()) throw EDBFError("Table name not specified.");
  if (!fs.Exists(path)) throw EDBFError("Table " + path + " does not exist.");
  const PackFiles n = PackFilesOf(path);

  // Held exclusively throughout, clean-up included: nobody appends to it
  // while it is packed, and nobody sees the copies of a pack still running.
  std::unique_ptr<File> reg;
  try {
    reg = fs.Open(path, Access::ReadWrite, Share::Exclusive);
  } catch (const fileio::EFileInUse&) {
    return PackResult::InUse;
  }
  SettleUnderLock(*reg, n);

  std::unique_ptr<File> old, packed;
  bool marked = false;
  try {
    old = fs.Create(n.old, Share::Exclusive);
    fileio::CopyContents(*reg, *old);
    old->Sync();
    packed = fs.Create(n.packed, Share::Exclusive);
    BuildPacked(*old, *packed, codePage, extraBytes, dropExtra);
    packed->Sync();
    const std::string journal = EncodeJournal({DigestOf(*old), DigestOf(*packed)});
    auto marker = fs.Create(n.marker, Share::Exclusive);
    marked = true;
    marker->WriteAt(0, journal.data(), journal.size());
    marker->Sync();
  } catch (...) {
    // The register is untouched: the copies hold nothing it does not. A
    // marker that will not go keeps them, for the next open reads them.
    if (packed) packed->Close();
    if (old) old->Close();
    if (!marked || fs.Remove(n.marker) || !fs.Exists(n.marker)) RemoveLeftovers(n);
    throw;
  }

  try {
    CopyBack(*packed, *reg, n);
  } catch (const std::exception& e) {
    const std::string reason = e.what();
    try {
      CopyBack(*old, *reg, n);
    } catch (...) {
      // The marker stays: the next open finishes the copy-back.
      throw EDBFError(
          Format("%s. Упаковка реестра \"%s\" прервана; она будет завершена при следующем открытии "
                 "реестра",
                 reason.c_str(), path.c_str()));
    }
    throw;
  }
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
