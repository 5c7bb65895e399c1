// Deleted coupons: listed from the file and brought back unless their
// certificate is held by a live coupon, the current one included.
#include "registers/deleted_coupons.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/dates.h"
#include "registers/coupon_common.h"
#include "support/bytes.h"
#include "support/errors.h"
#include "support/registers.h"
#include "support/scratch.h"

using namespace tilorm;
using namespace tilorm::test;

namespace {

struct DeletedCouponsTest : ::testing::Test {
  void SetUp() override {
    clock::SetFixed(EncodeDate(2007, 6, 1) + 0.5);
    // Ivanova (1), Petrova (2), Sidorova (3, the certificate of Ivanova).
    WriteRegister(path, RegisterKind::Coupon1,
                  {Recipient(1, "Иванова", [](TDataSet& t) { IntF(t, "QTW2", 30); }),
                   Recipient(2, "Петрова", [](TDataSet& t) { IntF(t, "QTW2", 30); }),
                   Recipient(1, "Сидорова", [](TDataSet& t) { IntF(t, "QTW2", 30); })});
  }
  void TearDown() override { clock::Reset(); }
  TempDir dir;
  std::string path = dir.File("jan.001");
};

}  // namespace

TEST_F(DeletedCouponsTest, ListedWithCertificateNameDateAndSum) {
  OpenRegister r(path, RegisterKind::Coupon1);
  r.table.First();
  r.table.Delete();  // Ivanova
  r.table.Delete();  // Petrova
  const std::vector<DeletedCoupon> list = DeletedCoupons(r.coupons);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].recNo, 0);
  EXPECT_EQ(list[0].key, "В 0000001");
  EXPECT_EQ(list[0].name, "Иванова Анна Петровна");
  EXPECT_EQ(list[0].issued, "01.03.2007");
  EXPECT_EQ(list[1].recNo, 1);
  EXPECT_EQ(list[1].name, "Петрова Анна Петровна");
  // The live coupon the table shows is still Sidorova.
  EXPECT_EQ(r.table.FieldByName("LNAME").AsString(), "Сидорова");
}

TEST_F(DeletedCouponsTest, ACertificateHeldByALiveCouponIsNotBroughtBack) {
  OpenRegister r(path, RegisterKind::Coupon1);
  r.table.First();
  r.table.Delete();  // Ivanova; Petrova is current, Sidorova holds certificate 1
  r.table.Last();    // the holder is the current coupon: it counts all the same
  const std::string before = ReadFileBytes(path);
  EXPECT_EQ(ErrorOf([&] { RestoreCoupon(r.coupons, 0); }), kCertificateTaken);
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(r.table.RecordCount(), 2);
  // Once the holder is gone, she comes back.
  r.table.Delete();
  RestoreCoupon(r.coupons, 0);
  EXPECT_EQ(r.table.FieldByName("LNAME").AsString(), "Иванова");
  EXPECT_EQ(r.table.RecordCount(), 2);
  ASSERT_EQ(DeletedCoupons(r.coupons).size(), 1u);
  EXPECT_EQ(DeletedCoupons(r.coupons)[0].name, "Сидорова Анна Петровна");
}
