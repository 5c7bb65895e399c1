/*
 * Connects each frame's print command to a TRegisterPrinter kept for that frame.
 * InstallFramePrinting stores a callback in services.print. When a frame prints, the callback
 * finds or creates that frame's printer and fills a TPrintTarget from the frame: its table, ids,
 * file name, XML export and check. It fills a TPrintEnvironment from the dialog, the data module
 * and the template folder, then runs the register print or the appendix print.
 */
#include "shell/shell_print.h"

#include <QFileInfo>
#include <map>
#include <memory>

#include "core/messages.h"
#include "printing/document_digest.h"
#include "printing/print_pdf.h"
#include "printing/print_register.h"
#include "printing/udlgPrn.h"
#include "registers/uCustFrame.h"
#include "report/render.h"
#include "shell/uDM.h"
#include "widgets/qtext.h"

namespace tilorm {

namespace {

// Each frame keeps its report objects (and the digest of its last print)
// for as long as it lives.
TRegisterPrinter& PrinterOf(TCustFrame& frame) {
  // Keyed by frame address. The destroyed connection removes the entry, so a later frame that
  // reuses the address starts with a fresh printer.
  static std::map<TCustFrame*, std::unique_ptr<TRegisterPrinter>> printers;
  auto it = printers.find(&frame);
  if (it == printers.end()) {
    it = printers.emplace(&frame, std::make_unique<TRegisterPrinter>()).first;
    QObject::connect(&frame, &QObject::destroyed, [p = &frame] { printers.erase(p); });
  }
  return *it->second;
}

}  // namespace

std::string PrintJobTitle(const std::string& registerPath, bool appendix2) {
  const std::string name = QFileInfo(QString::fromStdString(registerPath)).fileName().toStdString();
  return (appendix2 ? "Приложение №2 — " : "Реестр — ") + name;
}

void InstallFramePrinting(TDlgParam& dialog, TDM& dm, TFrameServices& services) {
  InstallDocumentDigest();
  services.print = [&dialog, &dm](TCustFrame& frame, bool appendix2) {
    TRegisterPrinter& printer = PrinterOf(frame);
    TPrintTarget target;
    target.table = &frame.dbMain;
    target.frameId = frame.FrameId();
    target.registerCode = frame.RegisterCode();
    target.registerPath = frame.FileName();
    target.writeXml = [&frame](const std::string& file) { frame.ExportXml(file); };
    target.checkXml = [](const std::string& file) {
      CheckWrittenSubmission(file, [](const std::string& message) {
        // The clerk's answer to the check's message goes back to CheckWrittenSubmission as the
        // lambda's result.
        return YesNo(message + "\n\nВсё равно напечатать реестр?");
      });
    };
    TPrintEnvironment env;
    env.templateDir = ExecutableDir() + "/template";
    env.setting = [&dm](std::string_view key) { return dm.GetSetting(key); };
    env.askParams = [&dialog] { return dialog.Execute(); };
    env.params = [&dialog] { return dialog.Params(); };
    // The preview opens over the frame's top-level window, saves PDF files through SavePdfFile and
    // carries the queue title that PrintJobTitle gives.
    env.present = [&frame, appendix2](const TReportJob& job) {
      QWidget* top = frame.window();
      PreviewJob(
          job, top, [](const TPreparedDoc& d, const std::string& path) { SavePdfFile(d, path, "Тилорм"); },
          PrintJobTitle(frame.FileName(), appendix2));
    };
    if (appendix2)
      printer.PrintAppendix2(target, env);
    else
      printer.PrintRegister(target, env);
  };
}

}  // namespace tilorm
