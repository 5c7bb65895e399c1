// Registers written straight into the file (as an import would), without the
// checks: shared by the tests of the registers and of the shell.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/dates.h"
#include "registers/coupon_table.h"
#include "storage/mtdbf.h"

namespace tilorm::test {

using CouponFill = std::function<void(TDataSet&)>;

inline void SetF(TDataSet& t, const std::string& f, const std::string& v) { t.FieldByName(f).SetAsString(v); }
inline void DayF(TDataSet& t, const std::string& f, int d) { t.FieldByName(f).SetAsInteger(d); }
inline void IntF(TDataSet& t, const std::string& f, long long v) { t.FieldByName(f).SetAsLargeInt(v); }

// The recipient of certificate В `number`; the other common fields filled.
inline CouponFill Recipient(int number, const std::string& lname, const CouponFill& more = {}) {
  return [=](TDataSet& t) {
    SetF(t, "SCERTIF", "В");
    IntF(t, "NCERTIF", number);
    DayF(t, "DCERTIF", EncodeDate(2007, 3, 1));
    SetF(t, "SNILS", "112-233-445 95");
    SetF(t, "LNAME", lname);
    SetF(t, "FNAME", "Анна");
    SetF(t, "MNAME", "Петровна");
    DayF(t, "BDATE", EncodeDate(1980, 6, 15));
    SetF(t, "ADDRESS", "г. Тверь, ул. Советская, 1");
    IntF(t, "TDOC", 14);
    SetF(t, "SDOC", "2801");
    SetF(t, "NDOC", "123456");
    DayF(t, "DDOC", EncodeDate(2000, 6, 20));
    SetF(t, "ODOC", "ОВД Центрального р-на");
    IntF(t, "CHK", 1);
    if (more) more(t);
  };
}

// A closed register of the kind holding the coupons in the given order.
inline void WriteRegister(const std::string& path, RegisterKind kind,
                          const std::vector<CouponFill>& coupons) {
  TmDbfTable t;
  t.Name = "dbMain";
  t.TableName = path;
  t.SetExclusive(false);
  CouponTable c(t, RulesOf(kind));
  c.Install();
  t.CreateTable();
  t.Open();
  t.SetConverting(true);
  for (const CouponFill& f : coupons) {
    t.Append();
    f(t);
    t.Post();
  }
  t.SetConverting(false);
  t.Close();
}

// A register open as the frames open it: shared, with the kind's rules.
struct OpenRegister {
  OpenRegister(const std::string& path, RegisterKind kind) : coupons(table, RulesOf(kind)) {
    table.Name = "dbMain";
    table.TableName = path;
    table.SetExclusive(false);
    coupons.Install();
    table.Open();
  }
  TmDbfTable table;
  CouponTable coupons;
};

}  // namespace tilorm::test
