#include "registers/rule_report.h"

#include "core/messages.h"

namespace tilorm {

bool MessageRuleReport::SaveUnpayable(const RuleFinding& finding) {
  return YesNoCaption(kUnpayableCaption, finding.reason + "\r\nСохранить изменения?");
}

RuleReport& MessageRules() {
  static MessageRuleReport report;
  return report;
}

}  // namespace tilorm
