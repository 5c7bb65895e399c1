#include "shell/uMain.h"

#include "core/errors.h"
#include "core/messages.h"
#include "core/text.h"
#include "exchange/UImp.h"
#include "registers/kinds.h"
#include "registers/uCustFrame.h"
#include "shell/About.h"
#include "core/messages.h"
#include "shell/shell_icons.h"
#include "shell/uCfg.h"
#include "shell/uDM.h"
#include "shell/uLstFrame.h"
#include "shell/uMRUList.h"
#include "storage/fileio.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStringDecoder>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace tilorm {
namespace {

constexpr int kClientWidth = 528;
constexpr int kClientHeight = 361;

bool FileExists(const std::string& path) {
  std::error_code ec;
  auto st = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

// The first control of a frame that takes the focus by Tab.
QWidget* FirstFocusable(QWidget* frame) {
  for (QWidget* w = frame->nextInFocusChain(); w && w != frame; w = w->nextInFocusChain())
    if (frame->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
        w->isVisibleTo(frame))
      return w;
  return nullptr;
}

// The change history in a read-only window of its own.
void ShowTextFile(const QString& path, QWidget* parent) {
  QFile f(path);
  if (!FileExists(path.toStdString()) || !f.open(QIODevice::ReadOnly))
    throw Exception(Format("Не удалось открыть файл \"%s\": %s", path.toStdString().c_str(),
                           FileExists(path.toStdString()) ? f.errorString().toStdString().c_str() : "файл не найден"));
  QByteArray bytes = f.readAll();
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(bytes);
  if (utf8.hasError()) text = QString::fromStdString(Cp1251ToUtf8(bytes.toStdString()));
  auto* view = new QPlainTextEdit(parent);
  view->setWindowFlag(Qt::Window);
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->setObjectName("fmHistory");
  view->setWindowTitle(QStringLiteral("История изменений"));
  view->setReadOnly(true);
  view->setPlainText(text);
  view->showMaximized();
}

}  // namespace

QStringList DialogFilters(const char* pairs) {
  QStringList parts = QString::fromUtf8(pairs).split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    out << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
  return out;
}

TfmMain::TfmMain(TDM& dm, QWidget* parent)
    : QMainWindow(parent), dm_(dm), appDir_(ExecutableDir()) {
  setObjectName("fmMain");
  setWindowIcon(MakeIcon(ShellIcon::App));

  acNew = MakeAction("acNew", QStringLiteral("Создать"), QStringLiteral("Создать"),
                     QKeySequence(Qt::CTRL | Qt::Key_N), int(ShellIcon::New));
  acOpen = MakeAction("acOpen", QStringLiteral("&Открыть"), QStringLiteral("Открыть"),
                      QKeySequence(Qt::CTRL | Qt::Key_O), int(ShellIcon::Open));
  acClose = MakeAction("acClose", QStringLiteral("&Закрыть"), QStringLiteral("Закрыть"),
                       QKeySequence(Qt::CTRL | Qt::Key_Z), int(ShellIcon::Close));
  acInsFromXml = MakeAction("acInsFromXml", QStringLiteral("Добавить из xml-файла "),
                            QStringLiteral("Добавить из xml-файла"), {}, int(ShellIcon::Xml));
  acMru = MakeAction("acMru", QString(), QString(), {}, -1);
  acImp = MakeAction("acImp", QStringLiteral("Импорт из xml файла"), QStringLiteral("Импорт из xml файла"),
                     {}, int(ShellIcon::Xml));
  acRefresh = MakeAction("acRefresh", QStringLiteral("Перечитать данные"),
                         QStringLiteral("Перечитать данные"), {}, int(ShellIcon::Refresh));
  acIns = MakeAction("acIns", QStringLiteral("Новая запись"), QStringLiteral("Новая запись"),
                     QKeySequence(Qt::CTRL | Qt::Key_Insert), int(ShellIcon::Insert));
  acPost = MakeAction("acPost", QStringLiteral("Записать"), QStringLiteral("Записать"),
                      QKeySequence(Qt::CTRL | Qt::Key_S), int(ShellIcon::Post));
  acDel = MakeAction("acDel", QStringLiteral("Удалить запись"), QStringLiteral("Удалить запись"),
                     QKeySequence(Qt::CTRL | Qt::Key_D), int(ShellIcon::Delete));
  // No key: Ctrl+Z belongs to Close.
  acCancel = MakeAction("acCancel", QStringLiteral("Отменить изменения"),
                        QStringLiteral("Отменить изменения"), {}, int(ShellIcon::Cancel));
  acCard = MakeAction("acCard", QStringLiteral("Карточка/Таблица"),
                      QStringLiteral("Карточка/Таблица (Ctrl+Enter)"),
                      QKeySequence(Qt::CTRL | Qt::Key_Return), int(ShellIcon::Card));
  acCard->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  acCard->setCheckable(true);
  acPrint = MakeAction("acPrint", QStringLiteral("Печать реестра"), QStringLiteral("Печать"),
                       QKeySequence(Qt::CTRL | Qt::Key_P), int(ShellIcon::Print));
  acPrint2 = MakeAction("acPrint2", QStringLiteral("Печать приложения №2"),
                        QStringLiteral("Печать приложения №2"), {}, int(ShellIcon::Print));
  acExport = MakeAction("acExport", QStringLiteral("Экспорт"), QStringLiteral("Экспорт (запись на дискету)"),
                        QKeySequence(Qt::CTRL | Qt::Key_X), int(ShellIcon::Export));
  acCfg = MakeAction("acCfg", QStringLiteral("Реквизиты ЛПУ"), QStringLiteral("Реквизиты ЛПУ"),
                     QKeySequence(Qt::CTRL | Qt::Key_W), int(ShellIcon::Requisites));
  acPack = MakeAction("acPack", QStringLiteral("Упаковка таблицы"),
                      QStringLiteral("Упаковка таблицы"), {}, int(ShellIcon::Pack));
  acAbout = MakeAction("acAbout", QStringLiteral("О &программе"), QStringLiteral("О программе"), {},
                       int(ShellIcon::About));
  acHelp = MakeAction("acHelp", QStringLiteral("Вызов справки"), QStringLiteral("Вызов справки"),
                      QKeySequence(Qt::Key_F1), int(ShellIcon::Help));
  acHist = MakeAction("acHist", QStringLiteral("История изменений"),
                      QStringLiteral("История изменений"), {}, int(ShellIcon::History));
  // No icon: on the menu bar an icon would take the caption's place.
  acExit = MakeAction("acExit", QStringLiteral("&Выход"), QStringLiteral("Выход"), {}, -1);

  // The frame commands share one handler, which passes the command on.
  const std::pair<QAction*, FrameCommand> frameCommands[] = {
      {acIns, FrameCommand::Insert},    {acDel, FrameCommand::Delete},     {acCard, FrameCommand::ToggleView},
      {acPrint, FrameCommand::Print},   {acPost, FrameCommand::Post},      {acCancel, FrameCommand::Cancel},
      {acExport, FrameCommand::Export}, {acRefresh, FrameCommand::Refresh}};
  for (const auto& [a, command] : frameCommands)
    connect(a, &QAction::triggered, this,
            [this, a, command] { Run(a, [this, command] { ExecuteFrameCommand(command); }); });
  connect(acNew, &QAction::triggered, this, [this] { Run(acNew, [this] { acNewExecute(); }); });
  connect(acOpen, &QAction::triggered, this, [this] { Run(acOpen, [this] { acOpenExecute(); }); });
  connect(acClose, &QAction::triggered, this,
          [this] { Run(acClose, [this] { CloseRegisterFile(); }); });
  connect(acInsFromXml, &QAction::triggered, this, [this] {
    Run(acInsFromXml, [this] {
      if (addFromXml_)
        addFromXml_();
      else
        acInsFromXmlExecute();
    });
  });
  connect(acPrint2, &QAction::triggered, this,
          [this] { Run(acPrint2, [this] { current_->PrintAppendix2(); }); });
  connect(acCfg, &QAction::triggered, this,
          [this] { Run(acCfg, [this] { TDlgCfg::Execute(dm_, this); }); });
  connect(acPack, &QAction::triggered, this, [this] { Run(acPack, [this] { acPackExecute(); }); });
  connect(acAbout, &QAction::triggered, this,
          [this] { Run(acAbout, [this] { TfmAbout::Execute(this); }); });
  connect(acHelp, &QAction::triggered, this, [this] { Run(acHelp, [this] { acHelpExecute(); }); });
  connect(acHist, &QAction::triggered, this, [this] { Run(acHist, [this] { acHistExecute(); }); });
  connect(acExit, &QAction::triggered, this, [this] { Run(acExit, [this] { close(); }); });

  BuildToolbar();
  BuildMenus();

  pnlClient = new QWidget(this);
  pnlClient->setObjectName("pnlClient");
  clientLayout_ = new QVBoxLayout(pnlClient);
  clientLayout_->setContentsMargins(0, 0, 0, 0);
  setCentralWidget(pnlClient);

  MMRUList = new TMenuMRUList(this);
  MMRUList->SetMaxItem(5);
  MMRUList->SetRecentMenu(mnuFile);
  MMRUList->SetAction(acMru);
  connect(MMRUList, &TMenuMRUList::ItemChosen, this,
          [this](QAction* item) { Run(acMru, [this, item] { acMruExecute(item); }); });
  RunGuarded([this] { MMRUList->LoadFromIni(dm_.SettingsPath()); });

  // Command keys reach their commands wherever the focus is.
  qApp->installEventFilter(this);

  // The enable rules run whenever the event loop is about to wait.
  if (auto* d = QAbstractEventDispatcher::instance())
    connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &TfmMain::UpdateActions);

  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  UpdateCaption();
  UpdateActions();
}

