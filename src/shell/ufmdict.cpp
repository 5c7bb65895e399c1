#include "shell/ufmdict.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/messages.h"
#include "registers/certificate_copy.h"
#include "registers/uCustFrame.h"
#include "shell/shell_icons.h"
#include "shell/uLstFrame.h"
#include "shell/uMain.h"
#include "widgets/dbgrid.h"
#include "widgets/qtext.h"

namespace tilorm {
namespace {

constexpr int kWidth = 569;
constexpr int kHeight = 386;
constexpr const char* kTitle = "Справочник сертификатов";

}  // namespace

const char* CertificateSourceFilter(int targetCode) {
  switch (targetCode) {
    case 31:
      return "Реестр талонов №1|*.001|Реестр талонов №2|*.002|";
    case 32:
      return "Реестр талонов №1|*.001|Реестр талонов №2|*.002|Реестр талонов №3-1|*.031|";
    default:
      return "Реестр талонов №1|*.001|";
  }
}

TfmDict::TfmDict(const std::string& appDir, QWidget* parent) : QDialog(parent), appDir_(appDir) {
  setObjectName("fmDict");
  setWindowFlags(Qt::Tool);
  setWindowTitle(Q(kTitle));
  setSizeGripEnabled(true);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);

  acOpen = new QAction(QStringLiteral("&Открыть"), this);
  acOpen->setObjectName("acOpen");
  acOpen->setToolTip(QStringLiteral("Открыть"));
  acOpen->setStatusTip(QStringLiteral("Открыть"));
  acOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  acOpen->setShortcutContext(Qt::WindowShortcut);
  acOpen->setIcon(MakeIcon(ShellIcon::Open));
  connect(acOpen, &QAction::triggered, this, [this] { RunGuarded([this] { acOpenExecute(); }); });
  addAction(acOpen);

  tbMain = new QToolBar(this);
  tbMain->setObjectName("tbDict");
  tbMain->setIconSize(QSize(24, 24));
  tbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tbMain->addAction(acOpen);
  lay->addWidget(tbMain);

  pnlSource = new QWidget(this);
  pnlSource->setObjectName("pnlSource");
  panelLayout_ = new QVBoxLayout(pnlSource);
  panelLayout_->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(pnlSource, 1);

  lblStatus = new QLabel(this);
  lblStatus->setObjectName("lblStatus");
  lblStatus->setContentsMargins(4, 2, 4, 2);
  lay->addWidget(lblStatus);

  resize(kWidth, kHeight);
}

TfmDict::~TfmDict() = default;

TmDbfTable* TfmDict::SourceTable() const { return source_ ? &source_->dbMain : nullptr; }

QString TfmDict::StatusText() const { return lblStatus->text(); }

bool TfmDict::PickCertificate(int targetCode, const std::string& key) {
  targetCode_ = targetCode;
  key_ = key;
  PositionOnKey();
  if (source_) source_->grdMain->setFocus(Qt::OtherFocusReason);
  return exec() == QDialog::Accepted;
}

void TfmDict::PositionOnKey() {
  keyMissing_ = false;
  TmDbfTable* t = SourceTable();
  if (!t || !t->Active()) {
    lblStatus->clear();
    return;
  }
  // The clerk must not confirm another woman's coupon unawares: the coupon
  // that merely stayed current is not taken until the clerk moves to one.
  const bool found = PositionOnCertificate(*t, key_);
  // Without a number typed there was nothing to find: the clerk looks.
  keyMissing_ = !found && key_.find_first_of("123456789") != std::string::npos;
  if (found)
    lblStatus->clear();
  else
    lblStatus->setText(Q(Format("Сертификат %s в реестре не найден", key_.c_str())));
}

void TfmDict::ReleaseFrame() {
  if (source_) kept_.push_back(source_);
  source_ = nullptr;
  // A kept frame would hold its register open behind the main window's back.
  for (TCustFrame* f : kept_) {
    f->hide();
    panelLayout_->removeWidget(f);
    delete f;
  }
  kept_.clear();
  setWindowTitle(Q(kTitle));
  lblStatus->clear();
}

void TfmDict::ShowSourceFrame(int frameId) {
  const TFrameClass* cls = FindFrameClass(frameId);
  if (!cls) throw Exception(Format("Не найден TCustFrame с ID=%d", frameId));
  if (source_ && source_->metaObject() == cls->meta) return;
  // Only this window's own frames are taken again: the main window's stay
  // its own.
  TCustFrame* next = nullptr;
  for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
    if ((*it)->metaObject() == cls->meta) {
      next = *it;
      kept_.erase(std::next(it).base());
      break;
    }
  }
  if (!next) {
    next = cls->create(pnlSource, nullptr);  // it only shows: no print, no lookup of its own
    next->hide();
    // Read only: nothing written, not even the code page mark, and no
    // conversion of an old register from here.
    next->dbMain.ReadOnly = true;
    next->dbMain.OnUserConvert = nullptr;
    RedirectGrid(next);
    PrepareFrameAccess(next);
  }
  if (source_) {
    panelLayout_->removeWidget(source_);
    source_->hide();
    kept_.push_back(source_);
  }
  source_ = next;
  panelLayout_->addWidget(next);
  next->AdjustMinSize(0);
  next->show();
  next->grdMain->setFocus(Qt::OtherFocusReason);
}

