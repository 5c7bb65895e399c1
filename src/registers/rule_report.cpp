/*
 * Implements Refuse, which reports a failure and then throws EAbort, and the adapter that turns
 * findings into the message family's boxes.
 */
#include "registers/rule_report.h"

#include "core/errors.h"
#include "core/messages.h"

namespace tilorm {

void Refuse(RuleReport& report, const RuleFinding& finding) {
  report.Failed(finding);
  throw EAbort();
}

void MessageRuleReport::Failed(const RuleFinding& finding) { ErrorBox(finding.reason); }

bool MessageRuleReport::SaveUnpayable(const RuleFinding& finding) {
  return YesNoCaption(kUnpayableCaption, finding.reason + "\r\nСохранить изменения?");
}

bool MessageRuleReport::SaveAnyway(const RuleFinding& finding) {
  return YesNo(finding.reason + " Сохранить?");
}

RuleReport& MessageRules() {
  // One instance, built on first use and shared.
  static MessageRuleReport report;
  return report;
}

}  // namespace tilorm
