/*
 * Holds a coupon's children as rows and moves them to and from the coupon's numbered slot fields.
 * The rows live in the in-memory table mtChild, or after UsePlainRows in PlainRow records.
 * LoadChildren fills rows from slots 1 to CQNT; StoreChildren writes each row into its slot,
 * clears the remaining slots and sets CQNT. Handlers on mtChild apply the kind's rules and report
 * the first user change, and the loading_, storing_ and inStore_ flags tell them which path is
 * running. ChildFieldAt reaches a SlotRecord by cached place and any other record by name.
 */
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

// One field of a record: by its place when the record is a SlotRecord that
// has it (the check's records, which spares a lookup by name per field and
// child), else by name.
struct ChildFieldAt {
  CouponRecord& record;
  SlotRecord* slots;
  int place;
  const std::string& name;
  bool ByPlace() const { return slots && place >= 0; }
  std::string Text() const { return ByPlace() ? slots->TextAt(place) : record.Text(name); }
  long long Int() const { return ByPlace() ? slots->IntAt(place) : record.Int(name); }
  int Date() const { return ByPlace() ? slots->DateAt(place) : record.Date(name); }
  double Float() const { return ByPlace() ? slots->FloatAt(place) : record.Float(name); }
  void SetText(const std::string& v) const {
    if (ByPlace())
      slots->SetTextAt(place, v);
    else
      record.SetText(name, v);
  }
  // By place, integers and dates alike go through SetNumberAt as a double; by name, the record
  // gets the typed setter.
  void SetInt(long long v) const {
    if (ByPlace())
      slots->SetNumberAt(place, static_cast<double>(v));
    else
      record.SetInt(name, v);
  }
  void SetDate(int v) const {
    if (ByPlace())
      slots->SetNumberAt(place, v);
    else
      record.SetDate(name, v);
  }
  void SetFloat(double v) const {
    if (ByPlace())
      slots->SetNumberAt(place, v);
    else
      record.SetFloat(name, v);
  }
};

namespace {

// A value of the field's declared type, copied; text trimmed when asked.
void CopyValue(TFieldType type, const ChildFieldAt& from, const ChildFieldAt& to, bool trim) {
  // The declared type, not the stored value, picks the accessor, so a date is copied as a day
  // number and only text is ever trimmed.
  if (IsDateType(type)) {
    to.SetDate(from.Date());
  } else if (IsFloatType(type)) {
    to.SetFloat(from.Float());
  } else if (IsIntegerType(type)) {
    to.SetInt(from.Int());
  } else {
    std::string text = from.Text();
    if (trim) text = std::string(Trim(text));
    to.SetText(text);
  }
}

void ClearValue(TFieldType type, const ChildFieldAt& to) {
  if (IsDateType(type))
    to.SetDate(0);
  else if (IsFloatType(type))
    to.SetFloat(0);
  else if (IsIntegerType(type))
    to.SetInt(0);
  else
    to.SetText(std::string());
}

}  // namespace

// A row of a list no grid shows. Over a SlotRecord coupon its fields are
// the coupon's fields of its slot, read and written in place; a field the
// coupon lacks (and every field, over another kind of coupon) is held in
// the row itself, as the grid's row holds it.
class TChildList::PlainRow : public CouponRecord {
 public:
  // The code takes own's place of a row field to be the field's index k, as At shows.
  explicit PlainRow(const FieldDecls& fields) : own(fields) {}

  // Where row field `k` lives: the record and the field's place in it.
  std::pair<SlotRecord*, int> At(int k) {
    // A coupon place of -1 (the coupon lacks the field) keeps the value in own; with no coupon
    // bound, every field is own's.
    if (coupon && k >= 0)
      if (const int p = places[static_cast<std::size_t>(k)]; p >= 0) return {coupon, p};
    return {&own, k};
  }
  std::pair<SlotRecord*, int> At(int k) const { return const_cast<PlainRow*>(this)->At(k); }

  std::string Text(std::string_view f) const override {
    const int k = own.Place(f);
    if (k < 0) return own.Text(f);
    const auto [r, p] = At(k);
    return r->TextAt(p);
  }
  long long Int(std::string_view f) const override {
    const int k = own.Place(f);
    if (k < 0) return own.Int(f);
    const auto [r, p] = At(k);
    return r->IntAt(p);
  }
  int Date(std::string_view f) const override {
    const int k = own.Place(f);
    if (k < 0) return own.Date(f);
    const auto [r, p] = At(k);
    return r->DateAt(p);
  }
  double Float(std::string_view f) const override {
    const int k = own.Place(f);
    if (k < 0) return own.Float(f);
    const auto [r, p] = At(k);
    return r->FloatAt(p);
  }
  void SetText(std::string_view f, const std::string& v) override {
    const int k = own.Place(f);
    if (k < 0) return own.SetText(f, v);
    const auto [r, p] = At(k);
    r->SetTextAt(p, v);
  }
  void SetInt(std::string_view f, long long v) override { SetNumber(f, static_cast<double>(v)); }
  void SetDate(std::string_view f, int d) override { SetNumber(f, d); }
  void SetFloat(std::string_view f, double v) override { SetNumber(f, v); }

