/*
 * Finds which other registers of the same kind in a register's folder already hold a certificate
 * key. RegistersInFolder lists the candidate files, StampOf fingerprints each, and
 * ReadRegisterKeys pulls the series-and-number key of every live record. SiblingRegisters keeps
 * one entry per file name; Refresh rereads only files whose stamp changed and drops those gone,
 * and Find answers lookups from memory. SetRegister comes first, and Find returns nothing until a
 * Refresh has run.
 */
#include "registers/sibling_registers.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/errors.h"
#include "core/text.h"
#include "registers/coupon_common.h"
#include "storage/dbfformat.h"
#include "storage/fileio.h"

namespace tilorm {

namespace fs = std::filesystem;

namespace {

// A bare file name such as "a.dbf" gives ".", so folder_ + "/" + name still forms a relative path.
std::string FolderOf(const std::string& path) {
  const fs::path p(path);
  const fs::path parent = p.parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

bool StampOf(const std::string& path, FileStamp& stamp) {
  // The change time, unlike the modification time, cannot be set back by
  // anyone: a file rewritten within the same second still shows as changed
  // through its size or nanoseconds, and a file replaced by rename through
  // its inode.
  struct stat st {};
  // A missing path or anything not a regular file, such as a directory, fails; callers skip such
  // names.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.changeSec = static_cast<std::int64_t>(st.st_ctim.tv_sec);
  stamp.changeNsec = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
  stamp.size = static_cast<std::int64_t>(st.st_size);
  return true;
}

// Reads the fixed header, then the whole header area it declares, then every complete record in
// one read; the file is closed before any key is built.
RegisterKeys ReadRegisterKeys(const std::string& path) {
  auto file = fileio::Files().Open(path, fileio::Access::ReadOnly, fileio::Share::Shared);
  const std::uint64_t size = file->Size();
  if (size < dbf::kHeaderSize) throw EDBFError("Файл \"" + path + "\" не является реестром");
  std::uint8_t head[dbf::kHeaderSize];
  file->ReadExact(0, head, sizeof head);
  const dbf::DbfHeader header = dbf::DecodeHeader(head);
  std::vector<std::uint8_t> area(std::min<std::uint64_t>(header.headerLength, size));
  file->ReadExact(0, area.data(), area.size());
  // Another workstation may be appending: only the records the file holds
  // whole count.
  const dbf::DbfLayout layout = dbf::ReadLayout(area, size, false);
  const int scol = layout.FindColumn("SCERTIF"), ncol = layout.FindColumn("NCERTIF");
  if (scol < 0 || ncol < 0) throw EDBFError("Файл \"" + path + "\" не является реестром талонов");
  const dbf::DbfColumn& series = layout.columns[static_cast<std::size_t>(scol)];
  const dbf::DbfColumn& number = layout.columns[static_cast<std::size_t>(ncol)];

  const std::uint64_t first = layout.firstRecordOffset;
  // The smaller of the header's count and the whole records present wins: with the first record at
  // 200, 100-byte records and a 1000-byte file, 8 are whole, so a header count of 10 yields 8.
  const std::uint64_t whole = size > first ? (size - first) / layout.recordSize : 0;
  const std::uint64_t count = std::min<std::uint64_t>(layout.header.recordCount, whole);
  std::vector<std::uint8_t> records(static_cast<std::size_t>(count * layout.recordSize));
  if (!records.empty()) file->ReadExact(first, records.data(), records.size());
  file->Close();

  RegisterKeys out;
  out.keys.reserve(static_cast<std::size_t>(count));
  out.recNos.reserve(static_cast<std::size_t>(count));
  // A series repeats from coupon to coupon: its text is converted once.
  std::string lastSeriesBytes, lastSeries;
  for (std::uint64_t i = 0; i < count; ++i) {
    const dbf::ConstBytes rec(records.data() + i * layout.recordSize, layout.recordSize);
    // Deleted records are skipped while i still advances, so recNos keep physical record numbers.
    if (rec[0] == dbf::kDeletedFlag) continue;
    const std::string_view sbytes = dbf::TextBytes(dbf::ColumnBytes(series, rec));
    if (sbytes != lastSeriesBytes) {
      lastSeriesBytes.assign(sbytes);
      lastSeries = dbf::TextFromFile(sbytes, false);
      lastSeries.resize(TrimRight(lastSeries).size());
    }
    long long n = 0;
    // An unreadable number counts as 0, so the record still yields a key instead of failing the
    // file.
    try {
      n = dbf::ReadNumber(dbf::ColumnBytes(number, rec), TFieldType::ftInteger);
    } catch (const std::exception&) {
      n = 0;
    }
    out.keys.push_back(CertificateKey(lastSeries, n));
    out.recNos.push_back(static_cast<int>(i));
  }
  return out;
}

// Maps each kind to the sorted bare names of regular files whose names FindKindOfFile recognises;
// failing to open or step through the folder throws EOSError.
std::map<RegisterKind, std::vector<std::string>> RegistersInFolder(const std::string& folder) {
  std::map<RegisterKind, std::vector<std::string>> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec)
    throw EOSError(ec.value(),
                   Format("Не удалось прочитать папку \"%s\": %s", folder.c_str(), ec.message().c_str()));
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    const KindInfo* kind = FindKindOfFile(name);
    if (!kind) continue;
    std::error_code sec;
    if (!fs::is_regular_file(it->status(sec))) continue;
    out[kind->kind].push_back(name);
  }
  if (ec)
    throw EOSError(ec.value(),
                   Format("Не удалось прочитать папку \"%s\": %s", folder.c_str(), ec.message().c_str()));
  for (auto& [kind, names] : out) std::sort(names.begin(), names.end());
  return out;
}

// Entries survive only while both folder and kind stay the same, since they were built for that
// folder's files of that kind.
void SiblingRegisters::SetRegister(const std::string& path) {
  const std::string folder = FolderOf(path);
  if (folder != folder_) entries_.clear();
  path_ = path;
  folder_ = folder;
  const KindInfo* kind = FindKindOfFile(path);
  if (kind != kind_) entries_.clear();
  kind_ = kind;
}

// If the folder cannot be listed, only that failure is reported and the old entries stay;
// otherwise entries_ is rebuilt, so vanished files drop out. OnUnreadable hears of every listed
// refresh, even with no failures.
void SiblingRegisters::Refresh() {
  unreadable_.clear();
  if (!kind_ || path_.empty()) return;
  std::vector<std::string> names;
  try {
    auto byKind = RegistersInFolder(folder_);
    names = std::move(byKind[kind_->kind]);
  } catch (const std::exception& e) {
    unreadable_.push_back({folder_, e.what()});
    if (OnUnreadable) OnUnreadable(unreadable_);
    return;
  }
  FileStamp self;
  // With its own stamp unknown, the register cannot be told apart by device and inode and is not
  // skipped.
  const bool selfKnown = StampOf(path_, self);

  std::map<std::string, Entry> next;
  for (const std::string& name : names) {
    const std::string path = folder_ + "/" + name;
    FileStamp stamp;
    if (!StampOf(path, stamp)) continue;  // gone since the listing
    // The register itself, under whatever name it is reached.
    if (selfKnown && stamp.device == self.device && stamp.inode == self.inode) continue;
    // An unchanged stamp reuses the earlier keys; a file whose read now fails is left out of next
    // and so forgotten.
    if (auto it = entries_.find(name); it != entries_.end() && it->second.stamp == stamp) {
      next.emplace(name, std::move(it->second));
      continue;
    }
    try {
      RegisterKeys read = ReadRegisterKeys(path);
      ++filesRead_;
      // A change while it was read shows at the next look: the stamp kept
      // is the one taken before.
      Entry e;
      e.stamp = stamp;
      e.keys.reserve(read.keys.size());
      for (std::size_t i = 0; i < read.keys.size(); ++i)
        e.keys[std::move(read.keys[i])].emplace_back(read.recNos[i], static_cast<int>(i) + 1);
      next.emplace(name, std::move(e));
    } catch (const std::exception& e) {
      unreadable_.push_back({name, e.what()});
    }
  }
  entries_ = std::move(next);
  if (OnUnreadable) OnUnreadable(unreadable_);
}

// Places come by file name in ascending order, then in record order within a file.
std::vector<RegisterPlace> SiblingRegisters::Find(const std::string& key) const {
  std::vector<RegisterPlace> out;
  for (const auto& [name, entry] : entries_) {
    auto it = entry.keys.find(key);
    if (it == entry.keys.end()) continue;
    for (const auto& [recNo, row] : it->second) out.push_back({name, recNo, row});
  }
  return out;
}

// The register word takes its plural form when there is more than one place.
std::string PaidElsewhereText(const std::string& key, const std::vector<RegisterPlace>& places) {
  std::string where;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i) where += ", ";
    where += Format("%s (№ п/п %d)", places[i].file.c_str(), places[i].row);
  }
  return Format("Талон по сертификату %s уже есть в %s %s.", key.c_str(),
                places.size() > 1 ? "реестрах" : "реестре", where.c_str());
}

}  // namespace tilorm
