// print REGISTER --pdf OUT.pdf --month M --year Y [--invoice --number N
//       --date DD.MM.YYYY --deduct SUM --reason TEXT] [--force]
// print REGISTER --appendix2 --pdf OUT.pdf
// The register (and the invoice) through the templates beside the
// executable, as the program prints it, into one PDF; REGISTER.prn.xml is kept
// beside the register and its digest printed on stdout. A document that
// fails its check is neither kept nor printed unless --force (as export).
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <ostream>

#include "cli/cli.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/text.h"
#include "printing/print_pdf.h"
#include "printing/print_register.h"
#include "registers/coupon_table.h"
#include "registers/export_content.h"
#include "registers/kinds.h"
#include "report/render.h"
#include "shell/uDM.h"
#include "storage/mtdbf.h"

namespace tilorm::cli {
namespace {

// Holds everything Parse gathers: the register path, the PDF path, the two mode flags, month and
// year as typed (0 when not given), and the print parameters handed to the printer. Month and year
// reach those parameters as indexes only at the end of Parse.
struct Options {
  std::string path, pdf;
  bool appendix2 = false;
  bool force = false;
  int month = 0, year = 0;
  TPrintParams params;
};

// Walks the arguments once and takes each flag's value through value(), then checks the
// combinations and the period. The invoice date starts as today and the reason as a preset text,
// and each flag may replace them. For example, "--month 3 --year 2024" gives monthIndex 2,
// monthText from MonthNames()[2], yearIndex 18 and yearText "2024".
Options Parse(const std::vector<std::string>& args) {
  Options o;
  o.params.invoiceDate = FormatDMY(clock::Date());
  o.params.deductReason = "Снято с оплаты ";
  // haveDate means --date was typed, so only a typed date is checked; a date defaulted to today is
  // not. invoiceOnly marks any invoice requisite, and one given without --invoice is refused
  // below.
  bool haveDate = false, invoiceOnly = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // value() moves i onto the value it returns, so the loop's own ++i goes on to the next
    // argument; a flag in last place has no value and throws.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw Exception("Не указано значение для " + a);
      return args[++i];
    };
    if (a == "--pdf")
      o.pdf = value();
    else if (a == "--appendix2")
      o.appendix2 = true;
    else if (a == "--force")
      o.force = true;
    else if (a == "--invoice")
      o.params.printInvoice = true;
    else if (a == "--month" || a == "--year") {
      const std::string& v = value();
      long long n = 0;
      // Any integer is accepted here; the month and year limits are checked after the loop.
      if (!ParseInt64(v, n)) throw InvalidInteger(v);
      (a == "--month" ? o.month : o.year) = static_cast<int>(n);
    } else if (a == "--number") {
      o.params.invoiceNumber = value();
      invoiceOnly = true;
    } else if (a == "--date") {
      o.params.invoiceDate = value();
      haveDate = invoiceOnly = true;
    } else if (a == "--deduct") {
      const std::string& v = value();
      double d = 0;
      long long kopecks = 0;
      // The amount is kept in whole kopecks and must lie between 0 and 100000000 kopecks (1000000
      // in roubles); for example, "12.5" gives 1250.
      if (!ParseDouble(v, d) || !ToKopecks(d, kopecks) || kopecks < 0 || kopecks > 100000000)
        throw Exception("Сумма снятия с оплаты должна быть числом от 0 до 1000000: '" + v + "'");
      o.params.deductKopecks = kopecks;
      invoiceOnly = true;
    } else if (a == "--reason") {
      o.params.deductReason = value();
      invoiceOnly = true;
    } else if (!a.empty() && a[0] == '-') {
      throw Exception("Неизвестный параметр: " + a);
    } else if (o.path.empty()) {
      o.path = a;
    } else {
      throw Exception("Лишний параметр: " + a);
    }
  }
  if (o.path.empty()) throw Exception("Не указан реестр");
  if (o.pdf.empty()) throw Exception("Не указан файл PDF (--pdf)");
  if (invoiceOnly && !o.params.printInvoice) throw Exception("Реквизиты счета указаны без --invoice");
  if (o.appendix2 && o.params.printInvoice) throw Exception("Приложение №2 печатается без счета (--invoice)");
  if (o.appendix2 && o.force) throw Exception("Приложение №2 печатается без документа для фонда (--force)");
  if (haveDate && !ParseDMY(o.params.invoiceDate))
    throw Exception(Format("Не верная дата '%s'", o.params.invoiceDate.c_str()));
  // The same choices the dialog offers; appendix 2 takes its proposals
  // unless told otherwise.
  const TProposedPeriod proposal = ProposedPeriod(clock::Date());
  // Only appendix 2 fills a missing month or year from the period proposed for today. For the
  // register print, a missing month stays 0 and fails the 1..12 check below.
  if (o.appendix2) {
    if (!o.month) o.month = proposal.monthIndex + 1;
    if (!o.year) o.year = proposal.year;
  }
  if (o.month < 1 || o.month > 12) throw Exception("Месяц (--month) должен быть от 1 до 12");
  // The upper limit, lastYear, comes from the period proposed for today, so it moves with the
  // clock (and with --today).
  if (o.year < 2006 || o.year > proposal.lastYear)
    throw Exception(Format("Год (--year) должен быть от 2006 до %d", proposal.lastYear));
  o.params.monthIndex = o.month - 1;
  o.params.monthText = MonthNames()[o.month - 1];
  // The year index counts from 2006, the lowest year accepted above.
  o.params.yearIndex = o.year - 2006;
  o.params.yearText = std::to_string(o.year);
  return o;
}

