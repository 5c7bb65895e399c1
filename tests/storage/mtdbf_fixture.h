// A small coupon-like register for the table tests: SCERTIF C 1, NCERTIF
// N 7.0, DCERTIF D, LNAME C 40, and the calculated key cCERTIF.
#pragma once
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/dates.h"
#include "core/text.h"
#include "storage/mtdbf.h"
#include "support/bytes.h"
#include "support/scratch.h"

namespace tilorm::test {

inline constexpr std::uint32_t kRecSize = 1 + 1 + 7 + 8 + 40;
inline constexpr std::uint32_t kHeaderLen = 32 * 5 + 1;

inline std::unique_ptr<TmDbfTable> MakeTable(const std::string& path, bool exclusive = false) {
  auto t = std::make_unique<TmDbfTable>();
  t->Name = "dbMain";
  t->TableName = path;
  t->Vers = 4;
  t->SetExclusive(exclusive);
  t->Add<TStringField>("SCERTIF", 1);
  t->Add<TIntegerField>("NCERTIF")->Origin = "7.0";
  t->Add<TDateField>("DCERTIF");
  t->Add<TStringField>("LNAME", 40);
  auto* key = t->Add<TStringField>("cCERTIF", 10);
  key->FieldKind = TFieldKind::fkCalculated;
  t->OnCalcFields = [](TDataSet& d) {
    d.FieldByName("cCERTIF").SetAsString(d.FieldByName("SCERTIF").AsString() + " " +
                                         Format("%.7d", d.FieldByName("NCERTIF").AsInteger()));
  };
  return t;
}

// Creates the register and fills it with (series, number, surname) rows.
struct Register {
  TempDir dir;
  std::string path = dir.File("jan.031");
  Register() { clock::SetFixed(EncodeDate(2007, 3, 15) + 0.5); }
  ~Register() { clock::Reset(); }
  std::unique_ptr<TmDbfTable> Create(bool exclusive = false) {
    auto t = MakeTable(path, exclusive);
    t->CreateTable();
    t->Open();
    return t;
  }
  std::unique_ptr<TmDbfTable> Open(bool exclusive = false) {
    auto t = MakeTable(path, exclusive);
    t->Open();
    return t;
  }
  static void Add(TmDbfTable& t, const char* series, int number, const char* name, int day = 0) {
    t.Append();
    t.FieldByName("SCERTIF").SetAsString(series);
    t.FieldByName("NCERTIF").SetAsInteger(number);
    t.FieldByName("LNAME").SetAsString(name);
    if (day) t.FieldByName("DCERTIF").SetAsInteger(day);
    t.Post();
  }
  std::string Bytes() const { return ReadFileBytes(path); }
  std::uint32_t HeaderCount() const {
    std::string b = Bytes();
    return dbf::GetU32(reinterpret_cast<const std::uint8_t*>(b.data()) + 4);
  }
  std::string RecordBytes(std::uint32_t i) const {
    return BytesAt(path, kHeaderLen + i * kRecSize, kRecSize);
  }
};

// Surnames in the current (view) order.
inline std::vector<std::string> Names(TmDbfTable& t) {
  std::vector<std::string> out;
  for (int row = 0; row < t.RecordCount(); ++row) {
    TDisplayRow r(t, row);
    out.push_back(t.FieldByName("LNAME").AsString());
  }
  return out;
}

}  // namespace tilorm::test
