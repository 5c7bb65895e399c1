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
  // One read takes the header with its columns on any register this program
  // makes; a longer header area is read on.
  constexpr std::size_t kHeadProbe = 16 << 10;
  std::vector<std::uint8_t> head(kHeadProbe);
  head.resize(f.ReadAt(0, head.data(), head.size()));
  if (head.size() < kHeaderSize) throw EReadError();
  const std::uint64_t size = f.Size();
  const DbfHeader h = DecodeHeader(ConstBytes(head.data(), kHeaderSize));
  const std::size_t want = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::max<std::uint64_t>(h.headerLength, kHeaderSize), size));
  if (want > head.size()) {
    const std::size_t had = head.size();
    head.resize(want);
    f.ReadExact(had, head.data() + had, want - had);
  }
  head.resize(want);
  return ReadLayout(head, size, checkRecordArea);
}

void CreateTable(const std::string& path, const FieldDecls& fields, std::uint8_t vers, std::uint8_t codePage,
                 std::string_view extraBytes, std::string_view componentName) {
  auto bytes =
      BuildEmptyTable(ColumnsForFields(fields, componentName), vers, codePage, extraBytes, clock::Date());
  // Built beside the old file and renamed over it under its exclusive
  // share lock: a register someone has open is left alone (EFileInUse), and
  // a kill leaves either the old register or the complete new one.
  fileio::Replacement out(path);
  out.Out().WriteAt(0, bytes.data(), bytes.size());
  out.Commit(true);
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
// are complete and on the disk, and a marker (",pak") records the register's
// device and inode and the copies' sizes and digests. Whoever next opens the
// register finds the marker and finishes the copy-back from ",new".
// Without a marker the copy-back never started: the register is intact and
// any copies beside it are leftovers. Every step happens under the
// register's exclusive share lock, so no one sees a pack in progress.
//
// Any clerk may pack any register, and any clerk can place files beside it,
// so the marker is trusted only on a proof nobody can forge without reading
// the register: it names this very file, ",old" and ",new" are intact, and
// the register holds what an interrupted copy-back leaves: a prefix of
// ",new" over the rest of ",old" (or ",new" whole).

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
  std::uint64_t device = 0, inode = 0;
  Digest old, packed;
};

std::string EncodeJournal(const Journal& j) {
  using ull = unsigned long long;
  return Format("pack 2\nfile %llu %llu\nold %llu %llx\nnew %llu %llx\nend\n", ull(j.device), ull(j.inode),
                ull(j.old.size), ull(j.old.hash), ull(j.packed.size), ull(j.packed.hash));
}

// Nothing for a marker torn before its last line: its copy-back never began.
std::optional<Journal> DecodeJournal(const std::string& text) {
  unsigned long long dev = 0, ino = 0, os = 0, oh = 0, ns = 0, nh = 0;
  int used = -1;
  if (std::sscanf(text.c_str(), "pack 2\nfile %llu %llu\nold %llu %llx\nnew %llu %llx\nend\n%n", &dev, &ino,
                  &os, &oh, &ns, &nh, &used) != 6 ||
      used != static_cast<int>(text.size()))
    return std::nullopt;
  return Journal{dev, ino, {os, oh}, {ns, nh}};
}

// Opens a companion of the register, refusing a symbolic link: the file the
// name itself holds must be the one opened.
std::unique_ptr<File> OpenCompanion(const std::string& path) {
  fileio::FileSystem& fs = Files();
  auto f = fs.Open(path, Access::ReadOnly, Share::Shared);
  if (f->Identity() != fs.IdentityOf(path)) return nullptr;
  return f;
}

std::string ReadSmallFile(File& f) {
  std::string text(256, '\0');
  text.resize(f.ReadAt(0, text.data(), text.size()));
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
  fs.Remove(n.packed);  // a name that is not there, or a link, simply goes
  fs.Remove(n.old);
}

// Copies an intact image over the register and waits for the disk. The
// marker goes only once the register holds the image whole.
void CopyBack(File& image, File& reg, const PackFiles& n) {
  fileio::CopyContents(image, reg);
  reg.Sync();
  RemoveOrThrow(n.marker);
  RemoveLeftovers(n);
}

// How the register compares with the copies: it equals `packed` on
// [0, samePrefix) and `old` on [suffixFrom, its size).
struct Overlap {
  std::uint64_t samePrefix = 0, suffixFrom = 0;
};

Overlap CompareWithCopies(File& reg, File& old, File* packed) {
  const std::uint64_t size = reg.Size();
  constexpr std::size_t kBlock = 1 << 20;
  std::vector<std::uint8_t> r(kBlock), o(kBlock), p(kBlock);
  Overlap m;
  bool prefixOpen = packed != nullptr;
  for (std::uint64_t off = 0; off < size; off += kBlock) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - off));
    reg.ReadExact(off, r.data(), n);
    const std::size_t on = old.ReadAt(off, o.data(), n);
    const std::size_t pn = prefixOpen ? packed->ReadAt(off, p.data(), n) : 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (prefixOpen && (i >= pn || r[i] != p[i])) prefixOpen = false;
      if (prefixOpen) m.samePrefix = off + i + 1;
      if (i >= on || r[i] != o[i]) m.suffixFrom = off + i + 1;
    }
  }
  return m;
}

