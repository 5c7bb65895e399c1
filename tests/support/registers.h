// Registers written straight into the file (as an import would), without the
// checks, for the tests and benchmarks of every layer above the registers.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "registers/coupon_table.h"
#include "registers/kinds.h"
#include "storage/mtdbf.h"

namespace tilorm::test {

using CouponFill = std::function<void(TDataSet&)>;

inline void SetF(TDataSet& t, const std::string& f, const std::string& v) { t.FieldByName(f).SetAsString(v); }
inline void DayF(TDataSet& t, const std::string& f, int d) { t.FieldByName(f).SetAsInteger(d); }
inline void IntF(TDataSet& t, const std::string& f, long long v) { t.FieldByName(f).SetAsLargeInt(v); }

// Every finding the rules report, in order; payment questions answered as
// told.
struct RecordedFindings : RuleReport {
  std::vector<RuleFinding> failed, asked;
  bool answer = true;
  void Failed(const RuleFinding& f) override { failed.push_back(f); }
  bool SaveUnpayable(const RuleFinding& f) override {
    asked.push_back(f);
    return answer;
  }
  void Clear() {
    failed.clear();
    asked.clear();
  }
};

// The recipient of certificate В `number`; the other common fields filled.
CouponFill Recipient(int number, const std::string& lname, const CouponFill& more = {});

// A closed register of the kind holding `count` coupons, the i-th (from 0)
// filled by fill(table, i).
void WriteRegister(const std::string& path, RegisterKind kind, int count,
                   const std::function<void(TDataSet&, int)>& fill);
// A closed register of the kind holding the coupons in the given order.
void WriteRegister(const std::string& path, RegisterKind kind, const std::vector<CouponFill>& coupons);

// A register open as the frames open it: shared, with the kind's rules.
struct OpenRegister {
  OpenRegister(const std::string& path, RegisterKind kind);
  TmDbfTable table;
  CouponTable coupons;
};

}  // namespace tilorm::test
