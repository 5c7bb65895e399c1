/*
 * Builds test registers: it creates a shared table with the kind's rules installed, appends one
 * record per coupon through the caller's fill with converting turned on, and closes the table.
 * OpenRegister opens such a file again with the same rules. Recipient returns a fill that sets the
 * common recipient fields to fixed values and then runs the optional extra fill, which may
 * overwrite any of them.
 */
#include "support/registers.h"

#include "core/dates.h"

namespace tilorm::test {

CouponFill Recipient(int number, const std::string& lname, const CouponFill& more) {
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
    // The extra fill runs last, so a test can override any of the fixed values above, for example
    // an empty SNILS.
    if (more) more(t);
  };
}

void WriteRegister(const std::string& path, RegisterKind kind, int count,
                   const std::function<void(TDataSet&, int)>& fill) {
  TmDbfTable t;
  t.Name = "dbMain";
  t.TableName = path;
  t.SetExclusive(false);
  CouponTable c(t, RulesOf(kind));
  c.Install();
  t.CreateTable();
  t.Open();
  t.SetConverting(true);  // what is written is what the test says, not what the checks make of it
  // Each record is appended, filled and posted in turn, so the i-th fill sees a fresh record in
  // the append state.
  for (int i = 0; i < count; ++i) {
    t.Append();
    fill(t, i);
    t.Post();
  }
  t.SetConverting(false);
  t.Close();
}

void WriteRegister(const std::string& path, RegisterKind kind, const std::vector<CouponFill>& coupons) {
  // Forwards to the counted form with count equal to the vector's size, so i always indexes an
  // existing fill.
  WriteRegister(path, kind, static_cast<int>(coupons.size()),
                [&](TDataSet& t, int i) { coupons[static_cast<std::size_t>(i)](t); });
}

OpenRegister::OpenRegister(const std::string& path, RegisterKind kind) : coupons(table, RulesOf(kind)) {
  table.Name = "dbMain";
  table.TableName = path;
  table.SetExclusive(false);
  coupons.Install();
  table.Open();
}

}  // namespace tilorm::test
