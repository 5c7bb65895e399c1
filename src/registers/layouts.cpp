/*
 * Declares the fields each register kind stores and calculates, the fields of one child row in the
 * card's grid, and the fixed lists of certificate series, sexes and identity document types. The
 * lists are built once into function-local statics and handed out by reference, and coupon 3-1 and
 * 3-2 share every list. CalcFields fills a coupon record's calculated fields from its stored ones:
 * the certificate key and FIO, then cQTW1 or Childs by kind, then SUM.
 */
#include "registers/layouts.h"

#include <algorithm>
#include <array>

#include "core/dates.h"
#include "core/numtext.h"
#include "core/text.h"
#include "registers/coupon_common.h"

namespace tilorm {
namespace {

FieldDecl Text(const char* name, int size) {
  FieldDecl f;
  f.name = name;
  f.type = TFieldType::ftString;
  f.size = size;
  return f;
}

// A whole number N w.0: 16 bits up to four digits, 32 bits beyond, which is
// also the type the column opens as.
FieldDecl Whole(const std::string& name, int width, std::string displayFormat = "") {
  // The width goes into origin as "w.0": NCERTIF, width 7, becomes ftInteger with origin "7.0",
  // and TDOC, width 2, becomes ftSmallint with "2.0".
  FieldDecl f;
  f.name = name;
  f.type = width <= 4 ? TFieldType::ftSmallint : TFieldType::ftInteger;
  f.origin = std::to_string(width) + ".0";
  f.displayFormat = std::move(displayFormat);
  return f;
}

FieldDecl Real(const std::string& name, int width, int decimals, std::string displayFormat) {
  FieldDecl f;
  f.name = name;
  f.type = TFieldType::ftFloat;
  f.origin = std::to_string(width) + "." + std::to_string(decimals);
  f.displayFormat = std::move(displayFormat);
  return f;
}

FieldDecl DateField(const std::string& name) {
  FieldDecl f;
  f.name = name;
  f.type = TFieldType::ftDate;
  return f;
}

// Calculated fields are marked fkCalculated; only CalcList builds them, so StoredFields never
// holds one.
FieldDecl Calculated(const char* name, TFieldType type, int size, std::string displayFormat = "") {
  FieldDecl f;
  f.name = name;
  f.type = type;
  f.size = size;
  f.kind = TFieldKind::fkCalculated;
  f.displayFormat = std::move(displayFormat);
  return f;
}

// The 23 fields every kind starts with; each kind's own fields are appended after them.
FieldDecls Common() {
  return {
      Text("SCERTIF", 1),   Whole("NCERTIF", 7, "0000000"),
      DateField("DCERTIF"), Text("SNILS", 14),
      Text("LNAME", 40),    Text("FNAME", 40),
      Text("MNAME", 40),    DateField("BDATE"),
      Text("ADDRESS", 128), Whole("TDOC", 2),
      Text("NDOC", 10),     Text("SDOC", 10),
      DateField("DDOC"),    Text("ODOC", 80),
      Text("SPOLICY", 14),  Text("NPOLICY", 20),
      Text("SLEAF", 2),     Text("NLEAF", 12),
      DateField("DLEAF"),   DateField("DREG"),
      Text("NCARD", 10),    DateField("DCARD"),
      Whole("CHK", 1),
  };
}

FieldDecls Coupon1Fields() {
  FieldDecls f = Common();
  f.push_back(Whole("QTW2", 2));
  f.push_back(Whole("MULP", 1));
  f.push_back(Whole("PREM", 1));
  return f;
}

FieldDecls Coupon2Fields() {
  FieldDecls f = Common();
  f.push_back(Text("DIAG", 6));
  f.push_back(Whole("CQNT", 1));
  // The six children's columns are interleaved per child (SEX1, WEIGHT1, GROWTH1, DIAG1, SEX2 and
  // so on), and BQNT follows all 24 of them.
  for (int n = 1; n <= kMaxChildren; ++n) {
    // Text takes a const char*, so the built ChildField name is set afterwards.
    FieldDecl sex = Text("", 1), diag = Text("", 6);
    sex.name = ChildField("SEX", n);
    diag.name = ChildField("DIAG", n);
    f.push_back(sex);
    f.push_back(Real(ChildField("WEIGHT", n), 5, 3, "0.000"));
    f.push_back(Whole(ChildField("GROWTH", n), 2));
    f.push_back(diag);
  }
  f.push_back(Whole("BQNT", 2));
  return f;
}

FieldDecls Coupon3Fields() {
  FieldDecls f = Common();
  f.push_back(Whole("CQNT", 1));
  // Unlike coupon 2, the child columns are grouped by stem: LNAME1 to LNAME6, then FNAME1 to
  // FNAME6, and so on.
  auto texts = [&](const char* stem, int size) {
    for (int n = 1; n <= kMaxChildren; ++n) {
      FieldDecl t = Text("", size);
      t.name = ChildField(stem, n);
      f.push_back(t);
    }
  };
  auto dates = [&](const char* stem) {
    for (int n = 1; n <= kMaxChildren; ++n) f.push_back(DateField(ChildField(stem, n)));
  };
  texts("LNAME", 40);
  texts("FNAME", 40);
  texts("MNAME", 40);
  texts("SPOLICY", 14);
  texts("NPOLICY", 20);
  dates("DATEBOBS");
  dates("DATEEOBS");
  dates("BDATE");
  dates("DATEPOBS");
  return f;
}

FieldDecls NewbornRow() {
  return {Text("SEX", 1), Real("WEIGHT", 5, 3, "0.000"), Whole("GROWTH", 2), Text("DIAG", 6)};
}

// The grid's column order, which differs from the stored order: BDATE and DATEPOBS come before the
// observation dates, and the policy comes last.
FieldDecls ChildRow() {
  return {Text("LNAME", 40),     Text("FNAME", 40),     Text("MNAME", 40),
          DateField("BDATE"),    DateField("DATEPOBS"), DateField("DATEBOBS"),
          DateField("DATEEOBS"), Text("SPOLICY", 14),   Text("NPOLICY", 20)};
}

// Every kind gets cCERTIF, FIO and SUM; coupon 1 adds cQTW1 and coupon 2 adds Childs, while coupon
// 3 adds nothing.
FieldDecls CalcList(RegisterKind kind) {
  FieldDecls f = {Calculated("cCERTIF", TFieldType::ftString, 10),
                  Calculated("FIO", TFieldType::ftString, 120),
                  Calculated("SUM", TFieldType::ftCurrency, 0, "0.00")};
  if (kind == RegisterKind::Coupon1) f.push_back(Calculated("cQTW1", TFieldType::ftInteger, 0));
  if (kind == RegisterKind::Coupon2) f.push_back(Calculated("Childs", TFieldType::ftString, 70));
  return f;
}

constexpr std::array<const char*, 4> kNewbornStems = {"SEX", "WEIGHT", "GROWTH", "DIAG"};
constexpr std::array<const char*, 9> kChildStems = {"LNAME",    "FNAME",    "MNAME", "SPOLICY", "NPOLICY",
                                                    "DATEBOBS", "DATEEOBS", "BDATE", "DATEPOBS"};
constexpr std::array<const char*, 3> kSeries = {"А", "Б", "В"};
constexpr std::array<const char*, 2> kSexes = {"М", "Ж"};
constexpr std::array<DocumentType, 18> kDocumentTypes = {{
    {1, "Паспорт гражданина СССР"},
    {2, "Загранпаспорт гражданина СССР"},
    {3, "Свидетельство о рождении"},
    {4, "Удостоверение личности офицера"},
    {5, "Справка об освобождении из места лишения свободы"},
    {6, "Паспорт Минморфлота"},
    {7, "Военный билет солдата (матроса, сержанта, старшины)"},
    {8, "Дипломатический паспорт гражданина РФ"},
    {9, "Иностранный паспорт"},
    {10, "Свидетельство о регистрации ходатайства о признании иммигранта беженцем"},
    {11, "Вид на жительство"},
    {12, "Удостоверение беженца в РФ"},
    {13, "Временное удостоверение личности гражданина РФ"},
    {14, "Паспорт гражданина России"},
    {15, "Загранпаспорт гражданина РФ"},
    {16, "Паспорт моряка"},
    {17, "Военный билет офицера запаса"},
    {18, "Иные документы, выдаваемые органами МВД."},
}};

// An empty date counts as before any year, so it gets the lower rate in CalcSum.
bool BeforeYear(int day, int year) { return IsEmptyDate(day) || YearOf(day) < year; }

}  // namespace

const FieldDecls& StoredFields(RegisterKind kind) {
  // The default branch serves both coupon 3 kinds.
  static const FieldDecls c1 = Coupon1Fields(), c2 = Coupon2Fields(), c3 = Coupon3Fields();
  switch (kind) {
    case RegisterKind::Coupon1:
      return c1;
    case RegisterKind::Coupon2:
      return c2;
    default:
      return c3;
  }
}

const FieldDecls& CalculatedFields(RegisterKind kind) {
  // Coupon31 stands for both coupon 3 kinds, since CalcList treats them alike.
  static const FieldDecls c1 = CalcList(RegisterKind::Coupon1), c2 = CalcList(RegisterKind::Coupon2),
                          c3 = CalcList(RegisterKind::Coupon31);
  switch (kind) {
    case RegisterKind::Coupon1:
      return c1;
    case RegisterKind::Coupon2:
      return c2;
    default:
      return c3;
  }
}

FieldDecls DeclaredFields(RegisterKind kind) {
  FieldDecls f = StoredFields(kind);
  const FieldDecls& c = CalculatedFields(kind);
  f.insert(f.end(), c.begin(), c.end());
  return f;
}

const FieldDecls& ChildRowFields(RegisterKind kind) {
  static const FieldDecls none, newborn = NewbornRow(), child = ChildRow();
  switch (kind) {
    case RegisterKind::Coupon1:
      return none;
    case RegisterKind::Coupon2:
      return newborn;
    default:
      return child;
  }
}

std::string ChildField(std::string_view stem, int n) {
  // Built for every child column a check reads or writes: one digit, the
  // usual case, without a second string.
  if (n < 0 || n > 9) return std::string(stem) + std::to_string(n);
  std::string out;
  out.reserve(stem.size() + 1);
  out.append(stem);
  // ChildField("DIAG", 3) appends '0' + 3 and gives "DIAG3".
  out.push_back(static_cast<char>('0' + n));
  return out;
}

std::span<const char* const> NewbornStems() { return kNewbornStems; }
std::span<const char* const> ChildStems() { return kChildStems; }
std::span<const char* const> CertificateSeries() { return kSeries; }
std::span<const DocumentType> DocumentTypes() { return kDocumentTypes; }
std::span<const char* const> Sexes() { return kSexes; }

std::string DocumentTypeText(int code) {
  for (const auto& d : kDocumentTypes)
    if (d.code == code) return d.text;
  return {};
}

std::string CalcFio(const CouponRecord& r) {
  // The three parts always get their spaces, so a coupon with only LNAME gives LNAME followed by
  // two spaces; the result is cut to the 120 characters FIO is declared with.
  return CutChars(r.Text("LNAME") + " " + r.Text("FNAME") + " " + r.Text("MNAME"), 120);
}

long long CalcSum(RegisterKind kind, const CouponRecord& r) {
  // CHK multiplies the rate, so a coupon with CHK 0 sums to 0. Coupon 1 with CHK 1 gives 2000 when
  // DCERTIF falls in 2006 and 3000 when it falls in 2008; coupon 3 with CHK 1 and CQNT 2 gives
  // 2000.
  const long long chk = r.Int("CHK");
  switch (kind) {
    case RegisterKind::Coupon1:
      return chk * (BeforeYear(r.Date("DCERTIF"), 2007) ? 2000 : 3000);
    case RegisterKind::Coupon2:
      return chk * (BeforeYear(r.Date("DREG"), 2007) ? 5000 : 6000);
    default:
      return chk * r.Int("CQNT") * 1000;
  }
}

long long CalcQtw1(const CouponRecord& r) {
  const int dreg = r.Date("DREG");
  if (IsEmptyDate(dreg)) return 0;
  // If DCERTIF is 20 days after DREG, 20 / 7 = 2 weeks, so QTW2 30 yields 28. If DCERTIF is 10
  // days before DREG, -10 / 7 = -1, which adds a week. Any result below 1 is clamped to 0.
  long long weeks = (static_cast<long long>(r.Date("DCERTIF")) - dreg) / 7;  // toward zero
  long long v = r.Int("QTW2") - weeks;
  return v > 0 ? v : 0;
}

std::string CalcChilds(const CouponRecord& r) {
  const long long cqnt = r.Int("CQNT");
  // No children gives an empty text, and a CQNT above six still lists only six entries.
  if (cqnt == 0) return {};
  std::string s;
  const long long n = std::min<long long>(cqnt, kMaxChildren);
  for (int i = 1; i <= n; ++i) {
    s += r.Text(ChildField("SEX", i));
    s += ",";
    s += FormatNumber("0.000", r.Float(ChildField("WEIGHT", i)));
    s += ",";
    s += std::to_string(r.Int(ChildField("GROWTH", i)));
    std::string diag = r.Text(ChildField("DIAG", i));
    // DIAG is added only when it is not blank: SEX "М", WEIGHT 3.25, GROWTH 52 and an empty DIAG
    // give "М,3.250,52;". The whole text is cut to the 70 characters Childs is declared with.
    if (!Trim(diag).empty()) s += "," + diag;
    s += ";";
  }
  return CutChars(s, 70);
}

void CalcKeyField(CouponRecord& r) { r.SetText("cCERTIF", CertificateKey(r)); }

void CalcCommonFields(CouponRecord& r) {
  CalcKeyField(r);
  r.SetText("FIO", CalcFio(r));
}

void CalcFields(RegisterKind kind, CouponRecord& r) {
  CalcCommonFields(r);
  if (kind == RegisterKind::Coupon1) r.SetInt("cQTW1", CalcQtw1(r));
  if (kind == RegisterKind::Coupon2) r.SetText("Childs", CalcChilds(r));
  // SUM is declared ftCurrency but is set through SetFloat from the whole-number sum.
  r.SetFloat("SUM", static_cast<double>(CalcSum(kind, r)));
}

}  // namespace tilorm
