// A register's table wired to the coupon rules, without windows: the same
// wiring serves the editing frames and tilorm-cli.
//
// DataSetRecord lets the widget-free rules read and write the dataset's
// current record (or the record being calculated) by field name.
// CouponTable installs on a TmDbfTable the calculated fields, the display and
// entry texts of the coupon fields, the series memory and defaults of a new
// coupon, the key index on cCERTIF and the checks before a save.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "registers/child_list.h"
#include "registers/field_name_hash.h"
#include "registers/kinds.h"
#include "registers/record.h"
#include "storage/mtdbf.h"

namespace tilorm {

class DataSetRecord : public CouponRecord {
 public:
  explicit DataSetRecord(TDataSet& ds) : ds_(ds) {}
  std::string Text(std::string_view field) const override;
  long long Int(std::string_view field) const override;
  int Date(std::string_view field) const override;
  double Float(std::string_view field) const override;
  // Fields the dataset does not have are left alone.
  void SetText(std::string_view field, const std::string& value) override;
  void SetInt(std::string_view field, long long value) override;
  void SetDate(std::string_view field, int dayNumber) override;
  void SetFloat(std::string_view field, double value) override;
  // Forget the fields resolved so far (the dataset's fields were recreated).
  void Forget();
  TField* Find(std::string_view field) const;

 private:
  // The rules name their fields by text on every read and write: the
  // dataset's fields are resolved once (again when the field count changes).
  void Resolve() const;
  TDataSet& ds_;
  mutable FieldNameIndex names_;
  mutable std::vector<TField*> fields_;
  mutable int resolvedCount_ = -1;
};

// How DataSetRecord reads a field's value `v`: the text right-trimmed, the
// whole part of a number, the day number of a date (0 when empty).
std::string RecordText(const TField& f, FieldValue v);
long long RecordInt(const FieldValue& v);
int RecordDate(const FieldValue& v);
double RecordFloat(const FieldValue& v);
// The same of a stored field's Value(), read straight from the bytes its
// dataset keeps when it offers them (text and dates: the rules read dozens
// per coupon).
std::string RecordText(const TField& f);
int RecordDate(const TField& f);
long long RecordInt(const TField& f);
// RecordText of a stored text field into `out`, when its dataset offers the
// bytes; false (and `out` untouched) when not.
bool StoredRecordText(const TField& f, std::string& out);

// What a kind adds to the common rules.
struct CouponKindRules {
  RegisterKind kind = RegisterKind::Coupon1;
  int frameId = 1;
  // Defaults after the common ones; checks after the common ones.
  std::function<void(CouponRecord&)> defaults;
  std::function<void(CouponRecord&, RuleReport&)> checks;
  // Kinds with a child list: their checks after the common ones, given the
  // list and whether the coupon is being edited.
  std::function<void(CouponRecord&, TChildList&, bool couponEditing, RuleReport&)> childChecks;
};

// The rules of a kind.
CouponKindRules RulesOf(RegisterKind kind);

// The display and entry texts of the coupon fields on a dataset's fields:
// certificate number, dates, SNILS, names, and each kind's typed numbers and
// codes. Serves the register table and the child lists alike.
void InstallEntryTexts(TDataSet& ds, RegisterKind kind);

class SiblingRegisters;

class CouponTable {
 public:
  CouponTable(TmDbfTable& table, CouponKindRules rules);
  CouponTable(const CouponTable&) = delete;
  CouponTable& operator=(const CouponTable&) = delete;

  // Declares the kind's stored and calculated fields on the (closed) table,
  // sets the format version and installs the field texts and the events
  // below. Events already set are replaced.
  void Install();

  // The event steps, callable one by one by a caller that installs its own
  // handlers around them.
  void BeforeInsert();
  void NewRecord();
  void CalcFields();
  // The common checks, then the kind's; a failure goes to the report and
  // ends the save silently.
  void BeforePost();
  // The same checks on a record of the register that is not being edited
  // (tilorm-cli check): `r` takes what the checks write. For a kind with
  // a child list, the list is loaded from `r` and every row checked as if
  // entered again first.
  void CheckAsSaved(CouponRecord& r);
  // Asks, through the report, whether a coupon whose certificate another
  // register of the folder holds is to be saved (EAbort on No).
  void AskIfPaidElsewhere();
  // Builds the key index on cCERTIF (once per table).
  void AfterOpen();

  // Whether a coupon other than the one being saved holds the key; every
  // holder of the key counts, also when several already share it.
  bool KeyHeldByOther(const std::string& key);

  // Where the rules report their findings and ask their payment
  // questions; the message family's boxes until one is set (nullptr
  // restores them). Not owned.
  void SetReport(RuleReport* report);
  RuleReport& Report() const;

  // The other registers of the kind in the register's folder: once the
  // checks of a save pass, a coupon whose certificate one of them holds
  // is saved only when the report says so. Not owned; nullptr: none
  // (the register check and tilorm-cli).
  void SetSiblings(SiblingRegisters* siblings) { siblings_ = siblings; }

  TmDbfTable& Table() { return table_; }
  DataSetRecord& Record() { return rec_; }
  // The child list of coupon 2 and coupon 3 registers; nullptr for coupon 1.
  TChildList* Children() const { return children_.get(); }
  const CouponKindRules& Rules() const { return rules_; }

 private:
  TmDbfTable& table_;
  CouponKindRules rules_;
  DataSetRecord rec_;
  std::unique_ptr<TChildList> children_;
  RuleReport* report_ = nullptr;
  SiblingRegisters* siblings_ = nullptr;
  bool indexAdded_ = false;
};

// A register opened only for reading, shared with other workstations, with
// its kind's fields, calculated fields and rules installed (the routines of
// tilorm-cli that walk a whole register).
struct TReadOnlyRegister {
  // Throws for a file name of no register kind, and when the file cannot
  // be opened.
  explicit TReadOnlyRegister(const std::string& path);
  const KindInfo& info;
  TmDbfTable table;
  CouponTable coupons;
};

// Display and entry rules of the coupon fields, for whoever shows them.
// NCERTIF: seven digits; while edited the plain number; text that is not a
// whole number gives 0.
std::string CertificateNumberText(const FieldValue& v, bool display);
long long CertificateNumberFromText(std::string_view text);
// SNILS: "000-000-000 00" when empty or holding only the mask's separators.
std::string SnilsText(std::string_view stored, bool display);
// The typed SNILS as stored: empty when nothing but separators was typed.
std::string SnilsFromText(std::string_view typed);

}  // namespace tilorm