void TfmDict::RedirectGrid(TCustFrame* frame) {
  frame->grdMain->installEventFilter(this);
  frame->grdMain->viewport()->installEventFilter(this);
}

void TfmDict::Confirm() {
  TmDbfTable* t = SourceTable();
  // An empty or closed source would blank the coupon.
  if (!t || !t->Active() || t->IsEmpty()) return;
  if (keyMissing_) {
    InfoBox(Format("Сертификат %s в реестре не найден.\r\nВыберите талон в таблице стрелками или мышью.",
                   key_.c_str()));
    return;
  }
  accept();
}

bool TfmDict::eventFilter(QObject* watched, QEvent* event) {
  TDBGrid* grid = source_ ? source_->grdMain : nullptr;
  if (!grid) return QDialog::eventFilter(watched, event);
  if (watched == grid->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    keyMissing_ = false;  // the clerk pointed at this coupon
    Confirm();
    return true;
  }
  if (watched == grid->viewport() && event->type() == QEvent::MouseButtonPress) keyMissing_ = false;
  if (watched == grid && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    switch (k->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        Confirm();
        return true;
      case Qt::Key_Escape:
        reject();
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Home:
      case Qt::Key_End:
        keyMissing_ = false;  // the clerk goes to a coupon of her choice
        break;
      // The source register is for reading.
      case Qt::Key_Insert:
      case Qt::Key_Delete:
      case Qt::Key_F2:
        return true;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfmDict::acOpenExecute() {
  const QStringList filters = DialogFilters(CertificateSourceFilter(targetCode_));
  QString dir = Q(appDir_ + "/OUT");
  if (!QFileInfo(dir).isDir()) dir.clear();
  QString file;
  int entry = 0;
  const bool chosen =
      chooseFile_ ? chooseFile_(dir, filters, file, entry) : ChooseWithDialog(dir, filters, file, entry);
  if (!chosen || file.isEmpty()) return;
  if (entry < 1 || entry > filters.size()) entry = 1;
  OpenSource(S(file), entry);
}

bool TfmDict::ChooseWithDialog(const QString& dir, const QStringList& filters, QString& file, int& entry) {
  QFileDialog dlg(this);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setNameFilters(filters);
  if (!dir.isEmpty()) dlg.setDirectory(dir);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  file = dlg.selectedFiles().first();
  entry = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
  return true;
}

void TfmDict::OpenSource(const std::string& path, int filterEntry) {
  // The kind is the chosen entry's, whatever the file's extension says.
  ShowSourceFrame(filterEntry);
  setWindowTitle(Q(kTitle));
  lblStatus->clear();
  source_->OpenRegister(path);
  setWindowTitle(Q(kAppTitle) + QLatin1Char('-') + Q(path));
  PositionOnKey();
  source_->grdMain->setFocus(Qt::OtherFocusReason);
}

void TfmDict::Lookup(TCustFrame& frame) {
  const int id = frame.FrameId();
  if (id != 2 && id != 3) return;
  // A number just typed goes into NCERTIF before the key is taken.
  if (frame.dbMain.IsEditing()) frame.dbMain.UpdateRecord();
  if (!PickCertificate(frame.RegisterCode(), frame.CertificateKey())) return;
  TmDbfTable* source = SourceTable();
  if (!source || !source->Active()) return;
  // The source's kind is its frame's, chosen in the open dialog; the two
  // coupon 3 kinds share a frame and are told apart by the file.
  const int sourceFrame = source_->FrameId();
  const int sourceCode = sourceFrame != 3 ? sourceFrame : source_->RegisterCode() == 32 ? 32 : 31;
  CopyCertificateCoupon(frame.dbMain, *source, sourceCode, frame.RegisterCode());
  frame.CertificateLookupDone(SourceHasChildren(*source));
}

void TfmDict::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (centred_) return;
  centred_ = true;
  if (QScreen* s = screen()) {
    const QRect avail = s->availableGeometry();
    const QRect g = frameGeometry();
    move(avail.center() - QPoint(g.width() / 2, g.height() / 2));
  }
}

std::unique_ptr<TfmDict> InstallCertificateReference(TfmMain& main, TFrameServices& services) {
  auto dict = std::make_unique<TfmDict>(main.AppDir());
  QPointer<TfmDict> d = dict.get();
  main.SetReleaseFrameHook([d] {
    if (d) d->ReleaseFrame();
  });
  services.certificateLookup = [d](TCustFrame& frame) {
    if (d) d->Lookup(frame);
  };
  return dict;
}

}  // namespace tilorm