TfmMain::~TfmMain() = default;

QAction* TfmMain::EnabledCommandForKey(const QKeyEvent& key) {
  const QKeySequence pressed(key.keyCombination().key() |
                             (key.modifiers() & ~Qt::KeypadModifier));
  for (QAction* a : Actions())
    for (const QKeySequence& k : a->shortcuts())
      if (k == pressed) {
        UpdateActions();
        return a->isEnabled() ? a : nullptr;
      }
  return nullptr;
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
  // An editor claims keys of its own (Ctrl+Insert copies in a line edit)
  // before any shortcut sees them. While the command of such a key is
  // enabled, the key is the command's; otherwise the editor keeps it.
  if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (EnabledCommandForKey(*key)) {
      key->ignore();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

QAction* TfmMain::MakeAction(const char* name, const QString& caption, const QString& hint,
                             const QKeySequence& key, int icon) {
  auto* a = new QAction(caption, this);
  a->setObjectName(QString::fromLatin1(name));
  if (!hint.isEmpty()) {
    a->setToolTip(hint);
    a->setStatusTip(hint);
  }
  if (!key.isEmpty()) a->setShortcut(key);
  if (icon >= 0) a->setIcon(MakeIcon(static_cast<ShellIcon>(icon)));
  return a;
}

QList<QAction*> TfmMain::Actions() const {
  return {acNew,  acOpen,    acClose,  acInsFromXml, acMru,  acImp,   acRefresh,
          acIns,  acPost,    acDel,    acCancel,     acCard, acPrint, acPrint2,
          acExport, acCfg,   acPack,   acAbout,      acHelp, acHist,  acExit};
}

void TfmMain::BuildToolbar() {
  tbMain = addToolBar(QStringLiteral("Панель инструментов"));
  tbMain->setObjectName("tbMain");
  tbMain->setMovable(false);
  tbMain->setFloatable(false);
  tbMain->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tbMain->setIconSize(QSize(24, 24));
  tbMain->setContextMenuPolicy(Qt::PreventContextMenu);
  tbMain->addAction(acNew);
  tbMain->addAction(acOpen);
  tbMain->addAction(acClose);
  tbMain->addSeparator();
  tbMain->addAction(acRefresh);
  tbMain->addSeparator();
  tbMain->addAction(acIns);
  tbMain->addAction(acPost);
  tbMain->addAction(acDel);
  tbMain->addAction(acCancel);
  tbMain->addSeparator();
  tbMain->addAction(acCard);
  tbnCard = qobject_cast<QToolButton*>(tbMain->widgetForAction(acCard));
  if (tbnCard) tbnCard->setObjectName("tbnCard");
  tbMain->addSeparator();
  auto* printMenu = new QMenu(this);
  printMenu->setObjectName("pmPrint");
  printMenu->addAction(acPrint);
  printMenu->addAction(acPrint2);
  tbnPrint = new QToolButton(tbMain);
  tbnPrint->setObjectName("tbnPrint");
  tbnPrint->setDefaultAction(acPrint);
  tbnPrint->setMenu(printMenu);
  tbnPrint->setPopupMode(QToolButton::MenuButtonPopup);
  tbnPrint->setAutoRaise(true);
  tbMain->addWidget(tbnPrint);
  tbMain->addAction(acExport);
  tbMain->addSeparator();
  tbMain->addAction(acCfg);
}

void TfmMain::BuildMenus() {
  mnuFile = menuBar()->addMenu(QStringLiteral("&Файл"));
  mnuFile->setObjectName("mnuFile");
  mnuFile->addAction(acNew);
  mnuFile->addAction(acOpen);
  mnuFile->addAction(acClose);
  mnuFile->addSeparator();
  mnuFile->addAction(acInsFromXml);
  mnuService = menuBar()->addMenu(QStringLiteral("Сервис"));
  mnuService->setObjectName("mnuService");
  mnuService->addAction(acCfg);
  mnuService->addAction(acPack);
  mnuHelp = menuBar()->addMenu(QStringLiteral("&Помощь"));
  mnuHelp->setObjectName("mnuHelp");
  mnuHelp->addAction(acAbout);
  mnuHelp->addSeparator();
  mnuHelp->addAction(acHelp);
  mnuHelp->addAction(acHist);
  menuBar()->addAction(acExit);
}

void TfmMain::SetImportHandlers(std::function<void(const std::string&)> importAsNew,
                                std::function<void()> addFromXml) {
  importAsNew_ = std::move(importAsNew);
  addFromXml_ = std::move(addFromXml);
}

void TfmMain::Run(QAction* action, const std::function<void()>& op) {
  UpdateActions();
  if (!action->isEnabled()) {
    UpdateActions();
    return;
  }
  RunGuarded(op);
  UpdateActions();
}

void TfmMain::UpdateActions() {
  TCustFrame* f = current_;
  const bool has = f != nullptr;
  // A frame left without its register (an open or create that failed)
  // offers nothing that needs one.
  const bool open = has && f->IsTableOpen();
  const bool table = open && f->PageIndex() == 0;
  const bool card = open && f->PageIndex() == 1;
  const bool empty = !has || f->IsEmpty();
  const bool editing = has && f->IsEditing();

  const bool noFrameOrTable = !open || table;
  acNew->setEnabled(noFrameOrTable);
  acOpen->setEnabled(noFrameOrTable);
  acMru->setEnabled(noFrameOrTable);
  acImp->setEnabled(noFrameOrTable);
  acClose->setEnabled(table);
  acInsFromXml->setEnabled(table);
  acRefresh->setEnabled(table);
  acIns->setEnabled(open && !editing);
  acPost->setEnabled(editing);
  acCancel->setEnabled(editing);
  acDel->setEnabled(table && !empty);
  acCard->setEnabled(open && (!empty || card));
  acCard->setChecked(card);
  acPrint->setEnabled(table && !empty);
  acExport->setEnabled(table && !empty);
  acPrint2->setEnabled(table && f->FrameId() == 1);
  acPack->setEnabled(table);
  for (QAction* a : {acCfg, acAbout, acHelp, acHist, acExit}) a->setEnabled(true);
}

void TfmMain::ExecuteFrameCommand(FrameCommand command) {
  TCustFrame* f = current_;
  if (!f) return;
  switch (command) {
    case FrameCommand::Insert:
      f->InsertCoupon();
      break;
    case FrameCommand::Delete:
      f->DeleteCoupon();
      break;
    case FrameCommand::ToggleView:
      f->ToggleView();
      break;
    case FrameCommand::Print:
      f->PrintRegister();
      break;
    case FrameCommand::Post:
      f->PostIfEditing();
      break;
    case FrameCommand::Cancel:
      f->CancelIfEditing();
      break;
    case FrameCommand::Export:
      f->ExportRegister();
      break;
    case FrameCommand::Refresh:
      f->RefreshData();
      break;
  }
}

void TfmMain::UpdateCaption() {
  QString title = QString::fromUtf8(kAppTitle);
  if (current_ && current_->IsTableOpen()) title += QLatin1Char('-') + QString::fromStdString(current_->FileName());
  setWindowTitle(title);
}

void TfmMain::UndockCurrent() {
  if (!current_) return;
  clientLayout_->removeWidget(current_);
  current_->hide();
  current_ = nullptr;
}

void TfmMain::DockFrame(TCustFrame* frame) {
  current_ = frame;
  clientLayout_->addWidget(frame);
  frame->AdjustMinSize(1);
  frame->show();
  if (QWidget* w = FirstFocusable(frame))
    w->setFocus(Qt::OtherFocusReason);
  else
    frame->setFocus(Qt::OtherFocusReason);
}

void TfmMain::ShowFrame(int id) {
  if (releaseFrame_) releaseFrame_();
  const TFrameClass* cls = FindFrameClass(id);
  if (!cls) throw Exception(Format("Не найден TCustFrame с ID=%d", id));
  if (current_ && current_->metaObject() == cls->meta) return;
  // Found or made before the current frame goes, so a frame that cannot be
  // created leaves the window as it was.
  TCustFrame* next = nullptr;
  for (auto it = frames_.rbegin(); it != frames_.rend() && !next; ++it)
    if ((*it)->metaObject() == cls->meta) next = *it;
  if (!next) {
    next = cls->create(pnlClient);
    next->hide();
    frames_.push_back(next);
    connect(next, &TCustFrame::StateChanged, this, &TfmMain::UpdateActions);
  }
  UndockCurrent();
  DockFrame(next);
  // The window takes its new size when the frame's layouts have run.
  QTimer::singleShot(0, this, &TfmMain::KeepOnScreen);
  UpdateActions();
}

void TfmMain::KeepOnScreen() {
  if (!isVisible() || isMaximized()) return;
  // A frame's card may make the window grow past the screen's edge.
  if (QLayout* l = layout()) l->activate();
  QScreen* s = screen();
  if (!s) return;
  QRect avail = s->availableGeometry();
  QRect g = frameGeometry();
  QPoint to = g.topLeft();
  if (g.right() > avail.right()) to.rx() -= g.right() - avail.right();
  if (g.bottom() > avail.bottom()) to.ry() -= g.bottom() - avail.bottom();
  to.setX(std::max(to.x(), avail.left()));
  to.setY(std::max(to.y(), avail.top()));
  if (to != g.topLeft()) move(to);
}

void TfmMain::OpenRegisterFile(const std::string& path) {
  if (!FileExists(path)) throw Exception(Format("Файл '%s' не найден.", path.c_str()));
  // A name without a frame fails here, before the current register is touched.
  int id = FrameIdFromFileName(path);
  if (!FindFrameClass(id)) throw Exception(Format("Не найден TCustFrame с ID=%d", id));
  if (current_ && current_->IsTableOpen()) MMRUList->AddFile(current_->FileName());
  ShowFrame(id);
  OpenInCurrent([&] { current_->OpenRegister(path); });
  MMRUList->RemoveFile(path);
}

void TfmMain::NewRegisterFile(const std::string& path) {
  int id = FrameIdFromFileName(path);
  if (!FindFrameClass(id)) throw Exception(Format("Не найден TCustFrame с ID=%d", id));
  if (FileExists(path)) {
    // Not reported: a missing safety copy must not stop the new register.
    try {
      fileio::CopyFileOver(path, SafetyCopyName(path));
    } catch (const std::exception&) {
      // The new register matters more than its safety copy.
    }
  }
  if (current_ && current_->IsTableOpen()) MMRUList->AddFile(current_->FileName());
  ShowFrame(id);
  OpenInCurrent([&] { current_->CreateRegister(path); });
  MMRUList->RemoveFile(current_->FileName());
}

void TfmMain::OpenInCurrent(const std::function<void()>& open) {
  try {
    open();
  } catch (...) {
    // The caption and the commands follow what is open now, not what was.
    UpdateCaption();
    UpdateActions();
    throw;
  }
  UpdateCaption();
}

void TfmMain::CloseRegisterFile() {
  if (!current_) return;
  current_->CloseRegister();
  MMRUList->AddFile(current_->FileName());
  UndockCurrent();
  UpdateCaption();
}

void TfmMain::acNewExecute() {
  QFileDialog dlg(this, QStringLiteral("Создание нового реестра"));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setNameFilters(DialogFilters(kNewFilter));
  dlg.setDefaultSuffix(QStringLiteral("001"));
  QString out = QString::fromStdString(appDir_ + "/OUT");
  if (QFileInfo(out).isDir()) dlg.setDirectory(out);
  dlg.selectFile(QString());
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  NewRegisterFile(dlg.selectedFiles().first().toStdString());
}

void TfmMain::acOpenExecute() {
  QFileDialog dlg(this);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFile);
  QStringList filters = DialogFilters(kOpenFilter);
  dlg.setNameFilters(filters);
  dlg.setDefaultSuffix(QStringLiteral("001"));
  if (!openFilter_.isEmpty()) dlg.selectNameFilter(openFilter_);
  QString out = QString::fromStdString(appDir_ + "/OUT");
  if (QFileInfo(out).isDir()) dlg.setDirectory(out);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  openFilter_ = dlg.selectedNameFilter();
  std::string path = dlg.selectedFiles().first().toStdString();
  if (filters.indexOf(openFilter_) == 4) {
    // The fifth entry, "Файлы xml", makes a new register from a document.
    if (importAsNew_)
      importAsNew_(path);
    else
      ImportAsNewRegister(path);
    return;
  }
  OpenRegisterFile(path);
}

// ---------------------------------------------------------------- import

namespace {

// The busy cursor, restored on every way out.
struct BusyCursor {
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// Runs at scope exit, also when leaving by an exception.
template <class F>
struct AtExit {
  F f;
  ~AtExit() { f(); }
};
template <class F>
AtExit(F) -> AtExit<F>;

}  // namespace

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
  BusyCursor busy;
  AtExit caption{[this] { UpdateCaption(); }};
  TImpXml importer(xmlPath);
  const int kind = importer.Kind();
  const std::string target = ImportTargetName(xmlPath, kind);
  if (current_) current_->CloseRegister();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  if (FileExists(target)) {
    // Not reported: a missing safety copy must not stop the import.
    try {
      fileio::CopyFileOver(target, ImportSafetyCopyName(target, kind));
    } catch (const std::exception&) {
    }
  }
  if (current_) MMRUList->AddFile(current_->FileName());
  ShowFrame(FrameIdFromFileName(target));
  current_->CreateRegister(target);
  MMRUList->RemoveFile(current_->FileName());
  // The new register is held alone while its document goes in (nobody works
  // in a half-built register, and appends need no locks), then opened
  // shared as always.
  TCustFrame* frame = current_;
  TmDbfTable& table = frame->Table();
  table.Close();
  table.SetExclusive(true);
  AtExit shared{[frame, &target] {
    try {
      frame->OpenRegister(target);
    } catch (const std::exception&) {
    }
  }};
  table.Open();
  LoadDocument(importer, *frame);
}

void TfmMain::acInsFromXmlExecute() {
  if (!current_) return;
  QFileDialog dlg(this);
  dlg.setObjectName("dlgInsFromXml");
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setNameFilters(DialogFilters("Файлы xml|*.xml"));
  if (!xmlDir_.isEmpty()) dlg.setDirectory(xmlDir_);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  xmlDir_ = dlg.directory().absolutePath();
  AddCouponsFromXml(dlg.selectedFiles().first().toStdString());
}

void TfmMain::AddCouponsFromXml(const std::string& xmlPath) {
  TCustFrame* frame = current_;
  if (!frame || !frame->IsTableOpen()) return;
  // A coupon being edited is settled first: the import appends.
  if (!frame->QuerySaveChanges()) return;
  const int before = frame->Table().RecordCount();
  {
    BusyCursor busy;
    TImpXml importer(xmlPath);
    if (!DocumentFitsFrame(importer.Kind(), frame->FrameId()))
      throw Exception("Файл не содержит данные для текущего реестра.");
    LoadDocument(importer, *frame);
  }
  InfoBox(Format("Добавлено записей %d", frame->Table().RecordCount() - before));
}

void TfmMain::acMruExecute(QAction* item) { OpenRegisterFile(MMRUList->FileNameOfItem(item)); }

void TfmMain::acPackExecute() {
  if (current_) current_->PackRegister();
}

void TfmMain::acHelpExecute() {
  const std::string path = appDir_ + "/vemo.pdf";
  if (!FileExists(path)) throw Exception(Format("Файл справки \"%s\" не найден", path.c_str()));
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))))
    throw Exception(Format("Не удалось открыть файл справки \"%s\": не найдена программа для его просмотра",
                           path.c_str()));
}

