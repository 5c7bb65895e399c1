/*
 * Lays out the printed list of a register check from a template compiled into the program.
 * FindingSource serves the listing's findings as the data source "chk", whose fields the detail
 * band names, one band per finding. The title and summary values (register name, today's date, the
 * counts and the sum) come from an OnGetValue callback instead. PrepareCheckListReport binds the
 * source and the callback to one report and prepares its pages through a job holding only that
 * report.
 */
#include "printing/print_checklist.h"

#include "core/clock.h"
#include "core/dates.h"
#include "core/numtext.h"
#include "report/template.h"

namespace tilorm {

namespace {

// Kept in the program rather than beside it: the list has no parts an
// institution would change, and a check must print without its templates.
constexpr const char* kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report>
  <page size="A4" orientation="landscape" margins="15 10 10 10"/>
  <style name="text" size="9"/>
  <style name="head" size="8" bold="1" align="center" valign="middle" frame="all" wrap="1" padding="0.5"/>
  <style name="cell" size="8" frame="all" wrap="1" padding="0.7"/>
  <style name="mid" base="cell" align="center"/>
  <band type="title" height="14" stretch="1">
    <text x="0" y="0" w="272" h="7" style="text" size="12" bold="1" align="center" wrap="1">Проверка реестра [cREG]</text>
    <text x="0" y="7" w="272" h="5" style="text" align="center">на [cDATE]</text>
  </band>
  <band type="columnHeader" height="9">
    <text x="0" y="0" w="14" h="9" style="head">№ п/п</text>
    <text x="14" y="0" w="26" h="9" style="head">Сертификат</text>
    <text x="40" y="0" w="50" h="9" style="head">Фамилия и инициалы</text>
    <text x="90" y="0" w="34" h="9" style="head">Результат</text>
    <text x="124" y="0" w="148" h="9" style="head">Сообщение</text>
  </band>
  <band type="detail" height="5" source="chk" stretch="1">
    <text x="0" y="0" w="14" h="5" style="mid">[chk.ROW]</text>
    <text x="14" y="0" w="26" h="5" style="mid">[chk.CERT]</text>
    <text x="40" y="0" w="50" h="5" style="cell">[chk.NAME]</text>
    <text x="90" y="0" w="34" h="5" style="cell">[chk.VERDICT]</text>
    <text x="124" y="0" w="148" h="5" style="cell">[chk.MSG]</text>
  </band>
  <band type="summary" height="22">
    <text x="0" y="3" w="272" h="5" style="text">Проверено талонов: [nCHECKED]</text>
    <text x="0" y="8" w="272" h="5" style="text">С ошибками: [nERR]; не подлежат оплате: [nUNPAY]; уже есть в других реестрах: [nTWICE]</text>
    <text x="0" y="13" w="272" h="5" style="text" bold="1">К оплате: [aSUM] руб.</text>
  </band>
  <band type="pageFooter" height="6">
    <text x="0" y="1" w="272" h="4" size="7" align="center">Страница [PAGE#] из [TOTALPAGES#]</text>
  </band>
</report>
)";

class FindingSource : public TReportDataSource {
 public:
  explicit FindingSource(const CheckListing& l) : TReportDataSource("chk"), l_(l) {}
  void First() override { at_ = 0; }
  void Next() override { ++at_; }
  // The source is at its end once at_ passes the last finding, so an empty listing prints no
  // detail rows after First.
  bool Eof() const override { return at_ >= l_.findings.size(); }
  int FieldIndex(std::string_view name) const override {
    // The position of a name here is the index FieldAt switches on: ROW is 0 and MSG is 4; a name
    // not in the list gives -1.
    static const char* const names[] = {"ROW", "CERT", "NAME", "VERDICT", "MSG"};
    for (int i = 0; i < 5; ++i)
      if (name == names[i]) return i;
    return -1;
  }
  TReportValue FieldAt(int index) const override {
    // Past the end a field reads as Null rather than indexing beyond the findings.
    if (Eof()) return TReportValue::Null();
    const CheckFinding& f = l_.findings[at_];
    switch (index) {
      case 0:
        return TReportValue::Num(f.row);
      case 1:
        return TReportValue::Str(f.key);
      case 2:
        return TReportValue::Str(f.name);
      case 3:
        return TReportValue::Str(VerdictText(f.verdict));
      case 4:
        return TReportValue::Str(OneLine(f.message));
      default:
        return TReportValue::Null();
    }
  }

 private:
  // Only a reference is held, so the listing must outlive the source; in PrepareCheckListReport
  // both live until Prepare has returned.
  const CheckListing& l_;
  std::size_t at_ = 0;
};

}  // namespace

const char* VerdictText(CheckFinding::Verdict v) {
  switch (v) {
    case CheckFinding::Error:
      return "ошибка";
    case CheckFinding::Unpayable:
      return "не подлежит оплате";
    case CheckFinding::PaidElsewhere:
      return "уже в другом реестре";
  }
  // Reached only for a value outside the three verdicts, which then prints an empty cell.
  return "";
}

TPreparedDoc PrepareCheckListReport(const CheckListing& listing, const std::string& registerName) {
  // The function-local static parses the template on the first call only; later calls share the
  // parsed template.
  static const std::shared_ptr<const TReportTemplate> tpl = ParseReportTemplate(kTemplate, "check");
  FindingSource source(listing);
  TReport report;
  report.SetTemplate(tpl);
  report.AddSource(&source);
  // The callback captures the listing and the register name by reference, which holds because the
  // job is prepared before this function returns.
  report.OnGetValue = [&](const std::string& name) -> std::optional<TReportValue> {
    if (name == "cREG") return TReportValue::Str(registerName);
    // The date is the clock's day at the moment the pages are prepared.
    if (name == "cDATE") return TReportValue::Str(FormatDMY(DayOf(clock::Now())));
    if (name == "nCHECKED") return TReportValue::Num(listing.checked);
    if (name == "nERR") return TReportValue::Num(listing.errors);
    if (name == "nUNPAY") return TReportValue::Num(listing.unpayable);
    if (name == "nTWICE") return TReportValue::Num(listing.paidElsewhere);
    // The sum goes to the report as already formatted text, not as a number.
    if (name == "aSUM") return TReportValue::Str(FormatNumber("# ##0.00", static_cast<double>(listing.sum)));
    // Any other name, such as the page counters of the footer, is left to the engine.
    return std::nullopt;
  };
  TReportJob job;
  job.Add(report);
  return job.Prepare();
}

}  // namespace tilorm
