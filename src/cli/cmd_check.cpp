// check REGISTER: the checks of a save run on every live coupon, in file
// order, as if each were saved from the card with every payment question
// answered Yes. The register is only read.
#include "cli/cli.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/text.h"
#include "registers/coupon_table.h"
#include "registers/kinds.h"
#include "storage/mtdbf.h"

#include <memory>
#include <ostream>

namespace tilorm::cli {
namespace {

constexpr std::string_view kQuestionTail = "\r\nСохранить изменения?";

// One line per message: line breaks become blanks.
std::string OneLine(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    out += (s[i] == '\r' || s[i] == '\n' || s[i] == '\t') ? ' ' : s[i];
  }
  return out;
}

int RunCheck(Context& ctx) {
  const std::string& path = ctx.args[0];
  const KindInfo* info = FindKindOfFile(path);
  if (!info) throw Exception("Неизвестный тип реестра: " + path);
  TmDbfTable table;
  table.Name = "dbMain";
  table.TableName = path;
  table.ReadOnly = true;
  table.SetExclusive(false);
  CouponTable coupons(table, RulesOf(info->kind));
  coupons.Install();
  table.Open();

  // Questions are answered Yes and nothing is echoed: what was shown is
  // collected per coupon.
  auto answers = std::make_shared<ScriptedMessages>(true);
  auto previous = SetMessageBackend(answers);
  struct RestoreMessages {
    std::shared_ptr<MessageBackend> previous;
    ~RestoreMessages() { SetMessageBackend(previous); }
  } restore{previous};

  TField& key = table.FieldByName("cCERTIF");
  bool anyError = false;
  std::string line;
  table.DisableControls();
  for (table.First(); !table.Eof(); table.Next()) {
    answers->Clear();
    OverlayRecord rec(coupons.Record());
    std::string status = "OK", message;
    try {
      coupons.CheckAsSaved(rec);
    } catch (const EAbort&) {
      status = "ERROR";
    } catch (const std::exception& e) {
      status = "ERROR";
      message = e.what();
    }
    std::vector<std::string> reasons;
    for (const auto& m : answers->Log()) {
      if (m.kind == MessageKind::Question) {
        std::string reason = m.text;
        if (reason.size() >= kQuestionTail.size() &&
            reason.compare(reason.size() - kQuestionTail.size(), kQuestionTail.size(), kQuestionTail) == 0)
          reason.resize(reason.size() - kQuestionTail.size());
        // A question asked as the row is entered comes up again as it is stored.
        bool seen = false;
        for (const auto& r : reasons) seen = seen || r == reason;
        if (!seen) reasons.push_back(reason);
      } else if (status == "ERROR" && message.empty()) {
        message = m.text;
      }
    }
    const long long chk = rec.Int("CHK");
    if (status == "ERROR") {
      anyError = true;
    } else if (chk != 1) {
      status = "UNPAYABLE";
      for (std::size_t i = 0; i < reasons.size(); ++i) message += (i ? " | " : "") + reasons[i];
    }
    line = std::to_string(table.PhysRecNo());
    line += '\t';
    line += OneLine(key.AsString());
    line += '\t';
    line += status;
    line += '\t';
    line += std::to_string(chk);
    line += '\t';
    line += OneLine(message);
    line += '\n';
    *ctx.out << line;
  }
  table.EnableControls();
  table.Close();
  return anyError ? 1 : 0;
}

const bool reg = RegisterCommand({"check", "check РЕЕСТР",
                                  "Проверить каждый талон реестра, как при записи из карточки "
                                  "(на вопросы об оплате ответ «Да»); реестр не изменяется",
                                  1, 1, RunCheck});

}  // namespace
}  // namespace tilorm::cli
