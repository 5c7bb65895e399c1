// TCustFrame's export: the save dialog, the submission document, the DBF copy.
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include "core/errors.h"
#include "core/messages.h"
#include "core/text.h"
#include "registers/export_content.h"
#include "registers/kinds.h"
#include "registers/uCustFrame.h"
#include "storage/dbfcreate.h"
#include "widgets/qtext.h"

namespace tilorm {

namespace {

// The export dialog's file types: XML first, then DBF.
const QStringList& ExportFilters() {
  static const QStringList f = {QStringLiteral("Файлы xml (*.xml)"), QStringLiteral("Файлы dbf (*.dbf)")};
  return f;
}

}  // namespace

QFileDialog* TCustFrame::ExportDialog() {
  if (dlgExport_) return dlgExport_;
  dlgExport_ = new QFileDialog(this, QStringLiteral("Экспорт реестра"));
  dlgExport_->setObjectName("dlgExport");
  dlgExport_->setAcceptMode(QFileDialog::AcceptSave);
  dlgExport_->setFileMode(QFileDialog::AnyFile);
  // Both questions (replace, create) are asked about the name as it will be
  // written, after the type has set its extension.
  dlgExport_->setOption(QFileDialog::DontConfirmOverwrite);
  // Qt's own dialog: the default extension must follow the selected type
  // while the dialog is open, which not every system dialog reports.
  dlgExport_->setOption(QFileDialog::DontUseNativeDialog);
  dlgExport_->setNameFilters(ExportFilters());
  connect(dlgExport_, &QFileDialog::filterSelected, this, [this](const QString& filter) {
    dlgExport_->setDefaultSuffix(filter == ExportFilters().front() ? QStringLiteral("xml")
                                                                   : QStringLiteral("dbf"));
  });
  return dlgExport_;
}

void TCustFrame::ExportRegister() {
  if (!dbMain.Active()) return;
  if (!MayHandOver(Handover::Export)) return;
  QFileDialog* dlg = ExportDialog();
  dlg->selectNameFilter(ExportFilters().front());
  dlg->setDefaultSuffix(QStringLiteral("xml"));
  dlg->selectFile(QFileInfo(Q(fileName_)).completeBaseName());
  for (;;) {
    if (dlg->exec() != QDialog::Accepted || dlg->selectedFiles().isEmpty()) return;
    const bool xml = dlg->selectedNameFilter() == ExportFilters().front();
    std::string name = dlg->selectedFiles().front().toStdString();
    // The selected type decides the extension, whatever was typed.
    name = name.substr(0, name.size() - FileExtension(name).size()) + (xml ? ".xml" : ".dbf");
    const bool exists = QFileInfo::exists(Q(name));
    const std::string question = exists ? Format("Файл \"%s\" уже существует.\nЗаменить его?", name.c_str())
                                        : Format("Файл \"%s\" не существует.\nСоздать его?", name.c_str());
    if (!YesNo(question)) continue;
    if (xml)
      HandOverXml(name);
    else
      ExportDbf(name);
    return;
  }
}

void TCustFrame::ExportXml(const std::string& fileName) {
  if (!coupons_ || !dbMain.Active()) throw Exception("Реестр не открыт");
  TBusyCursor busy;
  WriteSubmission(dbMain, DocumentKind(coupons_->Rules().kind, RegisterCode()), SettingsStore(), fileName);
}

// The document checked before it takes the chosen name: a fault is shown and
// the document written only if the clerk insists; a register changed since
// its paper was printed is said to need printing again.
void TCustFrame::HandOverXml(const std::string& fileName) {
  if (!coupons_ || !dbMain.Active()) throw Exception("Реестр не открыт");
  TExportTalk talk;
  talk.keep = [](const std::string& message) {
    TIdleCursor idle;
    return YesNo(message + "\n\nВсё равно выгрузить документ?");
  };
  talk.reprint = [](const std::string& message) {
    TIdleCursor idle;
    InfoBox(message);
  };
  TBusyCursor busy;
  ExportSubmission(dbMain, DocumentKind(coupons_->Rules().kind, RegisterCode()), SettingsStore(), fileName_,
                   fileName, talk);
}

void TCustFrame::ExportDbf(const std::string& fileName) {
  if (!dbMain.Active()) throw Exception("Реестр не открыт");
  dbMain.Close();
  std::exception_ptr failure;
  dbf::PackResult result = dbf::PackResult::Packed;
  {
    TBusyCursor busy;
    try {
      result = dbf::PackAndCopy(dbMain.TableName, dbMain.CodePage, fileName);
    } catch (...) {
      failure = std::current_exception();
    }
    // The register is open again whatever the pack or the copy did.
    OpenTable();
    ShowStatus();
    emit StateChanged();
  }
  if (failure) std::rethrow_exception(failure);
  if (result == dbf::PackResult::InUse)
    InfoBox(
        Format("Реестр открыт на другом рабочем месте, поэтому сам он не упакован. В файл \"%s\" записана "
               "его упакованная копия.",
               fileName.c_str()));
}

}  // namespace tilorm
