// What a register print hands to the report engine, without any window: the
// invoice rows counted while the register is walked, the running total, the
// digest of the last print and the answers to the templates' variables.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/dates.h"
#include "core/report_value.h"
#include "storage/smTable.h"

namespace tilorm {

class TDataSet;

// The entries of the print parameters dialog, as the variables read them.
struct TPrintParams {
  int monthIndex = 0;     // position in the month list, 0 = January
  std::string monthText;  // "март"
  int yearIndex = 0;      // position in the year list, 0 = 2006
  std::string yearText;   // "2008"
  bool printInvoice = false;
  std::string invoiceNumber = "1";
  std::string invoiceDate;  // the date entry's text, dd.mm.yyyy
  std::string deductReason;
  long long deductKopecks = 0;

  int Month() const { return monthIndex + 1; }
  int Year() const { return yearIndex + 2006; }
};

// The month names of the period list, January first.
const char* const* MonthNames();

// What the parameters dialog proposes on a day: the previous month (January
// stays January), the year raised to 2010; the year list runs from 2006 to
// the proposed year + 1.
struct TProposedPeriod {
  int monthIndex;
  int year;
  int lastYear;
};
TProposedPeriod ProposedPeriod(int today);

// The first and the last day of a month; a month outside 1 to 12 gives the
// current date and time.
TDateTime FirstDayOfMonth(int month, int year);
TDateTime LastDayOfMonth(int month, int year);

// A deduction larger than the register's sum would print a negative payment.
inline constexpr const char* kDeductTooLarge = "Сумма снятия с оплаты (%s) больше суммы реестра (%s).";
// A print whose caller gives no way to write the submission document has no
// checksum to print.
inline constexpr const char* kNoXmlWriter =
    "Печать невозможна: реестр не выгружается в XML, нет контрольной суммы.";

class TRegisterPrinting {
 public:
  TRegisterPrinting();

  // mtAcct: PRICE (roubles per unit) and CNT (units).
  TmemDs mtAcct;
  long long TotalKopecks = 0;  // the running total
  std::string DigestText;      // of the last print; empty before the first

  // The register report moved to its first coupon: the price rows of the
  // frame ID with CNT 0, the total 0, then the coupon counted.
  void ReportFirst(TDataSet& table, int frameId);
  // The register report moved on: counts the current coupon by its SUM,
  // taken as whole kopecks.
  void ReportNext(TDataSet& table, int frameId);

  struct Context {
    const TPrintParams* params = nullptr;
    int registerCode = 0;
    int couponCount = 0;
    std::function<std::string(std::string_view key)> setting;
  };
  // The value of a template variable; nullopt for names left to the engine.
  std::optional<TReportValue> GetValue(const std::string& name, const Context& ctx) const;
};

}  // namespace tilorm