  SlotRecord own;
  SlotRecord* coupon = nullptr;
  // The coupon's place of each row field in the row's slot.
  std::vector<int> places;

 private:
  void SetNumber(std::string_view f, double v) {
    const int k = own.Place(f);
    if (k < 0) return own.SetFloat(f, v);
    const auto [r, p] = At(k);
    r->SetNumberAt(p, v);
  }
};

ChildListRules ChildRulesOf(RegisterKind kind) {
  ChildListRules r;
  r.kind = kind;
  switch (kind) {
    case RegisterKind::Coupon1:
      // With maxRows 0 and tooManyRows left empty, BeforeInsert refuses every row silently with
      // EAbort.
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
      // Coupon 3 rows are checked again while storing. beforeStore sets CHK to 1 before those
      // checks, so they see the coupon with CHK already set.
      r.recheckOnStore = true;
      r.trimmedOnStore = {"BDATE", "DATEPOBS", "DATEBOBS", "DATEEOBS", "SPOLICY", "NPOLICY"};
      r.checkRow = CheckChildRow;
      r.beforeStore = [](CouponRecord& coupon) { coupon.SetInt("CHK", 1); };
      break;
  }
  return r;
}

TChildList::TChildList(ChildListRules rules)
    : rules_(std::move(rules)), rowFields_(ChildRowFields(rules_.kind)) {
  mtChild.Name = "mtChild";
  row_ = std::make_unique<DataSetRecord>(mtChild);
  const FieldDecls& fields = ChildRowFields(rules_.kind);
  for (int slot = 1; slot <= kMaxChildren; ++slot) {
    std::vector<std::string>& names = slotNames_.emplace_back();
    for (const FieldDecl& f : fields) names.push_back(ChildField(f.name, slot));
  }
  const auto& trimmed = rules_.trimmedOnStore;
  for (const FieldDecl& f : fields) {
    trimmedOnStore_.push_back(std::find(trimmed.begin(), trimmed.end(), f.name) != trimmed.end());
    rowNumbers_.push_back(IsDateType(f.type) || IsFloatType(f.type) || IsIntegerType(f.type));
  }
  mtChild.AddFields(fields);
  InstallEntryTexts(mtChild, rules_.kind);
  // A full list is refused with the number the new row would have had (RowCount() + 1), or
  // silently through EAbort when tooManyRows is empty. While loading, the limit and the change
  // mark are skipped.
  mtChild.BeforeInsert = [this](TDataSet&) {
    if (loading_) return;
    if (RowCount() >= rules_.maxRows) {
      if (rules_.tooManyRows.empty()) throw EAbort();
      Refuse(Report(), {RowCount() + 1, "", rules_.tooManyRows});
    }
    StartChange();
  };
  // storing_ keeps StoreChildren's own Edit during the re-check from counting as a user change.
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

TChildList::~TChildList() = default;

int TChildList::RowCount() const {
  if (plainRows_) return plainCount_;
  if (!mtChild.Active()) return 0;
  // The row being inserted is not in the list yet.
  return mtChild.RecordCount();
}

// modified_ is set only after OnStartChange returns. If that call throws, the change stops and the
// next attempt calls it again.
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
  rules_.checkRow(Row(),
                  ChildRowContext{coupon, code, inStore_, report_ ? *report_ : MessageRules(), CurrentRow()});
}

CouponRecord& TChildList::Row() {
  return plainRows_ ? *plain_[static_cast<std::size_t>(plainCurrent_ - 1)] : *row_;
}

int TChildList::CurrentRow() const { return plainRows_ ? plainCurrent_ : mtChild.RowNumber(); }

void TChildList::SelectRow(int i) {
  if (plainRows_)
    plainCurrent_ = i;
  else
    mtChild.SetRecNo(i);
}

// Plain rows have no table events, so the check is called directly. Through mtChild, Edit and Post
// pass BeforeEdit and BeforePost, and BeforePost runs the check.
void TChildList::PostRowAgain() {
  if (plainRows_) {
    CheckRow();
    return;
  }
  mtChild.Edit();
  mtChild.Post();
}

