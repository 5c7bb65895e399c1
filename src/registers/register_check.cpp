#include "registers/register_check.h"

#include <optional>
#include <vector>

#include "core/errors.h"
#include "core/scope.h"
#include "core/text.h"
#include "registers/coupon_common.h"
#include "registers/coupon_table.h"
#include "registers/kinds.h"
#include "registers/layouts.h"
#include "registers/sibling_registers.h"
#include "registers/slot_record.h"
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

// How many coupons pass between two progress reports.
constexpr int kProgressEvery = 256;

}  // namespace

std::string SurnameAndInitials(const std::string& surname, const std::string& first,
                               const std::string& middle) {
  std::string out(Trim(surname));
  bool gap = !out.empty();
  for (const std::string* given : {&first, &middle}) {
    const std::string_view g = Trim(*given);
    if (g.empty()) continue;
    if (gap) out += ' ';
    gap = false;
    std::size_t i = 0;
    AppendUtf8(out, UpperChar(DecodeUtf8(g, i)));
    out += '.';
  }
  return out;
}

bool CheckRegister(const std::string& path, const std::function<void(const CouponCheck&)>& each,
                   const CheckProgress& progress) {
  TReadOnlyRegister reg(path);
  TmDbfTable& table = reg.table;
  CouponTable& coupons = reg.coupons;

  // Nothing is shown: the rules report to the check.
  CollectedFindings findings;
  coupons.SetReport(&findings);

  bool anyError = false;
  CouponCheck c;
  const int total = table.RecordCount();
  int done = 0;
  ControlsHeld held(table);
  if (progress && !progress(0, total)) throw EAbort();
  // No grid shows the children: plain rows spare the in-memory table.
  if (TChildList* children = coupons.Children()) {
    children->UsePlainRows();
    // Every row check asks; the file's name does not change meanwhile.
    children->RegisterCode = [code = RegisterCode(path)] { return code; };
  }
  // The checks write into the record only; one serves every coupon. It
  // works out the calculated fields itself when a rule reads one (most
  // coupons need none), so the table skips them as it steps from coupon to
  // coupon (not when it builds its key view again after another
  // workstation's change).
  SlotRecord rec(table);
  rec.CalculateWith([kind = reg.info.kind](CouponRecord& r) { CalcFields(kind, r); });
  bool stepping = false;
  ScopedValue<decltype(table.OnCalcFields)> calculation(table.OnCalcFields, [&](TDataSet&) {
    if (!stepping) coupons.CalcFields();
  });
  const auto step = [&](bool first) {
    ScopedValue quiet(stepping, true);
    if (first)
      table.First();
    else
      table.Next();
  };
  for (step(true); !table.Eof(); step(false)) {
    findings.Clear();
    rec.Reset();
    // The key as the table calculates it, from the stored values.
    c.key = CertificateKey(rec);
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
      // The place of the first reason, for whoever opens the coupon there.
      if (!findings.Asked().empty()) {
        c.childRow = findings.Asked().front().childRow;
        c.field = findings.Asked().front().field;
      }
    }
    c.recNo = table.PhysRecNo();
    c.name = SurnameAndInitials(rec.Text("LNAME"), rec.Text("FNAME"), rec.Text("MNAME"));
    c.sum = c.outcome == CouponCheck::Error ? 0 : CalcSum(reg.info.kind, rec);
    each(c);
    if (progress && ++done % kProgressEvery == 0 && !progress(done, total)) throw EAbort();
  }
  if (progress && !progress(total, total)) throw EAbort();
  held.Release();
  table.Close();
  return anyError;
}

CheckListing ListRegisterCheck(const std::string& path, const SiblingRegisters* siblings,
                               const CheckProgress& progress) {
  CheckListing out;
  CheckRegister(
      path,
      [&](const CouponCheck& c) {
        ++out.checked;
        out.sum += c.sum;
        CheckFinding f;
        f.row = out.checked;
        f.recNo = c.recNo;
        if (c.outcome != CouponCheck::Ok) {
          f.key = c.key;
          f.name = c.name;
          f.verdict = c.outcome == CouponCheck::Error ? CheckFinding::Error : CheckFinding::Unpayable;
          (c.outcome == CouponCheck::Error ? out.errors : out.unpayable)++;
          f.message = c.message;
          f.childRow = c.childRow;
          f.field = c.field;
          out.findings.push_back(f);
        }
        if (!siblings) return;
        std::vector<RegisterPlace> places = siblings->Find(c.key);
        if (places.empty()) return;
        ++out.paidElsewhere;
        f.key = c.key;
        f.name = c.name;
        f.verdict = CheckFinding::PaidElsewhere;
        f.message = PaidElsewhereText(c.key, places);
        f.childRow = 0;
        f.field = "NCERTIF";
        out.findings.push_back(std::move(f));
      },
      progress);
  return out;
}

std::string OneLine(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    out += (s[i] == '\r' || s[i] == '\n' || s[i] == '\t') ? ' ' : s[i];
  }
  return out;
}

}  // namespace tilorm
