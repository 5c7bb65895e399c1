// Registers of every kind written through the table, for the print tests:
// the coupons' payable amounts follow from CHK, the certificate year (coupon
// 1: before 2007 2000 roubles, else 3000), the registration year (coupon 2:
// 5000 / 6000) and the number of children (coupon 3: 1000 each).
#pragma once
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/text.h"
#include "registers/coupon_table.h"
#include "registers/kinds.h"
#include "registers/layouts.h"
#include "storage/mtdbf.h"
#include "support/registers.h"

namespace print_test {

// One coupon's inputs: chk and year decide the payable amount, and children is both CQNT and the
// number of child column groups filled.
struct Coupon {
  int chk = 1;
  int year = 2007;  // of DCERTIF (coupon 1) or DREG (coupon 2)
  int children = 1;
};

// Twelve surnames, taken in turn by coupon number; one is much longer than the rest.
inline const char* const kSurnames[] = {"Иванова",
                                        "Петрова",
                                        "Сидорова",
                                        "Кузнецова",
                                        "Смирнова",
                                        "Попова",
                                        "Васильева",
                                        "Соколова",
                                        "Михайлова",
                                        "Новикова",
                                        "Константинопольская-Федорова",
                                        "Морозова"};

inline std::string MakeRegister(const std::string& path, const std::vector<Coupon>& coupons) {
  using namespace tilorm;
  // The kind comes from the path, so the path must name a file of a known register kind.
  const KindInfo* info = FindKindOfFile(path);
  // The amounts are what matters here, not the checks.
  test::WriteRegister(path, info->kind, static_cast<int>(coupons.size()), [&](TDataSet& t, int i) {
    const Coupon& k = coupons[static_cast<std::size_t>(i)];
    // Coupons count from 1: the third coupon (i = 2) gets NCERTIF 1003, DCERTIF on 4 March and the
    // surname Сидорова.
    const int n = i + 1;
    auto set = [&](const char* f, const std::string& v) { t.FieldByName(f).SetAsString(v); };
    auto num = [&](const std::string& f, long long v) { t.FieldByName(f).SetAsInteger(v); };
    auto date = [&](const std::string& f, int y, int m, int d) {
      t.FieldByName(f).SetAsInteger(EncodeDate(y, m, d));
    };
    set("SCERTIF", "В");
    num("NCERTIF", 1000 + n);
    // The year of k is used only by its own kind: coupon 1 dates the certificate in it and the
    // other kinds use 2008, while DREG takes it only for coupon 2 and otherwise uses 2007.
    date("DCERTIF", info->kind == RegisterKind::Coupon1 ? k.year : 2008, 3, 1 + n);
    date("DREG", info->kind == RegisterKind::Coupon2 ? k.year : 2007, 10, 10);
    set("LNAME", kSurnames[(n - 1) % 12]);
    set("FNAME", "Анна");
    set("MNAME", "Сергеевна");
    // Birth years cycle through the decade: n = 3 gives 1983 and n = 10 gives 1980.
    date("BDATE", 1980 + n % 10, 5, 12);
    set("SNILS", Format("112-233-%03d 95", 400 + n));
    set("SPOLICY", "ВВ");
    set("NPOLICY", Format("77000%07d", n));
    num("CHK", k.chk);
    if (info->kind == RegisterKind::Coupon1) {
      num("QTW2", 30);
      // The comparisons give 1 or 0, so every third coupon has PREM and every fourth has MULP.
      num("PREM", n % 3 == 0);
      num("MULP", n % 4 == 0);
    } else if (info->kind == RegisterKind::Coupon2) {
      set("DIAG", "O80");
      num("CQNT", k.children);
      // Child columns are numbered from 1 by ChildField. With children = 3 the sexes go М, Ж, М,
      // the weights are 3.3, 3.4 and 3.5, and the growths are 51, 52 and 53.
      for (int i = 1; i <= k.children; ++i) {
        t.FieldByName(ChildField("SEX", i)).SetAsString(i % 2 ? "М" : "Ж");
        t.FieldByName(ChildField("WEIGHT", i)).SetValue(3.2 + i / 10.0);
        num(ChildField("GROWTH", i), 50 + i);
      }
    } else {
      // The third kind names each child, with observation from 1 February to 1 December 2008.
      num("CQNT", k.children);
      for (int i = 1; i <= k.children; ++i) {
        t.FieldByName(ChildField("LNAME", i)).SetAsString(kSurnames[(n - 1) % 12]);
        t.FieldByName(ChildField("FNAME", i)).SetAsString(i % 2 ? "Иван" : "Мария");
        t.FieldByName(ChildField("MNAME", i)).SetAsString("Петрович");
        date(ChildField("BDATE", i), 2008, 1, i);
        date(ChildField("DATEBOBS", i), 2008, 2, 1);
        date(ChildField("DATEEOBS", i), 2008, 12, 1);
      }
    }
  });
  return path;
}

// A dozen payable coupons of mixed amounts (and one that is not payable).
inline std::vector<Coupon> Dozen() {
  std::vector<Coupon> v;
  // Only i = 5 has CHK 0. i = 0, 3, 6 and 9 get year 2006, and children cycle 1, 2, 3; for
  // example, i = 4 gives CHK 1, year 2007 and two children.
  for (int i = 0; i < 12; ++i) v.push_back({i == 5 ? 0 : 1, i % 3 == 0 ? 2006 : 2007, 1 + i % 3});
  return v;
}

}  // namespace print_test
