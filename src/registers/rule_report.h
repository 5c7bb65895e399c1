// How the coupon rules tell what they found: a small interface that carries
// the child row, the field and the reason, so that each caller decides how
// to show it. The rules never show anything themselves: the window adapts
// the interface to the message family's boxes; the register check and
// tilorm-cli collect the findings instead.
#pragma once
#include <string>

namespace tilorm {

struct RuleFinding {
  // Row of the child list from 1; 0 for the coupon itself.
  int childRow = 0;
  // The field at fault (a coupon field, or a row field for a child row);
  // empty when the rule names none.
  std::string field;
  // What the clerk reads.
  std::string reason;
};

class RuleReport {
 public:
  virtual ~RuleReport() = default;
  // A check failed: the coupon (or the child row) cannot be saved as it
  // stands. The rule ends the save when this returns.
  virtual void Failed(const RuleFinding& finding) = 0;
  // A payment rule failed: whether to save the coupon anyway (it is then
  // not payable).
  virtual bool SaveUnpayable(const RuleFinding& finding) = 0;
  // A finding that leaves the coupon as it is (its certificate already
  // stands in another register): whether to save it all the same. Those
  // who only collect findings answer Yes.
  virtual bool SaveAnyway(const RuleFinding& /*finding*/) { return true; }
};

// Reports a failed check and ends the save silently (EAbort).
[[noreturn]] void Refuse(RuleReport& report, const RuleFinding& finding);

// The window's adapter: a failed check as an error box, the payment
// question as a Yes/No box, both of the message family.
class MessageRuleReport : public RuleReport {
 public:
  static constexpr const char* kUnpayableCaption = "Талон не подлежит оплате.";
  void Failed(const RuleFinding& finding) override;
  bool SaveUnpayable(const RuleFinding& finding) override;
  bool SaveAnyway(const RuleFinding& finding) override;
};

// One adapter shared by the tables nobody gave a report of their own.
RuleReport& MessageRules();

}  // namespace tilorm