void TfmMain::acHistExecute() {
  ShowTextFile(QString::fromStdString(appDir_ + "/history.txt"), this);
}

bool TfmMain::CloseQuery() {
  if (!YesNo("Завершить работу?")) return false;
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
    if (!(*it)->CloseQuery()) return false;
  // Other windows (dialogs that live for the whole run) answer through a
  // CloseQuery method of their own, if they have one.
  QWidgetList tops = QApplication::topLevelWidgets();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    QWidget* w = *it;
    if (w == this || w->metaObject()->indexOfMethod("CloseQuery()") < 0) continue;
    bool ok = true;
    QMetaObject::invokeMethod(w, "CloseQuery", Qt::DirectConnection, Q_RETURN_ARG(bool, ok));
    if (!ok) return false;
  }
  return true;
}

void TfmMain::closeEvent(QCloseEvent* event) {
  bool agreed = false;
  RunGuarded([&] { agreed = CloseQuery(); });
  if (!agreed) {
    event->ignore();
    return;
  }
  RunGuarded([this] {
    if (current_) MMRUList->AddFile(current_->FileName());
    MMRUList->SaveToIni(dm_.SettingsPath());
  });
  event->accept();
}

void TfmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (centred_) return;
  centred_ = true;
  if (QScreen* s = screen()) {
    QRect avail = s->availableGeometry();
    QRect frame = frameGeometry();
    move(avail.center() - QPoint(frame.width() / 2, frame.height() / 2));
  }
}

}  // namespace tilorm
