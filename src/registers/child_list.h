// The child list of a coupon 2 or coupon 3: the in-memory table behind the
// card's child grid. It is filled from the coupon's numbered fields and
// packed back into them while the coupon is saved; between the two a flag
// tells that the list holds changes the coupon has not taken yet.
//
// Widget-free: the frames show mtChild in a grid and hand the list the
// coupon being edited; tilorm-cli runs the same list over records it reads.
// What differs between the kinds (the row fields, the row checks, how CHK
// follows the list) is a ChildListRules.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "registers/kinds.h"
#include "registers/record.h"
#include "registers/rule_report.h"
#include "registers/slot_record.h"
#include "storage/smTable.h"

namespace tilorm {

class TChildList;
struct ChildFieldAt;

// What a row check sees besides the row.
struct ChildRowContext {
  CouponRecord& coupon;
  int registerCode;
  // The check runs again inside StoreChildren (not as the row is entered).
  bool inStore;
  // Where the findings go, and the row's place in the list from 1.
  RuleReport& report;
  int row;
};

struct ChildListRules {
  RegisterKind kind = RegisterKind::Coupon2;
  // A longer list is refused: silently when `tooManyRows` is empty.
  int maxRows = kMaxChildren;
  std::string tooManyRows;
  // StoreChildren of an empty list stops the save with this error.
  std::string noRows;
  // StoreChildren puts every stored row into editing and posts it again, so
  // its checks run once more.
  bool recheckOnStore = false;
  // Row fields whose text is trimmed when stored.
  std::vector<std::string> trimmedOnStore;
  // Defaults of a new row.
  std::function<void(CouponRecord& row)> newRow;
  // Checks before a row is posted (not while the list is being loaded); a
  // failure goes to the context's report and keeps the row in editing
  // (EAbort).
  std::function<void(CouponRecord& row, const ChildRowContext& context)> checkRow;
  // Before the first stored row's re-check.
  std::function<void(CouponRecord& coupon)> beforeStore;
  // After the slots and CQNT are written: `stored` rows went into the coupon.
  std::function<void(CouponRecord& coupon, int stored)> afterStore;
  // After the Delete key removed a row.
  std::function<void(CouponRecord& coupon)> rowDeleted;
};

// The rules of a kind's list; none for coupon 1 (maxRows 0).
ChildListRules ChildRulesOf(RegisterKind kind);

class TChildList {
 public:
  explicit TChildList(ChildListRules rules);
  ~TChildList();
  TChildList(const TChildList&) = delete;
  TChildList& operator=(const TChildList&) = delete;

  TmemDs mtChild;

  // The coupon the row checks read and whose CHK they set; the register
  // code the checks tell 3-1 from 3-2 by.
  void SetCoupon(CouponRecord* coupon) { coupon_ = coupon; }
  // Where the row checks report; the message family's boxes when none.
  void SetReport(RuleReport* report) { report_ = report; }
  RuleReport& Report() const { return report_ ? *report_ : MessageRules(); }
  std::function<int()> RegisterCode;
  // Called before the user's first change of the list since it was loaded
  // or stored (a row edited, inserted, appended or deleted): puts the coupon
  // into editing. A failure stops the change.
  std::function<void()> OnStartChange;
  // StoreChildren is about to check a stored row again (the frame gives the
  // child grid the focus).
  std::function<void()> OnRecheckRow;

  bool ChildrenModified() const { return modified_; }
  int RowCount() const;
  const ChildListRules& Rules() const { return rules_; }

  // Empties the list (a row being edited is dropped) and appends one row
  // per stored child: CQNT of them, at most six.
  void LoadChildren(const CouponRecord& coupon);
  // Writes the list into the coupon: the row being edited is posted, every
  // slot up to six is filled or cleared, CQNT is set. `couponEditing` tells
  // whether the coupon is in edit or insert state (else this fails).
  void StoreChildren(CouponRecord& coupon, bool couponEditing);
  // Delete key: removes the current row and counts as a change of the list.
  void DeleteCurrentRow(CouponRecord& coupon);
  // Drops the edit of the current row, if any.
  void CancelRow();
  // Each row put into editing and posted again as if it had just been
  // entered (the row checks with `inStore` false).
  void RecheckAsEntered();
  // Keeps the rows as plain records instead of in mtChild, which then stays
  // empty: for a list no grid shows (the register check), where the
  // in-memory table's bookkeeping would cost more than the rules. The
  // list is emptied. Loaded from a SlotRecord, the rows read and write that
  // record's own slot fields (nothing is copied in or out; a list stored
  // into another record copies them there), so it must live and stay on its
  // record until the list is stored or loaded again.
  void UsePlainRows();

 private:
  void StartChange();
  void CheckRow();
  // The current row, and moving to row `i` (from 1) and posting it again.
  CouponRecord& Row();
  int CurrentRow() const;
  void SelectRow(int i);
  void PostRowAgain();
  // The coupon as a SlotRecord, with couponPlaces_ made for it; nullptr
  // for another kind of record.
  SlotRecord* SlotsOf(CouponRecord& coupon);
  // Row field `k` of the current row; the coupon's field of it in `slot`.
  ChildFieldAt RowField(std::size_t k);
  ChildFieldAt SlotField(CouponRecord& coupon, SlotRecord* slots, int slot, std::size_t k);
  void CopyRowToSlot(CouponRecord& coupon, SlotRecord* slots, int slot);
  class PlainRow;
  void ClearSlot(CouponRecord& coupon, SlotRecord* slots, int slot);

  ChildListRules rules_;
  const FieldDecls& rowFields_;  // ChildRowFields of the kind
  // The current row of mtChild, read and written by field name.
  std::unique_ptr<CouponRecord> row_;
  // The coupon's field of each row field in each slot: slotNames_[slot - 1][field].
  std::vector<std::vector<std::string>> slotNames_;
  // Whether each row field is in the rules' trimmedOnStore; whether it
  // holds a number (a date included) rather than text.
  std::vector<bool> trimmedOnStore_;
  std::vector<char> rowNumbers_;
  // The rows when kept as plain records: the first plainCount_ of plain_.
  bool plainRows_ = false;
  std::vector<std::unique_ptr<PlainRow>> plain_;
  int plainCount_ = 0;
  int plainCurrent_ = 0;  // from 1
  // The places of slotNames_ in the SlotRecord of that identity (0: none).
  unsigned placesOf_ = 0;
  std::vector<std::vector<int>> couponPlaces_;
  CouponRecord* coupon_ = nullptr;
  RuleReport* report_ = nullptr;
  bool modified_ = false;
  bool loading_ = false;
  bool storing_ = false;
  bool inStore_ = false;
};

}  // namespace tilorm
