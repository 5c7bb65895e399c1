/*
 * Keeps the state a register print shares with its templates. While the report walks the table,
 * mtAcct gathers the invoice rows (a price and a count) and TotalKopecks adds up the coupons' SUM
 * values. GetValue then answers the template variables from that total, the dialog's parameters
 * and the settings. ReportFirst must start every walk: it rebuilds the price rows for the frame,
 * zeroes the total and counts the first coupon, and ReportNext counts each later one. The month
 * names and the period proposals and bounds used by the parameters dialog live here as well.
 */
#include "printing/report_vars.h"

#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/numtext.h"
#include "core/text.h"
#include "printing/utils.h"
#include "storage/dataset.h"

namespace tilorm {

const char* const* MonthNames() {
  static const char* const names[12] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                        "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
  return names;
}

TProposedPeriod ProposedPeriod(int today) {
  const Ymd d = DecodeDate(today);
  const int y = std::max(d.year, 2010);
  // For a day in March 2008: month index 1 (February), year 2010, last year 2011. In January the
  // index stays 0, that is, January.
  return {d.month == 1 ? 0 : d.month - 2, y, y + 1};
}

TDateTime FirstDayOfMonth(int month, int year) {
  // A month or year out of range gives the current time instead of an encoded date.
  if (month < 1 || month > 12 || year < 1 || year > 9999) return clock::Now();
  return EncodeDate(year, month, 1);
}

TDateTime LastDayOfMonth(int month, int year) {
  if (month < 1 || month > 12 || year < 1 || year > 9999) return clock::Now();
  return EncodeDate(year, month, DaysInMonth(year, month));
}

TRegisterPrinting::TRegisterPrinting() {
  mtAcct.Name = "mtAcct";
  mtAcct.Add<TFloatField>("PRICE");
  mtAcct.Add<TIntegerField>("CNT");
  mtAcct.Open();
}

namespace {

double NumberOf(TDataSet& ds, const char* field) {
  TField* f = ds.FindField(field);
  if (!f) return 0;
  return f->Value().TryDouble().value_or(0);
}

}  // namespace

void TRegisterPrinting::ReportFirst(TDataSet& table, int frameId) {
  mtAcct.Reopen();
  // Rows are appended with CNT 0; their order matters, for ReportNext picks either the first row
  // or the last.
  auto row = [this](double price) { mtAcct.AppendRecord({price, 0}); };
  switch (frameId) {
    case 1:
      // Frame 1 gets the rows 2000 and 3000, frame 2 gets 5000 and 6000, and any other frame a
      // single row of 1000.
      row(2000), row(3000);
      break;
    case 2:
      row(5000), row(6000);
      break;
    default:
      row(1000);
      break;
  }
  TotalKopecks = 0;
  ReportNext(table, frameId);
}

void TRegisterPrinting::ReportNext(TDataSet& table, int frameId) {
  if (!table.Active() || table.Eof() || table.IsEmpty()) return;
  const double sum = NumberOf(table, "SUM");
  if (sum == 0) return;
  // A SUM of 5000 or 2000 is counted on the first row and any other on the last; with the default
  // single row both are the same row.
  if (sum == 5000 || sum == 2000)
    mtAcct.First();
  else
    mtAcct.Last();
  // Frames 3 and up add the coupon's CQNT units, while the others add one per coupon.
  const long long add = frameId >= 3 ? static_cast<long long>(NumberOf(table, "CQNT")) : 1;
  mtAcct.Edit();
  TField& cnt = mtAcct.FieldByName("CNT");
  cnt.SetValue(static_cast<long long>(NumberOf(mtAcct, "CNT")) + add);
  mtAcct.Post();
  long long kopecks = 0;
  // The coupon's CNT is already counted above; its sum joins the total only when ToKopecks
  // succeeds.
  if (ToKopecks(sum, kopecks)) TotalKopecks += kopecks;
}

std::optional<TReportValue> TRegisterPrinting::GetValue(const std::string& name, const Context& ctx) const {
  // A name starting with 'c' reads the setting keyed by the rest of the name, passed through
  // CutChars with 40; "cREG" asks for "REG".
  if (!name.empty() && name[0] == 'c') {
    const std::string key = CutChars(std::string_view(name).substr(1), 40);
    return TReportValue::Str(ctx.setting ? ctx.setting(key) : std::string());
  }
  static const TPrintParams none;
  // Without parameters the defaults of TPrintParams apply, so no deduction is taken.
  const TPrintParams& p = ctx.params ? *ctx.params : none;
  // Every figure and the words come from the same kopecks.
  const long long payable = TotalKopecks - p.deductKopecks;
  if (SameText(name, "aDDOC")) {
    auto d = ParseDMY(p.invoiceDate);
    // An invoice date that does not parse prints as an empty value.
    return d ? TReportValue::Date(*d) : TReportValue{};
  }
  if (SameText(name, "aNDOC")) return TReportValue::Str(p.invoiceNumber);
  // The period comes from the list indices: index 2 of the months is month 3, and year index 2 is
  // 2008.
  if (SameText(name, "aFDate"))
    return TReportValue::Str(FormatDMY(DayOf(FirstDayOfMonth(p.Month(), p.Year()))));
  if (SameText(name, "aLDate"))
    return TReportValue::Str(FormatDMY(DayOf(LastDayOfMonth(p.Month(), p.Year()))));
  if (SameText(name, "aMONTH")) return TReportValue::Str(p.monthText);
  if (SameText(name, "aYEAR")) return TReportValue::Str(p.yearText);
  if (SameText(name, "aPSUM")) return TReportValue::Str(KopecksInWords(payable));
  if (SameText(name, "aType")) return TReportValue::Num(ctx.registerCode);
  // aSUM is what remains after the deduction and aSUMF is the whole total; with a total of 150000
  // kopecks and a deduction of 20000, 130000 kopecks are payable.
  if (SameText(name, "aSUM")) return TReportValue::Num(Roubles(payable));
  if (SameText(name, "aSUMF")) return TReportValue::Num(Roubles(TotalKopecks));
  if (SameText(name, "aMD5")) return TReportValue::Str(DigestText);
  if (SameText(name, "TR")) return TReportValue::Num(ctx.couponCount);
  if (SameText(name, "dSUM")) return TReportValue::Num(Roubles(p.deductKopecks));
  if (SameText(name, "dPRIM")) return TReportValue::Str(p.deductReason);
  return std::nullopt;
}

}  // namespace tilorm