[[noreturn]] void ThrowUnproven(File& reg, const PackFiles& n) {
  throw EDBFError(
      Format("Реестр \"%s\" не открыт: рядом с ним лежит отметка прерванной упаковки \"%s\", которую не "
             "подтверждают копии \"%s\" и \"%s\". Реестр не изменён. Если упаковку этого реестра никто не "
             "прерывал, удалите эти три файла и откройте реестр снова; иначе сохраните их и обратитесь к "
             "администратору",
             reg.Path().c_str(), n.marker.c_str(), n.old.c_str(), n.packed.c_str()));
}

// With the register held exclusively: finishes a pack that was cut off,
// and clears what an earlier pack left.
void SettleUnderLock(File& reg, const PackFiles& n) {
  fileio::FileSystem& fs = Files();
  if (fs.IdentityOf(n.marker) == std::pair<std::uint64_t, std::uint64_t>{0, 0}) {
    RemoveLeftovers(n);
    return;
  }
  auto marker = OpenCompanion(n.marker);
  if (!marker) ThrowUnproven(reg, n);
  std::optional<Journal> j = DecodeJournal(ReadSmallFile(*marker));
  marker.reset();
  if (!j) {
    RemoveOrThrow(n.marker);
    RemoveLeftovers(n);
    return;
  }
  if (reg.Identity() != std::pair<std::uint64_t, std::uint64_t>{j->device, j->inode}) ThrowUnproven(reg, n);
  std::unique_ptr<File> old, packed;
  try {
    old = OpenCompanion(n.old);
    if (Files().IdentityOf(n.packed) != std::pair<std::uint64_t, std::uint64_t>{0, 0})
      packed = OpenCompanion(n.packed);
  } catch (const std::exception&) {
    ThrowUnproven(reg, n);
  }
  if (!old || DigestOf(*old) != j->old) ThrowUnproven(reg, n);
  if (packed && DigestOf(*packed) != j->packed) packed.reset();
  const std::uint64_t size = reg.Size();
  const Overlap m = CompareWithCopies(reg, *old, packed.get());
  if (packed) {
    // Cut off during the copy-back (or after it, before the marker went).
    if ((size == j->packed.size && m.samePrefix == size) ||
        (size == j->old.size && m.suffixFrom <= m.samePrefix)) {
      CopyBack(*packed, reg, n);
      return;
    }
  } else if (size == j->old.size && j->packed.size < j->old.size && m.suffixFrom <= j->packed.size) {
    // The packed image was lost, but the register still ends in the
    // original's tail past the packed size, which the copy-back never
    // reached: the original goes back.
    CopyBack(*old, reg, n);
    return;
  }
  ThrowUnproven(reg, n);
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
    old = fs.CreateNew(n.old);
    fileio::CopyContents(*reg, *old);
    old->Sync();
    packed = fs.CreateNew(n.packed);
    BuildPacked(*old, *packed, codePage, extraBytes, dropExtra);
    packed->Sync();
    const auto id = reg->Identity();
    const std::string journal = EncodeJournal({id.first, id.second, DigestOf(*old), DigestOf(*packed)});
    auto marker = fs.CreateNew(n.marker);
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

// Builds a file beside the target with `fill` and moves it into place; on
// failure the target is as it was.
template <class Fill>
void ReplaceWhole(const std::string& target, const std::string& modeFrom, Fill fill) {
  fileio::Replacement out(target, modeFrom);
  fill(out.Out());
  out.Commit(true);
}

}  // namespace

void WritePackedCopy(const std::string& path, const std::string& target, std::uint8_t codePage) {
  fileio::FileSystem& fs = Files();
  if (!fs.Exists(path)) throw EDBFError("Table " + path + " does not exist.");
  auto reg = fs.Open(path, Access::ReadOnly, Share::Shared);
  ReplaceWhole(target, path, [&](File& out) { BuildPacked(*reg, out, codePage, {}, false); });
}

PackResult PackAndCopy(const std::string& path, std::uint8_t codePage, const std::string& target) {
  if (PackTable(path, codePage, {}, false) == PackResult::InUse) {
    WritePackedCopy(path, target, codePage);
    return PackResult::InUse;
  }
  fileio::FileSystem& fs = Files();
  auto reg = fs.Open(path, Access::ReadOnly, Share::Shared);
  ReplaceWhole(target, path, [&](File& out) { fileio::CopyContents(*reg, out); });
  return PackResult::Packed;
}

}  // namespace tilorm::dbf
