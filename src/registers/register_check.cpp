#include "registers/register_check.h"

#include <optional>
#include <vector>

#include "core/errors.h"
#include "registers/coupon_table.h"
#include "registers/kinds.h"
#include "storage/mtdbf.h"

namespace tilorm {

namespace {

// What the rules found in one coupon: the failure that stopped its save,
// and the payment questions, answered Yes and kept each once per child row
// (the rows are checked as entered and again as the coupon is stored, and
// the same question of one row comes up in both passes).
class CollectedFindings : public RuleReport {
 public:
  void Failed(const RuleFinding& finding) override {
    if (!failure_) failure_ = finding;
  }
  bool SaveUnpayable(const RuleFinding& finding) override {
    for (const RuleFinding& f : asked_)
      if (f.childRow == finding.childRow && f.reason == finding.reason) return true;
    asked_.push_back(finding);
    return true;
  }
  const std::optional<RuleFinding>& Failure() const { return failure_; }
  const std::vector<RuleFinding>& Asked() const { return asked_; }
  void Clear() {
    failure_.reset();
    asked_.clear();
  }

 private:
  std::optional<RuleFinding> failure_;
  std::vector<RuleFinding> asked_;
};

}  // namespace

bool CheckRegister(const std::string& path, const std::function<void(const CouponCheck&)>& each) {
  TReadOnlyRegister reg(path);
  TmDbfTable& table = reg.table;
  CouponTable& coupons = reg.coupons;

  // Nothing is shown: the rules report to the check.
  CollectedFindings findings;
  coupons.SetReport(&findings);

  TField& key = table.FieldByName("cCERTIF");
  bool anyError = false;
  CouponCheck c;
  table.DisableControls();
  for (table.First(); !table.Eof(); table.Next()) {
    findings.Clear();
    OverlayRecord rec(coupons.Record());
    c.outcome = CouponCheck::Ok;
    c.message.clear();
    c.childRow = 0;
    c.field.clear();
    try {
      coupons.CheckAsSaved(rec);
    } catch (const EAbort&) {
      c.outcome = CouponCheck::Error;
    } catch (const std::exception& e) {
      c.outcome = CouponCheck::Error;
      c.message = e.what();
    }
    if (c.outcome == CouponCheck::Error && c.message.empty() && findings.Failure()) {
      c.message = findings.Failure()->reason;
      c.childRow = findings.Failure()->childRow;
      c.field = findings.Failure()->field;
    }
    c.chk = rec.Int("CHK");
    if (c.outcome == CouponCheck::Error) {
      anyError = true;
    } else if (c.chk != 1) {
      c.outcome = CouponCheck::Unpayable;
      for (std::size_t i = 0; i < findings.Asked().size(); ++i)
        c.message += (i ? " | " : "") + findings.Asked()[i].reason;
    }
    c.recNo = table.PhysRecNo();
    c.key = key.AsString();
    each(c);
  }
  table.EnableControls();
  table.Close();
  return anyError;
}

}  // namespace tilorm