// Finds the register's kind from its file and starts an offscreen Qt application for fonts and
// painting. It then loads the settings, opens the register read-only and hands the printer two
// things: a target (the table, plus how to write and check the submission XML) and an environment
// (templates, settings, parameters, PDF output).
int RunPrint(Context& ctx) {
  Options o = Parse(ctx.args);
  const KindInfo* info = FindKindOfFile(o.path);
  if (!info) throw Exception("Неизвестный тип реестра: " + o.path);
  // Appendix 2 exists only for the kind whose frameId is 1; every other kind is refused before Qt
  // is started.
  if (o.appendix2 && info->frameId != 1)
    throw Exception("Приложение №2 печатается только для реестров талонов №1");

  // Fonts and painting need the application object, not a screen.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // These are static because QGuiApplication takes argc by reference and needs argc and argv to
  // stay valid for its whole life.
  static int argc = 1;
  static char name[] = "tilorm-cli";
  static char* argv[] = {name, nullptr};
  // Qt's own notes (about the runtime directory and the like) are not the
  // clerk's business; failures come as exceptions.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
    // Only critical and fatal Qt messages reach stderr; debug, info and warning messages are
    // dropped.
    if (type == QtCriticalMsg || type == QtFatalMsg)
      std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
  });
  // This must be built before anything paints or measures text, and it must outlive the printing
  // below.
  QGuiApplication app(argc, argv);

  // The requisites in this settings file fill both the submission document and the template
  // settings.
  TDM dm(ctx.settingsPath);
  dm.LoadSettings();

  TReadOnlyRegister reg(o.path);
  TmDbfTable& table = reg.table;

  TPrintTarget target;
  target.table = &table;
  target.frameId = info->frameId;
  target.registerCode = info->code;
  target.registerPath = o.path;
  const int code = info->code;
  const RegisterKind kind = info->kind;
  // The submission document itself, with the requisites of --settings.
  target.writeXml = [&table, &dm, code, kind](const std::string& file) {
    WriteSubmission(table, DocumentKind(kind, code), &dm, file);
  };
  // With --force, each fault found by the check is shown on stderr and the callback answers true.
  // Without it, keep stays empty and the check alone decides.
  target.checkXml = [force = o.force](const std::string& file) {
    TKeepFaulty keep;
    if (force)
      keep = [](const std::string& message) {
        std::cerr << DisplayMessage(message) << "\n";
        return true;
      };
    CheckWrittenSubmission(file, keep);
  };
  TPrintEnvironment env;
  env.templateDir = ExecutableDir() + "/template";
  env.setting = [&dm](std::string_view key) { return dm.GetSetting(key); };
  // Returns a copy of the parsed parameters each time the printer asks.
  env.params = [&o] { return o.params; };
  // The finished report job goes to the --pdf file.
  env.present = [&o](const TReportJob& job) { SaveJobPdf(job, o.pdf, "Тилорм"); };

  TRegisterPrinter printer;
  // The digest line on stdout comes only from the register print; appendix 2 prints nothing there.
  if (o.appendix2) {
    printer.PrintAppendix2(target, env);
  } else {
    printer.PrintRegister(target, env);
    *ctx.out << printer.state.DigestText << "\n";
  }
  table.Close();
  return 0;
}

// Accepts 1 to 21 arguments: the register plus flags and their values.
const bool reg =
    RegisterCommand({"print",
                     "print РЕЕСТР --pdf ФАЙЛ.pdf --month М --year Г [--invoice --number N "
                     "--date ДД.ММ.ГГГГ --deduct СУММА --reason ТЕКСТ] [--force] | print РЕЕСТР --appendix2 "
                     "--pdf ФАЙЛ.pdf",
                     "Напечатать реестр (и счет) или приложение №2 в PDF по шаблонам; документ для фонда "
                     "с ошибкой печатается только с --force",
                     1, 21, RunPrint});

}  // namespace
}  // namespace tilorm::cli
