// Helpers of the exchange tests: scratch registers of every kind filled by
// field name, and an in-memory settings store.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/dates.h"
#include "core/settings.h"
#include "core/text.h"
#include "registers/kinds.h"
#include "registers/layouts.h"
#include "storage/fileio.h"
#include "storage/mtdbf.h"
#include "support/bytes.h"
#include "support/faulty_fs.h"
#include "support/scratch.h"

namespace tilorm::testing {

class MapSettings : public TSettingsStore {
 public:
  std::map<std::string, std::string> values;  // keys in capitals
  std::vector<std::string> order;             // first-seen order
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

  test::TempDir dir;
  TmDbfTable table;

 private:
  RegisterKind kind_;
};

// Tests run with the clock fixed at 15.03.2008.
class FixedClock : public ::testing::Test {
 protected:
  void SetUp() override { clock::SetFixed(EncodeDate(2008, 3, 15)); }
  void TearDown() override { clock::Reset(); }
};

}  // namespace tilorm::testing
