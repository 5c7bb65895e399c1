#include "registers/register_check.h"

#include <memory>
#include <vector>

#include "core/errors.h"
#include "core/messages.h"
#include "registers/coupon_table.h"
#include "registers/kinds.h"
#include "storage/mtdbf.h"

namespace tilorm {

namespace {

// Payment questions answered Yes and kept, each once per child row: the
// rows are checked as entered and again as the coupon is stored, and the
// same question of one row comes up in both passes.
class CollectedQuestions : public RuleReport {
 public:
  bool SaveUnpayable(const RuleFinding& finding) override {
    for (const RuleFinding& f : asked_)
      if (f.childRow == finding.childRow && f.reason == finding.reason) return true;
    asked_.push_back(finding);
    return true;
  }
  const std::vector<RuleFinding>& Asked() const { return asked_; }
  void Clear() { asked_.clear(); }

 private:
  std::vector<RuleFinding> asked_;
};

}  // namespace

bool CheckRegister(const std::string& path, const std::function<void(const CouponCheck&)>& each) {
  TReadOnlyRegister reg(path);
  TmDbfTable& table = reg.table;
  CouponTable& coupons = reg.coupons;

  // Nothing is shown: the error box of each coupon is caught instead.
  auto answers = std::make_shared<ScriptedMessages>(true);
  struct RestoreMessages {
    std::shared_ptr<MessageBackend> previous;
    ~RestoreMessages() { SetMessageBackend(previous); }
  } restore{SetMessageBackend(answers)};

  CollectedQuestions questions;
  coupons.SetReport(&questions);

  TField& key = table.FieldByName("cCERTIF");
  bool anyError = false;
  CouponCheck c;
  table.DisableControls();
  for (table.First(); !table.Eof(); table.Next()) {
    answers->Clear();
    questions.Clear();
    OverlayRecord rec(coupons.Record());
    c.outcome = CouponCheck::Ok;
    c.message.clear();
    try {
      coupons.CheckAsSaved(rec);
    } catch (const EAbort&) {
      c.outcome = CouponCheck::Error;
    } catch (const std::exception& e) {
      c.outcome = CouponCheck::Error;
      c.message = e.what();
    }
    for (const auto& m : answers->Log())
      if (m.kind != MessageKind::Question && c.outcome == CouponCheck::Error && c.message.empty())
        c.message = m.text;
    c.chk = rec.Int("CHK");
    if (c.outcome == CouponCheck::Error) {
      anyError = true;
    } else if (c.chk != 1) {
      c.outcome = CouponCheck::Unpayable;
      for (std::size_t i = 0; i < questions.Asked().size(); ++i)
        c.message += (i ? " | " : "") + questions.Asked()[i].reason;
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