// plain_ is not cleared; LoadChildren resets its PlainRow objects and reuses them.
void TChildList::UsePlainRows() {
  CancelRow();
  mtChild.Reopen();
  plainRows_ = true;
  plainCount_ = 0;
  plainCurrent_ = 0;
}

void TChildList::CancelRow() {
  if (mtChild.IsEditing()) mtChild.Cancel();
}

SlotRecord* TChildList::SlotsOf(CouponRecord& coupon) {
  // Places are recomputed only when the record's identity differs from the cached one, so repeated
  // loads and stores of one record look the names up once. A record that is not a SlotRecord
  // returns nullptr and leaves the cache untouched.
  auto* slots = dynamic_cast<SlotRecord*>(&coupon);
  if (!slots || slots->Identity() == placesOf_) return slots;
  couponPlaces_.clear();
  for (const std::vector<std::string>& names : slotNames_) {
    std::vector<int>& places = couponPlaces_.emplace_back();
    for (const std::string& name : names) places.push_back(slots->Place(name));
  }
  placesOf_ = slots->Identity();
  return slots;
}

ChildFieldAt TChildList::RowField(std::size_t k) {
  const std::string& name = rowFields_[k].name;
  if (!plainRows_) return {*row_, nullptr, -1, name};
  const auto [record, place] = plain_[static_cast<std::size_t>(plainCurrent_ - 1)]->At(static_cast<int>(k));
  return {*record, record, place, name};
}

ChildFieldAt TChildList::SlotField(CouponRecord& coupon, SlotRecord* slots, int slot, std::size_t k) {
  const auto i = static_cast<std::size_t>(slot - 1);
  return {coupon, slots, slots ? couponPlaces_[i][k] : -1, slotNames_[i][k]};
}

void TChildList::LoadChildren(const CouponRecord& coupon) {
  // CQNT is clamped to 0..kMaxChildren: a negative count loads no rows, and a larger one loads
  // kMaxChildren.
  const long long n = std::clamp<long long>(coupon.Int("CQNT"), 0, kMaxChildren);
  const FieldDecls& fields = rowFields_;
  // Read only: the record is reached as the rows' source.
  CouponRecord& source = const_cast<CouponRecord&>(coupon);
  SlotRecord* slots = SlotsOf(source);
  const auto fill = [&](int slot) {
    for (std::size_t k = 0; k < fields.size(); ++k)
      CopyValue(fields[k].type, SlotField(source, slots, slot, k), RowField(k), false);
  };
  if (plainRows_) {
    while (plain_.size() < static_cast<std::size_t>(n)) plain_.push_back(std::make_unique<PlainRow>(fields));
    for (int i = 1; i <= n; ++i) {
      PlainRow& row = *plain_[static_cast<std::size_t>(i - 1)];
      row.own.Reset();
      row.coupon = slots;
      if (slots) row.places = couponPlaces_[static_cast<std::size_t>(i - 1)];
      // Only what the coupon has no field for is copied.
      plainCurrent_ = i;
      for (std::size_t k = 0; k < fields.size(); ++k) {
        const ChildFieldAt to = RowField(k);
        // Fields bound to the coupon's slot are read there in place, so only fields living in own
        // are copied. Without a SlotRecord, row.coupon is null and every field is copied by name.
        if (to.slots == &row.own) CopyValue(fields[k].type, SlotField(source, slots, i, k), to, false);
      }
    }
    plainCount_ = static_cast<int>(n);
    plainCurrent_ = n > 0 ? 1 : 0;
    modified_ = false;
    return;
  }
  // loading_ keeps the handlers from applying the row limit, the defaults, the row checks and the
  // change mark while rows are appended.
  ScopedValue loading(loading_, true);
  ControlsHeld held(mtChild);
  CancelRow();
  mtChild.Reopen();
  for (int i = 1; i <= n; ++i) {
    mtChild.Append();
    fill(i);
    mtChild.Post();
  }
  mtChild.First();
  held.Release();
  modified_ = false;
}

void TChildList::CopyRowToSlot(CouponRecord& coupon, SlotRecord* slots, int slot) {
  const FieldDecls& fields = rowFields_;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const bool trim = trimmedOnStore_[k];
    const ChildFieldAt from = RowField(k), to = SlotField(coupon, slots, slot, k);
    // A plain row bound to this very slot already holds the value in the coupon, so only trimming
    // can remain. It is written only when Trim changed the length.
    if (from.ByPlace() && from.slots == to.slots && from.place == to.place) {
      // A plain row's field is the slot's own: only the trimming is left.
      if (!trim || rowNumbers_[k]) continue;
      const std::string text = to.Text();
      if (const std::string_view t = Trim(text); t.size() != text.size()) to.SetText(std::string(t));
      continue;
    }
    CopyValue(fields[k].type, from, to, trim);
  }
}

