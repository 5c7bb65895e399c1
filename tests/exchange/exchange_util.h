// Helpers of the exchange tests: scratch registers of every kind filled by
// field name, an in-memory settings store, a file system that records and
// refuses writes.
#pragma once
#include "../storage/file_holder.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/settings.h"
#include "core/text.h"
#include "registers/kinds.h"
#include "registers/layouts.h"
#include "storage/fileio.h"
#include "storage/mtdbf.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tilorm::testing {

class MapSettings : public TSettingsStore {
 public:
  std::map<std::string, std::string> values;  // keys in capitals
  std::vector<std::string> order;              // first-seen order
  mutable int saves = 0;

  std::string GetSetting(std::string_view key) const override {
    auto it = values.find(UpperCase(key));
    return it == values.end() ? std::string() : it->second;
  }
  void SetSetting(std::string_view key, std::string_view value) override {
    std::string k = UpperCase(key);
    if (!values.count(k)) order.push_back(k);
    values[k] = std::string(value);
  }
  void SaveSettings() const override { ++saves; }
};

using Values = std::vector<std::pair<std::string, std::string>>;

// A register file of a kind with its stored fields only (no rules, no
// events), open in shared mode.
class ScratchRegister {
 public:
  ScratchRegister(RegisterKind kind, const std::string& name = "") : kind_(kind) {
    std::string n = name.empty() ? std::string("r") + InfoOf(kind).extension : name;
    table.TableName = dir.File(n);
    table.Vers = kRegisterVersion;
    table.AddFields(StoredFields(kind));
    table.CreateTable();
    table.SetExclusive(false);
    table.Open();
  }
  // Appends a coupon with the given fields as entry texts (dates
  // dd.mm.yyyy); other fields stay empty.
  void Add(const Values& v) {
    table.Append();
    for (const auto& [f, text] : v) table.FieldByName(f).SetAsString(text);
    table.Post();
  }
  const std::string& Path() const { return table.TableName; }
  RegisterKind Kind() const { return kind_; }

  TempDir dir;
  TmDbfTable table;

 private:
  RegisterKind kind_;
};

// Records the size of every write to files whose name ends with `suffix`,
// and refuses writes past a byte budget.
class RecordingFs : public fileio::FileSystem {
 public:
  std::string suffix;
  long long writeBudget = -1;
  std::vector<std::size_t> writes;

  std::unique_ptr<fileio::File> Open(const std::string& p, fileio::Access a, fileio::Share s) override {
    return Wrap(real_->Open(p, a, s));
  }
  std::unique_ptr<fileio::File> Create(const std::string& p, fileio::Share s) override {
    return Wrap(real_->Create(p, s));
  }
  bool Exists(const std::string& p) override { return real_->Exists(p); }
  bool Remove(const std::string& p) override { return real_->Remove(p); }

 private:
  class Recorded : public fileio::File {
   public:
    Recorded(std::unique_ptr<fileio::File> f, RecordingFs& fs) : f_(std::move(f)), fs_(fs) {}
    const std::string& Path() const override { return f_->Path(); }
    bool IsReadOnly() const override { return f_->IsReadOnly(); }
    std::size_t ReadAt(std::uint64_t o, void* b, std::size_t n) override { return f_->ReadAt(o, b, n); }
    void WriteAt(std::uint64_t o, const void* b, std::size_t n) override {
      fs_.writes.push_back(n);
      if (fs_.writeBudget >= 0 && static_cast<long long>(n) > fs_.writeBudget) {
        f_->WriteAt(o, b, static_cast<std::size_t>(fs_.writeBudget));
        fs_.writeBudget = 0;
        throw EWriteError();
      }
      if (fs_.writeBudget >= 0) fs_.writeBudget -= static_cast<long long>(n);
      f_->WriteAt(o, b, n);
    }
    std::uint64_t Size() override { return f_->Size(); }
    void Truncate(std::uint64_t s) override { f_->Truncate(s); }
    void Sync() override { f_->Sync(); }
    fileio::LockResult Lock(std::uint64_t o, std::uint64_t l) override { return f_->Lock(o, l); }
    void Unlock(std::uint64_t o, std::uint64_t l) override { f_->Unlock(o, l); }
    void Close() override { f_->Close(); }

   private:
    std::unique_ptr<fileio::File> f_;
    RecordingFs& fs_;
  };

  std::unique_ptr<fileio::File> Wrap(std::unique_ptr<fileio::File> f) {
    const std::string& p = f->Path();
    if (p.size() >= suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0)
      return std::make_unique<Recorded>(std::move(f), *this);
    return f;
  }
  std::shared_ptr<fileio::FileSystem> real_ = fileio::MakePosixFileSystem();
};

// Tests run with the clock fixed at 15.03.2008.
class FixedClock : public ::testing::Test {
 protected:
  void SetUp() override { clock::SetFixed(EncodeDate(2008, 3, 15)); }
  void TearDown() override { clock::Reset(); }
};

}  // namespace tilorm::testing
