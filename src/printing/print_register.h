// The print sequence of a register frame: the register (or appendix 2) and
// the invoice through the templates beside the executable, the printed document with
// its digest, the table's position kept. The window that shows the result
// (preview, printer, PDF file) and the parameters come from the caller, so
// the program and tilorm-cli print the same pages.
#pragma once
#include <functional>
#include <string>

#include "printing/print_dataset_source.h"
#include "printing/report_vars.h"
#include "registers/export_content.h"
#include "report/report.h"

namespace tilorm {

class TDataSet;

// The register being printed.
struct TPrintTarget {
  TDataSet* table = nullptr;
  int frameId = 0;
  int registerCode = 0;
  std::string registerPath;  // the printed document is kept beside it
  // Writes the register's submission document to the file (throws on failure).
  std::function<void(const std::string& fileName)> writeXml;
  // Reads the written document back before it is kept and printed; throws to
  // refuse it (CheckWrittenSubmission). Left empty where the writer makes no
  // submission document.
  std::function<void(const std::string& fileName)> checkXml;
};

struct TPrintEnvironment {
  std::string templateDir;  // ".../template"
  std::function<std::string(std::string_view key)> setting;
  // The parameters dialog: false when it was cancelled.
  std::function<bool()> askParams;
  // The entries the variables read (the dialog's current ones).
  std::function<TPrintParams()> params;
  // Shows, prints or saves the job's pages, laying them out as it goes
  // (TJobLayout, TReportJob::Prepare).
  std::function<void(const TReportJob&)> present;
};

// The file names under the template directory.
std::string RegisterTemplateName(int frameId);  // "rsrt1.frf" …
inline constexpr const char* kInvoiceTemplate = "acct.frf";
inline constexpr const char* kAppendix2Template = "pr2.frf";
// The printed document is kept as PrintDocumentName(register) names it.
inline constexpr const char* kMissingTemplate = "Отсутствует шаблон для печати '%s'.";

class TRegisterPrinter {
 public:
  TRegisterPrinter();

  // False when the dialog was cancelled.
  bool PrintRegister(const TPrintTarget& target, const TPrintEnvironment& env);
  void PrintAppendix2(const TPrintTarget& target, const TPrintEnvironment& env);

  TRegisterPrinting state;
  TReport frRpt;   // the register or appendix 2
  TReport frAcct;  // the invoice
  TReportJob frJob;

 private:
  void Bind(const TPrintTarget& target, const TPrintEnvironment& env);
  void KeepPrintDocument(const TPrintTarget& target);
  void Run(const TPrintEnvironment& env);

  TPrintParams params_;  // the entries of the print under way
  std::function<std::string(std::string_view)> setting_;

  TDataSetSource dsAcct_;
  std::unique_ptr<TDataSetSource> dsMain_;
};

}  // namespace tilorm
