// The coupon record of every register kind: its stored fields in column
// order (the one list that table creation, the frames, export, import,
// printing and the CLI all use), its calculated fields and how they are
// computed, and the value lists of the coupon fields.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "registers/kinds.h"
#include "registers/record.h"
#include "storage/fieldtype.h"

namespace tilorm {

// Stored fields in column order: the 23 common fields, then the kind's own.
// Text fields are ftString with their size; whole numbers ftSmallint (width
// up to 4) or ftInteger with Origin "w.0"; WEIGHTn ftFloat with Origin
// "5.3"; dates ftDate. Coupon 3-1 and 3-2 share one list.
const FieldDecls& StoredFields(RegisterKind kind);
// The kind's calculated fields: cCERTIF (text 10), FIO (text 120), SUM
// (money, "0.00"), and cQTW1 (whole number) for coupon 1 or Childs (text 70)
// for coupon 2.
const FieldDecls& CalculatedFields(RegisterKind kind);
// Stored then calculated: what a frame declares for its table.
FieldDecls DeclaredFields(RegisterKind kind);

// Numbered child fields: ChildField("SEX", 2) is "SEX2".
std::string ChildField(std::string_view stem, int n);
// The stems of one newborn (coupon 2: the four fields of a child stand
// together) and of one child (coupon 3: fields grouped by attribute).
std::span<const char* const> NewbornStems();  // SEX WEIGHT GROWTH DIAG
std::span<const char* const>
ChildStems();  // LNAME FNAME MNAME SPOLICY NPOLICY DATEBOBS DATEEOBS BDATE DATEPOBS

// The fields of one row of a card's child list (coupon 2: a newborn, in
// the grid's order SEX WEIGHT GROWTH DIAG; coupon 3: a child, LNAME FNAME
// MNAME BDATE DATEPOBS DATEBOBS DATEEOBS SPOLICY NPOLICY). Named as the
// stems of the numbered coupon fields they are stored in. Empty for coupon 1.
const FieldDecls& ChildRowFields(RegisterKind kind);

// ---- Value lists ----------------------------------------------------------

// Certificate series: "А", "Б", "В" (Cyrillic).
std::span<const char* const> CertificateSeries();
inline constexpr const char* kDefaultSeries = "В";

struct DocumentType {
  int code;
  const char* text;
};
// Identity document types 1 to 18, as the card's list shows them.
std::span<const DocumentType> DocumentTypes();
// The text of a code, "" for a code outside 1..18.
std::string DocumentTypeText(int code);
inline constexpr int kDefaultDocumentType = 14;

// Newborn sex: "М", "Ж"; a new child row starts with "М".
std::span<const char* const> Sexes();

// ---- Calculated fields ----------------------------------------------------

// LNAME + " " + FNAME + " " + MNAME, cut at 120 characters.
std::string CalcFio(const CouponRecord& r);
// Payable amount in whole roubles (an empty CHK or CQNT counts as 0).
long long CalcSum(RegisterKind kind, const CouponRecord& r);
// Coupon 1: QTW2 minus the whole weeks from DREG to DCERTIF; 0 when that is
// not positive or DREG is empty.
long long CalcQtw1(const CouponRecord& r);
// Coupon 2: "М,3.450,52;Ж,2.900,49;" for the first min(CQNT, 6) newborns,
// with ",DIAGn" before the ";" of a newborn with a death code; cut at 70.
std::string CalcChilds(const CouponRecord& r);

// The per-record calculation: the common step sets cCERTIF and FIO; the
// kind's step runs it and then sets its own fields and SUM.
// The certificate key (cCERTIF) alone, as CalcCommonFields works it out.
void CalcKeyField(CouponRecord& r);
void CalcCommonFields(CouponRecord& r);
void CalcFields(RegisterKind kind, CouponRecord& r);

}  // namespace tilorm
