/*
 * Binds a coupon register's dataset to its kind's rules. DataSetRecord gives the rule code typed
 * access to the current record by field name, caching the field lookup and reading stored values
 * directly where the dataset offers them. CouponTable installs the fields, the key index on
 * cCERTIF and the dataset events. A new record then gets defaults, and a post runs the common,
 * kind, child-list and other-register checks in that order, with every finding going to one
 * report. InstallEntryTexts sets how numbers, dates, SNILS and names are shown and typed, and
 * TReadOnlyRegister opens a register file, its kind found from the path, for reading.
 */
#include "registers/coupon_table.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "core/dates.h"
#include "core/scope.h"
#include "core/text.h"
#include "registers/coupon1.h"
#include "registers/coupon2.h"
#include "registers/coupon3.h"
#include "registers/coupon_common.h"
#include "registers/layouts.h"
#include "registers/sibling_registers.h"

namespace tilorm {
namespace {

// The whole part of a number, or nothing when no integer holds it.
std::optional<long long> TruncatedInt(double d) {
  const double whole = std::trunc(d);
  // The bounds sit inside the long long range, so the cast below is defined; NaN and infinities
  // fail the test. 3.9 gives 3 and -3.9 gives -3.
  if (!(whole >= -9.2e18 && whole <= 9.2e18)) return std::nullopt;
  return static_cast<long long>(whole);
}

}  // namespace

// ================================================================ record

void DataSetRecord::Forget() { resolvedCount_ = -1; }

void DataSetRecord::Resolve() const {
  // Caches the field pointers and a name lookup over them. The field count is taken last and is
  // what Find compares to notice a changed field set.
  fields_ = ds_.Fields();
  std::vector<std::string_view> names;
  names.reserve(fields_.size());
  for (TField* f : fields_) names.push_back(f->FieldName);
  names_.Build(names);
  resolvedCount_ = ds_.FieldCount();
}

TField* DataSetRecord::Find(std::string_view field) const {
  // A count of -1 after Forget never matches, so the next lookup rebuilds the cache.
  if (resolvedCount_ != ds_.FieldCount()) Resolve();
  // A name with other letters is found by the dataset itself.
  if (!IsAsciiName(field)) return ds_.FindField(field);
  const int i = names_.Find(field);
  // A name not in the cache gives nullptr, which each getter below turns into an empty value and
  // each setter into no change.
  return i < 0 ? nullptr : fields_[static_cast<std::size_t>(i)];
}

std::string RecordText(const TField& f, FieldValue v) {
  if (v.IsNull()) return {};
  std::string s = f.AsStringOf(std::move(v));
  // Trailing blanks are cut, as fixed-width text fields pad their values.
  s.resize(TrimRight(s).size());
  return s;
}

bool StoredRecordText(const TField& f, std::string& out) {
  // Text fields are string fields, whose text is the value itself.
  if (!IsTextType(f.DataType()) || f.IsCalculated()) return false;
  const TDataSet* ds = f.DataSet();
  const auto stored = ds ? ds->StoredText(f) : std::nullopt;
  // False for calculated or non-text fields and when the dataset has no stored text; the caller
  // then reads the field's value instead.
  if (!stored) return false;
  // The raw bytes are converted from the field's code page into UTF-8 in out.
  ToUtf8Into(out, stored->bytes, stored->codePage);
  // The stored text ends in blanks only where the field's size cut it.
  if (!stored->bytes.empty() && static_cast<unsigned char>(stored->bytes.back()) <= 0x20)
    out.resize(TrimRight(out).size());
  return true;
}

std::string RecordText(const TField& f) {
  std::string s;
  // The stored bytes are tried first, and the field's value is the fallback.
  if (StoredRecordText(f, s)) return s;
  return RecordText(f, f.Value());
}

long long RecordInt(const TField& f) {
  if (const TDataSet* ds = f.DataSet())
    if (const auto v = ds->StoredInt(f)) return *v;
  return RecordInt(f.Value());
}

int RecordDate(const TField& f) {
  if (const TDataSet* ds = f.DataSet())
    if (const auto day = ds->StoredDay(f)) return *day;
  return RecordDate(f.Value());
}

long long RecordInt(const FieldValue& v) {
  // Floats are truncated toward zero. An unrepresentable float, or a value that is no integer,
  // reads as 0.
  if (v.IsFloat()) return TruncatedInt(v.Float()).value_or(0);
  return v.TryInt64().value_or(0);
}

int RecordDate(const FieldValue& v) {
  // Date fields hold whole day numbers.
  const std::optional<double> day = v.TryDouble();
  // A null, non-numeric, below-1 or too-large value reads as 0, the empty date.
  return day && *day >= 1 && *day < INT_MAX ? DayOf(*day) : 0;
}

double RecordFloat(const FieldValue& v) { return v.TryDouble().value_or(0); }

std::string DataSetRecord::Text(std::string_view field) const {
  const TField* f = Find(field);
  return f ? RecordText(*f) : std::string();
}

long long DataSetRecord::Int(std::string_view field) const {
  const TField* f = Find(field);
  return f ? RecordInt(*f) : 0;
}

int DataSetRecord::Date(std::string_view field) const {
  const TField* f = Find(field);
  return f ? RecordDate(*f) : 0;
}

double DataSetRecord::Float(std::string_view field) const {
  const TField* f = Find(field);
  // Floats have no stored fast path and always go through the value.
  return f ? RecordFloat(f->Value()) : 0;
}

void DataSetRecord::SetText(std::string_view field, const std::string& value) {
  if (TField* f = Find(field)) f->SetValue(FieldValue(value));
}

void DataSetRecord::SetInt(std::string_view field, long long value) {
  if (TField* f = Find(field)) f->SetValue(FieldValue(value));
}

void DataSetRecord::SetDate(std::string_view field, int dayNumber) {
  // Day numbers below 1 are written as null, so an empty date reads back as 0.
  if (TField* f = Find(field)) f->SetValue(dayNumber < 1 ? FieldValue() : FieldValue(dayNumber));
}

void DataSetRecord::SetFloat(std::string_view field, double value) {
  if (TField* f = Find(field)) f->SetValue(FieldValue(value));
}

// ================================================================ texts

std::string CertificateNumberText(const FieldValue& v, bool display) {
  // Display shows at least seven digits, 1234 as "0001234", while editing shows "1234". A null
  // value, or a float outside the integer range, shows nothing.
  if (v.IsNull()) return {};
  const std::optional<long long> number = v.IsFloat() ? TruncatedInt(v.Float()) : v.TryInt64();
  if (!number) return {};
  const long long n = *number;
  return display ? Format("%.7lld", n) : std::to_string(n);
}

// The column is seven characters wide, so a negative number has six places for its digits.
// Anything outside that range, or not a number, is stored as 0.
long long CertificateNumberFromText(std::string_view text) {
  // What the N 7.0 column can hold.
  return WholeNumberFromText(Trim(text), -999999, 9999999);
}

namespace {
bool OnlySeparators(std::string_view s) { return s.find_first_not_of(" -") == std::string_view::npos; }
}  // namespace

std::string SnilsText(std::string_view stored, bool display) {
  std::string_view s = TrimRight(stored);
  // An empty value, or one of only blanks and hyphens, is shown as the mask "000-000-000 00" and
  // edited as empty text.
  if (OnlySeparators(s)) return display ? "000-000-000 00" : "";
  return std::string(s);
}

std::string SnilsFromText(std::string_view typed) {
  // The untouched mask typed back, blanks and hyphens only, is stored as empty text, which
  // IsValidSnils accepts.
  return OnlySeparators(typed) ? std::string() : std::string(TrimRight(typed));
}

// ================================================================ rules

CouponKindRules RulesOf(RegisterKind kind) {
  CouponKindRules r;
  r.kind = kind;
  r.frameId = InfoOf(kind).frameId;
  // Coupon1 gets per-coupon checks; the kinds with child rows get checks that take the child list
  // instead.
  switch (kind) {
    case RegisterKind::Coupon1:
      r.checks = CheckCoupon1;
      break;
    case RegisterKind::Coupon2:
      r.childChecks = CheckCoupon2;
      break;
    case RegisterKind::Coupon31:
    case RegisterKind::Coupon32:
      r.childChecks = CheckCoupon3;
      break;
  }
  return r;
}

CouponTable::CouponTable(TmDbfTable& table, CouponKindRules rules)
    : table_(table), rules_(std::move(rules)), rec_(table) {
  ChildListRules childRules = ChildRulesOf(rules_.kind);
  // Only kinds whose child rules allow rows get a list; the rest of the class tests children_
  // before using it.
  if (childRules.maxRows > 0) {
    children_ = std::make_unique<TChildList>(std::move(childRules));
    children_->SetCoupon(&rec_);
    // The code is worked out from the table name at each call rather than fixed here.
    children_->RegisterCode = [this] { return tilorm::RegisterCode(table_.TableName); };
    // A change of the list is a change of the coupon.
    children_->OnStartChange = [this] {
      // Edit is called only when the table is not already editing, so the record being typed keeps
      // its state.
      if (!table_.IsEditing()) table_.Edit();
    };
  }
}

void CouponTable::Install() {
  table_.CheckInactive();
  // Fields are declared here only when the dataset has no SCERTIF field. The cached lookup is then
  // dropped, since the field set may have changed.
  if (!table_.FindField("SCERTIF")) table_.AddFields(DeclaredFields(rules_.kind));
  rec_.Forget();
  table_.Vers = kRegisterVersion;
  table_.CodePage = 0;
  // The handlers capture this, so the CouponTable must outlive the dataset's use of them.
  table_.BeforeInsert = [this](TDataSet&) { BeforeInsert(); };
  table_.OnNewRecord = [this](TDataSet&) { NewRecord(); };
  table_.OnCalcFields = [this](TDataSet&) { CalcFields(); };
  table_.BeforePost = [this](TDataSet&) { BeforePost(); };
  table_.AfterOpen = [this](TDataSet&) { AfterOpen(); };
  InstallEntryTexts(table_, rules_.kind);
  // Registered before the first open, the key view is built in the same
  // pass over the file as the main view.
  table_.AddIndex("cCERTIF");
  indexAdded_ = true;
}

void InstallEntryTexts(TDataSet& ds, RegisterKind kind) {
  // The number, date and SNILS texts apply while there is a coupon to show.
  auto context = [&ds] { return !ds.IsEmpty(); };
  for (TField* f : ds.Fields()) {
    // Calculated fields keep their default text.
    if (f->IsCalculated()) continue;
    const std::string& name = f->FieldName;
    if (SameText(name, "NCERTIF")) {
      f->OnGetText = [context](TField& fld, std::string& text, bool display) {
        text = context() ? CertificateNumberText(fld.Value(), display) : std::string();
      };
      f->OnSetText = [](TField& fld, const std::string& text) {
        fld.SetValue(FieldValue(CertificateNumberFromText(text)));
      };
    } else if (f->DataType() == TFieldType::ftDate) {
      f->OnGetText = [context](TField& fld, std::string& text, bool) {
        text.clear();
        if (!context()) return;
        const std::optional<double> day = fld.Value().TryDouble();
        // The same day range as RecordDate; anything else shows blank.
        if (day && *day >= 1 && *day < INT_MAX) text = FormatDMY(DayOf(*day));
      };
    } else if (SameText(name, "SNILS")) {
      f->OnGetText = [context](TField& fld, std::string& text, bool display) {
        text = context() ? SnilsText(fld.Value().ToString(), display) : std::string();
      };
      f->OnSetText = [](TField& fld, const std::string& text) {
        fld.SetValue(FieldValue(SnilsFromText(text)));
      };
    } else if (SameText(name, "LNAME") || SameText(name, "FNAME") || SameText(name, "MNAME")) {
      f->OnSetText = [](TField& fld, const std::string& text) {
        fld.SetValue(FieldValue(CapitalizeName(text)));
      };
    } else if (kind == RegisterKind::Coupon1 && SameText(name, "QTW2")) {
      f->OnSetText = [](TField& fld, const std::string& text) {
        fld.SetValue(FieldValue(Qtw2FromText(text)));
      };
    } else if (kind == RegisterKind::Coupon2 && SameText(name, "GROWTH")) {
      f->OnSetText = [](TField& fld, const std::string& text) {
        fld.SetValue(FieldValue(GrowthFromText(text)));
      };
    } else if (kind == RegisterKind::Coupon2 && SameText(name, "WEIGHT")) {
      // Typed through the "0.000" pattern: its unfilled places are blanks.
      f->OnSetText = [](TField& fld, const std::string& text) {
        std::string t;
        // " 3.25_" becomes "3.25". A mask left untouched leaves only "." and becomes empty text.
        for (char c : text)
          if (c != ' ' && c != '_') t += c;
        if (t == ".") t.clear();
        fld.SetAsString(t);
      };
    } else if (kind == RegisterKind::Coupon2 && SameText(name, "DIAG")) {
      // ICD-10 codes are Latin whichever keyboard layout typed them.
      f->OnSetText = [](TField& fld, const std::string& text) {
        // Trailing blanks are cut before the keyboard-layout mapping.
        fld.SetValue(FieldValue(LatinOfRussianKeys(std::string(TrimRight(text)))));
      };
    }
  }
}

void CouponTable::BeforeInsert() {
  // Runs before the new record replaces the current one, so rec_ still reads the coupon being
  // left. On an empty table the series resets to "В".
  RememberSeriesBeforeInsert(table_.IsEmpty() ? std::string() : rec_.Text("SCERTIF"));
}

void CouponTable::NewRecord() {
  for (TField* f : table_.Fields())
    if (!f->IsCalculated() && f->DataType() == TFieldType::ftInteger) f->SetValue(FieldValue(0));
  ApplyCommonDefaults(rec_);
  if (rules_.defaults) rules_.defaults(rec_);
  // A new coupon has no children: the list empties.
  if (children_) children_->LoadChildren(rec_);
}

void CouponTable::CalcFields() {
  // A key view over the whole register needs the certificate key alone.
  const std::vector<const TField*>& keys = table_.KeysBeingCalculated();
  // Applies only when every key being calculated is cCERTIF; an empty list means a full
  // calculation.
  if (!keys.empty() && std::all_of(keys.begin(), keys.end(),
                                   [](const TField* f) { return SameText(f->FieldName, "cCERTIF"); })) {
    CalcKeyField(rec_);
    return;
  }
  tilorm::CalcFields(rules_.kind, rec_);
}

void CouponTable::BeforePost() {
  // Order matters: common, kind, child list, other registers. A refusal or a No ends the post
  // there with EAbort, so each later step sees a coupon that passed the earlier ones.
  ValidateCommon(
      rec_, rules_.frameId, [this](const std::string& key) { return KeyHeldByOther(key); }, Report());
  if (rules_.checks) rules_.checks(rec_, Report());
  // The dataset's edit state is passed as couponEditing; CheckAsSaved passes true instead.
  if (rules_.childChecks && children_) rules_.childChecks(rec_, *children_, table_.IsEditing(), Report());
  if (siblings_) AskIfPaidElsewhere();
}

void CouponTable::AskIfPaidElsewhere() {
  // Pointed at this register and refreshed before each search.
  siblings_->SetRegister(table_.TableName);
  siblings_->Refresh();
  const std::string key = tilorm::CertificateKey(rec_);
  const std::vector<RegisterPlace> places = siblings_->Find(key);
  // When no other register holds the certificate key, the post goes on without asking.
  if (places.empty()) return;
  if (!Report().SaveAnyway({0, "NCERTIF", PaidElsewhereText(key, places)})) throw EAbort();
}

void CouponTable::CheckAsSaved(CouponRecord& r) {
  if (children_) {
    // The register is not edited: the list changes nothing but `r`.
    ScopedValue<std::function<void()>> quiet(children_->OnStartChange, nullptr);
    ScopeExit back([this] { children_->SetCoupon(&rec_); });
    children_->SetCoupon(&r);
    children_->LoadChildren(r);
    // The loaded rows are checked as if typed, before the coupon's own checks.
    children_->RecheckAsEntered();
    ValidateCommon(
        r, rules_.frameId, [this](const std::string& key) { return KeyHeldByOther(key); }, Report());
    if (rules_.checks) rules_.checks(r, Report());
    // couponEditing is true here: r is treated as an existing coupon.
    if (rules_.childChecks) rules_.childChecks(r, *children_, true, Report());
    return;
  }
  ValidateCommon(
      r, rules_.frameId, [this](const std::string& key) { return KeyHeldByOther(key); }, Report());
  if (rules_.checks) rules_.checks(r, Report());
  if (rules_.childChecks && children_) rules_.childChecks(r, *children_, true, Report());
}

void CouponTable::SetReport(RuleReport* report) {
  report_ = report;
  // The child list gets the same report, so row and coupon findings go to one place.
  if (children_) children_->SetReport(report);
}

// Without a set report, findings go to MessageRules().
RuleReport& CouponTable::Report() const { return report_ ? *report_ : MessageRules(); }

void CouponTable::AfterOpen() {
  // Install registers the index before open and sets the flag, so this adds the index only when it
  // is not registered yet.
  if (indexAdded_) return;
  table_.AddIndex("cCERTIF");
  indexAdded_ = true;
}

namespace {
const KindInfo& KindOfRegister(const std::string& path) {
  const KindInfo* info = FindKindOfFile(path);
  // A path of no known register kind fails construction with this exception.
  if (!info) throw Exception("Неизвестный тип реестра: " + path);
  return *info;
}
}  // namespace

TReadOnlyRegister::TReadOnlyRegister(const std::string& path)
    : info(KindOfRegister(path)), coupons(table, RulesOf(info.kind)) {
  table.Name = "dbMain";
  table.TableName = path;
  table.ReadOnly = true;
  // Read-only and not opened exclusively.
  table.SetExclusive(false);
  coupons.Install();
  table.Open();
}

// The search goes through the cCERTIF key view that Install registers.
bool CouponTable::KeyHeldByOther(const std::string& key) { return table_.KeyHeldByOther("cCERTIF", key, 0); }

}  // namespace tilorm
