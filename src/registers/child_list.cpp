#include "registers/child_list.h"

#include <algorithm>

#include "core/errors.h"
#include "core/scope.h"
#include "core/text.h"
#include "registers/coupon2.h"
#include "registers/coupon3.h"
#include "registers/coupon_table.h"
#include "registers/layouts.h"

namespace tilorm {

ChildListRules ChildRulesOf(RegisterKind kind) {
  ChildListRules r;
  r.kind = kind;
  switch (kind) {
    case RegisterKind::Coupon1:
      r.maxRows = 0;
      break;
    case RegisterKind::Coupon2:
      r.maxRows = kMaxChildren;
      r.noRows = "Нет сведений о новорожденных.";
      r.trimmedOnStore = {"DIAG"};
      r.newRow = [](CouponRecord& row) { row.SetText("SEX", Sexes()[0]); };
      r.checkRow = CheckNewbornRow;
      r.afterStore = SetCoupon2Chk;
      r.rowDeleted = [](CouponRecord& coupon) {
        if (const long long b = coupon.Int("BQNT"); b > 0) coupon.SetInt("BQNT", b - 1);
      };
      break;
    case RegisterKind::Coupon31:
    case RegisterKind::Coupon32:
      // CQNT holds one digit: a tenth child could not be counted.
      r.maxRows = 9;
      r.tooManyRows = "В талоне может быть не более 9 детей.";
      r.noRows = "Нет сведений о детях.";
      r.recheckOnStore = true;
      r.trimmedOnStore = {"BDATE", "DATEPOBS", "DATEBOBS", "DATEEOBS", "SPOLICY", "NPOLICY"};
      r.checkRow = CheckChildRow;
      r.beforeStore = [](CouponRecord& coupon) { coupon.SetInt("CHK", 1); };
      break;
  }
  return r;
}

TChildList::TChildList(ChildListRules rules) : rules_(std::move(rules)) {
  mtChild.Name = "mtChild";
  row_ = std::make_unique<DataSetRecord>(mtChild);
  mtChild.AddFields(ChildRowFields(rules_.kind));
  InstallEntryTexts(mtChild, rules_.kind);
  mtChild.BeforeInsert = [this](TDataSet&) {
    if (loading_) return;
    if (RowCount() >= rules_.maxRows) {
      if (rules_.tooManyRows.empty()) throw EAbort();
      Refuse(Report(), {RowCount() + 1, "", rules_.tooManyRows});
    }
    StartChange();
  };
  mtChild.BeforeEdit = [this](TDataSet&) {
    if (!loading_ && !storing_) StartChange();
  };
  mtChild.OnNewRecord = [this](TDataSet&) {
    if (loading_ || !rules_.newRow) return;
    rules_.newRow(*row_);
  };
  mtChild.BeforePost = [this](TDataSet&) {
    if (!loading_) CheckRow();
  };
  mtChild.Open();
}

int TChildList::RowCount() const {
  if (!mtChild.Active()) return 0;
  // The row being inserted is not in the list yet.
  return mtChild.RecordCount();
}

void TChildList::StartChange() {
  if (modified_) return;
  if (OnStartChange) OnStartChange();
  modified_ = true;
}

void TChildList::CheckRow() {
  if (!rules_.checkRow) return;
  MapRecord scratch;
  CouponRecord& coupon = coupon_ ? *coupon_ : scratch;
  const int code = RegisterCode ? RegisterCode() : InfoOf(rules_.kind).code;
  rules_.checkRow(*row_, ChildRowContext{coupon, code, inStore_, report_ ? *report_ : MessageRules(),
                                         mtChild.RowNumber()});
}

void TChildList::CancelRow() {
  if (mtChild.IsEditing()) mtChild.Cancel();
}

void TChildList::LoadChildren(const CouponRecord& coupon) {
  ScopedValue loading(loading_, true);
  ControlsHeld held(mtChild);
  CancelRow();
  mtChild.Reopen();
  const long long n = std::clamp<long long>(coupon.Int("CQNT"), 0, kMaxChildren);
  const FieldDecls& fields = ChildRowFields(rules_.kind);
  CouponRecord& row = *row_;
  for (int i = 1; i <= n; ++i) {
    mtChild.Append();
    for (const FieldDecl& f : fields) {
      const std::string slot = ChildField(f.name, i);
      if (IsDateType(f.type))
        row.SetDate(f.name, coupon.Date(slot));
      else if (IsFloatType(f.type))
        row.SetFloat(f.name, coupon.Float(slot));
      else if (IsIntegerType(f.type))
        row.SetInt(f.name, coupon.Int(slot));
      else
        row.SetText(f.name, coupon.Text(slot));
    }
    mtChild.Post();
  }
  mtChild.First();
  held.Release();
  modified_ = false;
}

void TChildList::CopyRowToSlot(CouponRecord& coupon, int slot) {
  const CouponRecord& row = *row_;
  for (const FieldDecl& f : ChildRowFields(rules_.kind)) {
    const std::string name = ChildField(f.name, slot);
    if (IsDateType(f.type)) {
      coupon.SetDate(name, row.Date(f.name));
    } else if (IsFloatType(f.type)) {
      coupon.SetFloat(name, row.Float(f.name));
    } else if (IsIntegerType(f.type)) {
      coupon.SetInt(name, row.Int(f.name));
    } else {
      std::string text = row.Text(f.name);
      const auto& trimmed = rules_.trimmedOnStore;
      if (std::find(trimmed.begin(), trimmed.end(), f.name) != trimmed.end()) text = std::string(Trim(text));
      coupon.SetText(name, text);
    }
  }
}

void TChildList::ClearSlot(CouponRecord& coupon, int slot) {
  for (const FieldDecl& f : ChildRowFields(rules_.kind)) {
    const std::string name = ChildField(f.name, slot);
    if (IsDateType(f.type))
      coupon.SetDate(name, 0);
    else if (IsFloatType(f.type))
      coupon.SetFloat(name, 0);
    else if (IsIntegerType(f.type))
      coupon.SetInt(name, 0);
    else
      coupon.SetText(name, std::string());
  }
}

void TChildList::StoreChildren(CouponRecord& coupon, bool couponEditing) {
  if (!couponEditing) throw Exception("dsMain.State not in Edit or Insert mode");
  if (mtChild.IsEditing()) mtChild.Post();
  if (RowCount() == 0) Refuse(Report(), {0, "", rules_.noRows});

  ScopedValue storing(storing_, true);
  const auto position = mtChild.GetBookmark();
  const int n = std::min(RowCount(), kMaxChildren);
  if (rules_.beforeStore) rules_.beforeStore(coupon);
  CouponRecord* savedCoupon = coupon_;
  coupon_ = &coupon;
  try {
    for (int i = 1; i <= kMaxChildren; ++i) {
      if (i > n) {
        ClearSlot(coupon, i);
        continue;
      }
      mtChild.SetRecNo(i);
      if (rules_.recheckOnStore) {
        if (OnRecheckRow) OnRecheckRow();
        ScopedValue again(inStore_, true);
        mtChild.Edit();
        mtChild.Post();
      }
      CopyRowToSlot(coupon, i);
    }
  } catch (...) {
    coupon_ = savedCoupon;
    throw;
  }
  coupon_ = savedCoupon;
  coupon.SetInt("CQNT", n);
  if (position && mtChild.BookmarkValid(*position)) mtChild.GotoBookmark(*position);
  modified_ = false;
  if (rules_.afterStore) rules_.afterStore(coupon, n);
}

void TChildList::DeleteCurrentRow(CouponRecord& coupon) {
  if (RowCount() == 0) return;
  CancelRow();
  if (RowCount() == 0) return;
  if (!modified_ && OnStartChange) OnStartChange();
  mtChild.Delete();
  modified_ = true;
  if (rules_.rowDeleted) rules_.rowDeleted(coupon);
}

void TChildList::RecheckAsEntered() {
  const int n = RowCount();
  for (int i = 1; i <= n; ++i) {
    mtChild.SetRecNo(i);
    mtChild.Edit();
    mtChild.Post();
  }
}

}  // namespace tilorm
