// The other registers of the same kind in a register's folder, as far as a
// coupon paid twice is concerned: which certificate keys their live coupons
// hold, and where.
//
// The fund pays each coupon of a certificate once, so a coupon already in
// last month's register must not go out again. Siblings are read raw (two
// columns and the deletion flag, in one read of the file), opened read-only
// and shared; what was read is kept per file and read again only when the
// file's identity or change time differs, so a save in a folder of many
// registers costs a folder listing and a stat per register.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "registers/kinds.h"

namespace tilorm {

// One coupon of a register.
struct RegisterPlace {
  std::string file;  // the file's name, without the folder
  int recNo = 0;     // physical record from 0
  int row = 0;       // among the live coupons in file order, from 1 (№ п/п)
};

// The certificate keys ("В 0001234") of a register's live coupons in file
// order, with their physical record numbers. Opened read-only and shared;
// throws with the reason when the file cannot be read or is no register.
struct RegisterKeys {
  std::vector<std::string> keys;
  std::vector<int> recNos;
};
RegisterKeys ReadRegisterKeys(const std::string& path);

// The register files of a folder (not its subfolders) by kind, each list
// sorted by name in byte order. Throws when the folder cannot be read.
std::map<RegisterKind, std::vector<std::string>> RegistersInFolder(const std::string& folder);

// What identifies a file's content between two looks at it.
struct FileStamp {
  std::uint64_t device = 0, inode = 0;
  std::int64_t changeSec = 0, changeNsec = 0;
  std::int64_t size = -1;
  bool operator==(const FileStamp&) const = default;
};
// False when the path names nothing that can be looked at.
bool StampOf(const std::string& path, FileStamp& stamp);

class SiblingRegisters {
 public:
  struct Unreadable {
    std::string file;  // name without the folder
    std::string reason;
  };

  // The register whose siblings are wanted; what was read of files in the
  // same folder stays valid.
  void SetRegister(const std::string& path);
  const std::string& Register() const { return path_; }

  // Brings what was read up to date: lists the folder, reads again the
  // siblings that changed, forgets those that are gone. A sibling that
  // cannot be read is skipped (see Unreadables); nothing here throws.
  void Refresh();

  // Where other registers hold the key: file-name then record order.
  std::vector<RegisterPlace> Find(const std::string& key) const;

  // The siblings the last Refresh could not read, and why; the folder
  // itself when it could not be listed.
  const std::vector<Unreadable>& Unreadables() const { return unreadable_; }
  // Told after every Refresh of the siblings it left unread (none: empty).
  std::function<void(const std::vector<Unreadable>&)> OnUnreadable;

  // How many files were read (not taken from what was kept) since made.
  int FilesRead() const { return filesRead_; }

 private:
  struct Entry {
    FileStamp stamp;
    // key -> (recNo, row) in file order
    std::unordered_map<std::string, std::vector<std::pair<int, int>>> keys;
  };
  std::string path_, folder_;
  const KindInfo* kind_ = nullptr;
  std::map<std::string, Entry> entries_;  // by file name, in byte order
  std::vector<Unreadable> unreadable_;
  int filesRead_ = 0;
};

// "Талон по сертификату В 0001234 уже есть в реестре nov.001 (№ п/п 17)."
// (several registers are listed one after another).
std::string PaidElsewhereText(const std::string& key, const std::vector<RegisterPlace>& places);

}  // namespace tilorm
