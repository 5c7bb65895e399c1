// The main window's import: a submission document as a new register, or
// its coupons added to the register open.
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <exception>

#include "core/errors.h"
#include "core/messages.h"
#include "core/scope.h"
#include "core/text.h"
#include "exchange/UImp.h"
#include "registers/kinds.h"
#include "registers/uCustFrame.h"
#include "shell/uDM.h"
#include "shell/uLstFrame.h"
#include "shell/uMRUList.h"
#include "shell/uMain.h"
#include "storage/fileio.h"
#include "widgets/qtext.h"

namespace tilorm {

void TfmMain::LoadDocument(TImpXml& importer, TCustFrame& frame) {
  // A long document keeps the window painted and shows how far it got; the
  // user's input waits, so nothing else touches the register meanwhile.
  // (The status panel shows the position again when the table moves to its
  // first coupon at the end.)
  importer.OnProgress = [&frame](int coupons) {
    frame.SBPanel0->setText(QStringLiteral("Загружено талонов: %1").arg(coupons));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  try {
    importer.Load(frame.Table(), &dm_);
  } catch (...) {
    frame.RecalcTotals();  // the coupons before the error stay
    throw;
  }
  frame.RecalcTotals();
}

void TfmMain::ImportAsNewRegister(const std::string& xmlPath) {
  TBusyCursor busy;
  ScopeExit caption([this] { UpdateCaption(); });
  TImpXml importer(xmlPath);
  const int kind = importer.Kind();
  const std::string target = ImportTargetName(xmlPath, kind);
  if (current_) current_->CloseRegister();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  KeepSafetyCopy(target, ImportSafetyCopyName(target, kind));
  if (current_) MMRUList->AddFile(current_->FileName());
  ShowFrame(FrameIdFromFileName(target));
  // The new register is built beside the old one and held alone while its
  // document goes in (nobody works in a half-built register, and appends
  // need no locks); it takes the old one's place only at the end, so a kill
  // leaves the old register as it was. Then it is opened shared as always.
  const std::string built = fileio::TempNameFor(target);
  TCustFrame* frame = current_;
  TmDbfTable& table = frame->Table();
  try {
    frame->CreateRegister(built);
    table.Close();
    table.SetExclusive(true);
    table.Open();
  } catch (...) {
    frame->CloseRegister();
    fileio::Files().Remove(built);
    throw;
  }
  std::exception_ptr failure;
  try {
    LoadDocument(importer, *frame);
  } catch (...) {
    failure = std::current_exception();  // the coupons before the error stay
  }
  try {
    frame->CloseRegister();
    table.SetExclusive(false);
    fileio::ReadyToReplace(built, target);
    fileio::PutInPlace(built, target, true);
  } catch (...) {
    fileio::Files().Remove(built);  // the old register stays
    throw;
  }
  frame->OpenRegister(target);
  MMRUList->RemoveFile(target);
  if (failure) std::rethrow_exception(failure);
}

void TfmMain::AddCouponsFromXml(const std::string& xmlPath) {
  TCustFrame* frame = current_;
  if (!frame || !frame->IsTableOpen()) return;
  // A coupon being edited is settled first: the import appends.
  if (!frame->QuerySaveChanges()) return;
  // Only this import's coupons are counted: others may be adding theirs.
  const auto before = frame->Table().AppendedHere();
  const auto added = [&] { return static_cast<int>(frame->Table().AppendedHere() - before); };
  {
    TBusyCursor busy;
    TImpXml importer(xmlPath);
    if (!DocumentFitsFrame(importer.Kind(), frame->FrameId()))
      throw Exception("Файл не содержит данные для текущего реестра.");
    try {
      LoadDocument(importer, *frame);
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception& e) {
      // The coupons before the error stay: the clerk must know how many,
      // so as not to add them twice.
      if (added() == 0) throw;
      throw Exception(Format("%s\r\nДобавлено записей %d", DisplayMessage(e.what()).c_str(), added()));
    }
  }
  InfoBox(Format("Добавлено записей %d", added()));
}

}  // namespace tilorm
