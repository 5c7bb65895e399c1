#include "registers/register_check.h"

#include <memory>

#include "core/errors.h"
#include "core/messages.h"
#include "registers/coupon_table.h"
#include "registers/kinds.h"
#include "storage/mtdbf.h"

namespace tilorm {

namespace {

constexpr std::string_view kQuestionTail = "\r\nСохранить изменения?";

std::string Reason(std::string text) {
  if (text.size() >= kQuestionTail.size() &&
      text.compare(text.size() - kQuestionTail.size(), kQuestionTail.size(), kQuestionTail) == 0)
    text.resize(text.size() - kQuestionTail.size());
  return text;
}

}  // namespace

bool CheckRegister(const std::string& path, const std::function<void(const CouponCheck&)>& each) {
  TReadOnlyRegister reg(path);
  TmDbfTable& table = reg.table;
  CouponTable& coupons = reg.coupons;

  // Questions are answered Yes and nothing is shown: the messages of each
  // coupon are collected instead.
  auto answers = std::make_shared<ScriptedMessages>(true);
  struct RestoreMessages {
    std::shared_ptr<MessageBackend> previous;
    ~RestoreMessages() { SetMessageBackend(previous); }
  } restore{SetMessageBackend(answers)};

  TField& key = table.FieldByName("cCERTIF");
  bool anyError = false;
  CouponCheck c;
  table.DisableControls();
  for (table.First(); !table.Eof(); table.Next()) {
    answers->Clear();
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
    std::vector<std::string> reasons;
    for (const auto& m : answers->Log()) {
      if (m.kind == MessageKind::Question) {
        // A question asked as a child row is entered comes up again as it
        // is stored: each reason once.
        std::string r = Reason(m.text);
        bool seen = false;
        for (const auto& x : reasons) seen = seen || x == r;
        if (!seen) reasons.push_back(std::move(r));
      } else if (c.outcome == CouponCheck::Error && c.message.empty()) {
        c.message = m.text;
      }
    }
    c.chk = rec.Int("CHK");
    if (c.outcome == CouponCheck::Error) {
      anyError = true;
    } else if (c.chk != 1) {
      c.outcome = CouponCheck::Unpayable;
      for (std::size_t i = 0; i < reasons.size(); ++i) c.message += (i ? " | " : "") + reasons[i];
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