void TChildList::ClearSlot(CouponRecord& coupon, SlotRecord* slots, int slot) {
  static const std::string kNone;
  const auto i = static_cast<std::size_t>(slot - 1);
  for (std::size_t k = 0; k < rowFields_.size(); ++k) {
    const TFieldType type = rowFields_[k].type;
    // By place, as ClearValue would write it, without a field per value.
    if (const int place = slots ? couponPlaces_[i][k] : -1; place >= 0) {
      if (rowNumbers_[k])
        slots->SetNumberAt(place, 0);
      else
        slots->SetTextAt(place, kNone);
      continue;
    }
    ClearValue(type, SlotField(coupon, slots, slot, k));
  }
}

void TChildList::StoreChildren(CouponRecord& coupon, bool couponEditing) {
  if (!couponEditing) throw Exception("dsMain.State not in Edit or Insert mode");
  // Posting the edited row runs its check, so a failing row stops the save before any slot is
  // written.
  if (mtChild.IsEditing()) mtChild.Post();
  if (RowCount() == 0) Refuse(Report(), {0, "", rules_.noRows});

  ScopedValue storing(storing_, true);
  const auto position = mtChild.GetBookmark();
  const int plainAt = plainCurrent_;
  const int n = std::min(RowCount(), kMaxChildren);
  if (rules_.beforeStore) rules_.beforeStore(coupon);
  CouponRecord* savedCoupon = coupon_;
  // The re-checks read this coupon through coupon_, which is restored afterwards, also when a
  // check throws.
  coupon_ = &coupon;
  SlotRecord* slots = SlotsOf(coupon);
  try {
    // Ascending order matters for plain rows after a deletion. Take three rows in slots 1 to 3 and
    // delete row 2. Row 1 is already in place, row 2 reads slot 3 and writes slot 2, then slot 3
    // is cleared. Each slot is read before it is overwritten.
    for (int i = 1; i <= kMaxChildren; ++i) {
      if (i > n) {
        ClearSlot(coupon, slots, i);
        continue;
      }
      SelectRow(i);
      if (rules_.recheckOnStore) {
        if (OnRecheckRow) OnRecheckRow();
        ScopedValue again(inStore_, true);
        PostRowAgain();
      }
      CopyRowToSlot(coupon, slots, i);
    }
  } catch (...) {
    coupon_ = savedCoupon;
    throw;
  }
  coupon_ = savedCoupon;
  coupon.SetInt("CQNT", n);
  if (plainRows_) {
    plainCurrent_ = plainAt;
    // Row i is now slot i (a deleted row moved the later ones up).
    for (int i = 1; i <= n; ++i) {
      PlainRow& row = *plain_[static_cast<std::size_t>(i - 1)];
      // CopyRowToSlot moved each row's values into slot i, so rows still bound to this coupon take
      // slot i's places. A row bound to another record keeps its binding.
      if (row.coupon == slots && slots) row.places = couponPlaces_[static_cast<std::size_t>(i - 1)];
    }
  }
  if (position && mtChild.BookmarkValid(*position)) mtChild.GotoBookmark(*position);
  modified_ = false;
  if (rules_.afterStore) rules_.afterStore(coupon, n);
}

void TChildList::DeleteCurrentRow(CouponRecord& coupon) {
  if (RowCount() == 0) return;
  // Cancelling an insert may remove the only row, so the count is checked again.
  CancelRow();
  if (RowCount() == 0) return;
  // The coupon goes into editing before the row goes; if OnStartChange throws, nothing is deleted.
  if (!modified_ && OnStartChange) OnStartChange();
  if (plainRows_) {
    const auto at = plain_.begin() + (plainCurrent_ - 1);
    // The deleted PlainRow is rotated past plainCount_ and kept for reuse. Take rows a, b, c:
    // current 2 leaves a, c with current 2 on c, and current 3 leaves current 2.
    std::rotate(at, at + 1, plain_.begin() + plainCount_);
    plainCurrent_ = std::min(plainCurrent_, --plainCount_);
  } else {
    mtChild.Delete();
  }
  modified_ = true;
  if (rules_.rowDeleted) rules_.rowDeleted(coupon);
}

void TChildList::RecheckAsEntered() {
  const int n = RowCount();
  // Unlike StoreChildren, this runs with inStore_ and storing_ false. Through mtChild the first
  // Edit therefore passes BeforeEdit's StartChange and marks the list changed, while plain rows
  // only run the check. The last row is left current.
  for (int i = 1; i <= n; ++i) {
    SelectRow(i);
    PostRowAgain();
  }
}

}  // namespace tilorm
