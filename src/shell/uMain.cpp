/*
 * The main window builds every command from one table into actions, toolbar buttons and menus, and
 * docks one register frame at a time over a start page. A triggered action goes through Run, which
 * checks the action's enable rule before running the step and recomputes every rule afterwards;
 * UpdateActions also runs each time the event loop is about to wait. Frames are created once per
 * class, then hidden and reused, and current_ is the docked one. An application-wide event filter
 * gives command keys to their commands before editors take them, and retries keys typed in the
 * other keyboard layout. The recent-files list is read at construction, updated as registers open
 * and close, and written when the close is agreed.
 */
#include "shell/uMain.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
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
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

#include "core/errors.h"
#include "core/messages.h"
#include "core/scope.h"
#include "core/text.h"
#include "exchange/UImp.h"
#include "registers/kinds.h"
#include "registers/uCustFrame.h"
#include "shell/About.h"
#include "shell/shell_access.h"
#include "shell/shell_checklist.h"
#include "shell/shell_icons.h"
#include "shell/shell_keys.h"
#include "shell/shell_start.h"
#include "shell/uCfg.h"
#include "shell/uDM.h"
#include "shell/uLstFrame.h"
#include "shell/uMRUList.h"
#include "storage/fileio.h"
#include "widgets/dbgrid.h"
#include "widgets/qtext.h"

namespace tilorm {
namespace {

// The client area's starting size; the constructor adds the menu bar's height to the height.
constexpr int kClientWidth = 528;
constexpr int kClientHeight = 361;
// The position of "Файлы xml" among the Open dialog's entries.
constexpr qsizetype kXmlFilterEntry = 4;

// The error_code form never throws: a status error, a missing path or a directory all count as no
// file.
bool FileExists(const std::string& path) {
  std::error_code ec;
  auto st = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

// The first control of a frame that takes the focus by Tab.
QWidget* FirstFocusable(QWidget* frame) {
  // Walks the focus chain from the frame until it ends or wraps back to the frame. Only
  // descendants that are enabled, visible within the frame and take Tab focus count.
  for (QWidget* w = frame->nextInFocusChain(); w && w != frame; w = w->nextInFocusChain())
    if (frame->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
        w->isVisibleTo(frame))
      return w;
  return nullptr;
}

// Whether a menu has an item whose menu letter is on the key.
bool HasMnemonic(const QMenu* menu, int key) {
  for (const QAction* a : menu->actions()) {
    const QKeySequence m = QKeySequence::mnemonic(a->text());
    // Qt's key codes for letters are the capital code points, so the key is upper-cased before it
    // is compared. Hidden items are not counted.
    if (!m.isEmpty() && m[0].key() == QChar(key).toUpper().unicode() && a->isVisible()) return true;
  }
  return false;
}

// The change history's window; Esc closes it as it closes a dialog.
class THistoryView : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // Only a bare Esc (keypad Esc included) closes the window; every other key keeps its editor
    // meaning, so text can still be selected and copied.
    if (e->key() == Qt::Key_Escape && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
      close();
    else
      QPlainTextEdit::keyPressEvent(e);
  }
};

// The change history in a read-only window of its own.
void ShowTextFile(const QString& path, QWidget* parent) {
  QFile f(path);
  // A missing file and an unreadable one both throw; the message says "файл не найден" for the
  // first and gives Qt's error text for the second.
  if (!FileExists(path.toStdString()) || !f.open(QIODevice::ReadOnly))
    throw Exception(
        Format("Не удалось открыть файл \"%s\": %s", path.toStdString().c_str(),
               FileExists(path.toStdString()) ? f.errorString().toStdString().c_str() : "файл не найден"));
  QByteArray bytes = f.readAll();
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(bytes);
  // Valid UTF-8 is shown as read; any invalid sequence makes the whole file be decoded as CP1251
  // instead.
  if (utf8.hasError()) text = QString::fromStdString(Cp1251ToUtf8(bytes.toStdString()));
  auto* view = new THistoryView(parent);
  // A top-level window of its own, deleted when closed; as a child of the main window it is also
  // deleted with it.
  view->setWindowFlag(Qt::Window);
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->setObjectName("fmHistory");
  view->setWindowTitle(QStringLiteral("История изменений"));
  view->setReadOnly(true);
  view->setPlainText(text);
  view->showMaximized();
}

}  // namespace

void PrepareFrameAccess(TCustFrame* frame) {
  // A name already given to the grid is kept.
  if (frame->grdMain && frame->grdMain->accessibleName().isEmpty())
    frame->grdMain->setAccessibleName(QStringLiteral("Талоны реестра"));
  NameControls(frame);
  // The certificate lookup: F4 in the number beside its button, which Tab
  // reaches too.
  QToolButton* lookup = frame->btnLookup;
  // The property marks a button already prepared, so a second call adds no second F4 action.
  if (!lookup || lookup->property("tilormLookupKey").toBool()) return;
  lookup->setProperty("tilormLookupKey", true);
  lookup->setFocusPolicy(Qt::StrongFocus);
  lookup->setToolTip(QStringLiteral("Справочник сертификатов (F4)"));
  lookup->setAccessibleName(QStringLiteral("Справочник сертификатов"));
  QWidget* number = nullptr;
  // The number field is the first direct sibling of the button, in the same wrapper, that takes
  // Tab focus.
  if (QWidget* wrapper = lookup->parentWidget())
    for (QWidget* w : wrapper->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w != lookup && (w->focusPolicy() & Qt::TabFocus)) {
        number = w;
        break;
      }
  if (number) {
    auto* key = new QAction(number);
    key->setObjectName("acLookupKey");
    key->setShortcut(QKeySequence(Qt::Key_F4));
    // With WidgetShortcut, F4 acts only while the number field has the focus, so F4 stays free
    // elsewhere.
    key->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(key, &QAction::triggered, lookup, &QToolButton::click);
    number->addAction(key);
    number->setAccessibleDescription(QStringLiteral("F4 — справочник сертификатов"));
  }
}

// Takes "caption|pattern|caption|pattern…" pairs; "Файлы xml|*.xml" gives "Файлы xml (*.xml)". A
// last caption without a pattern is dropped.
QStringList DialogFilters(const char* pairs) {
  QStringList parts = QString::fromUtf8(pairs).split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    out << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
  return out;
}

// Every command in the order of Actions(): its object name, caption, hint
// (tool tip and status line), keys, icon, and what it runs — a frame command
// passed to the current frame, or a step of the window. The recent files and
// the import are run by others.
struct TfmMain::CommandRow {
  // The TfmMain member that receives the created action, so that one table both creates the
  // actions and lists them.
  QAction* TfmMain::*action;
  const char* name;
  const char* caption;
  const char* hint;
  // Up to two keys; an unused entry is a default QKeyCombination with key Key_unknown, and
  // MakeAction skips it.
  QKeyCombination keys[2];
  std::optional<ShellIcon> icon;
  std::optional<FrameCommand> frameCommand;
  // When frameCommand is set, the constructor connects that and never reads run. A row with
  // neither, like acMru, gets no trigger connection here.
  void (*run)(TfmMain&);
  bool checkable;
};

// The array is built once for the process. Its order is the order of Actions(), so
// EnabledCommandForKey stops at the first row that has a pressed key.
std::span<const TfmMain::CommandRow> TfmMain::Commands() {
  using I = ShellIcon;
  using C = FrameCommand;
  // Laid out as a table, one command a row or two.
  // clang-format off
  static const CommandRow rows[] = {
      {&TfmMain::acNew, "acNew", "&Создать", "Создать", {Qt::CTRL | Qt::Key_N}, I::New, {},
       [](TfmMain& m) { m.acNewExecute(); }, false},
      {&TfmMain::acOpen, "acOpen", "&Открыть", "Открыть", {Qt::CTRL | Qt::Key_O}, I::Open, {},
       [](TfmMain& m) { m.acOpenExecute(); }, false},
      {&TfmMain::acClose, "acClose", "&Закрыть", "Закрыть", {Qt::CTRL | Qt::Key_Z}, I::Close, {},
       [](TfmMain& m) { m.CloseRegisterFile(); }, false},
      {&TfmMain::acInsFromXml, "acInsFromXml", "&Добавить из xml-файла ", "Добавить из xml-файла", {}, I::Xml, {},
       [](TfmMain& m) { m.acInsFromXmlExecute(); }, false},
      {&TfmMain::acMru, "acMru", "", "", {}, {}, {}, nullptr, false},
      {&TfmMain::acImp, "acImp", "&Импорт из xml файла", "Импорт из xml файла", {}, I::Xml, {},
       [](TfmMain& m) { m.acImpExecute(); }, false},
      {&TfmMain::acRefresh, "acRefresh", "Пе&речитать данные", "Перечитать данные", {}, I::Refresh, C::Refresh,
       nullptr, false},
      {&TfmMain::acIns, "acIns", "&Новая запись", "Новая запись", {Qt::CTRL | Qt::Key_Insert}, I::Insert,
       C::Insert, nullptr, false},
      {&TfmMain::acPost, "acPost", "&Записать", "Записать", {Qt::CTRL | Qt::Key_S}, I::Post, C::Post,
       nullptr, false},
      {&TfmMain::acDel, "acDel", "&Удалить запись", "Удалить запись", {Qt::CTRL | Qt::Key_D}, I::Delete,
       C::Delete, nullptr, false},
      // No key: Ctrl+Z belongs to Close.
      {&TfmMain::acCancel, "acCancel", "&Отменить изменения", "Отменить изменения", {}, I::Cancel, C::Cancel,
       nullptr, false},
      {&TfmMain::acCard, "acCard", "&Карточка/Таблица", "Карточка/Таблица (Ctrl+Enter)",
       {Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter}, I::Card, C::ToggleView, nullptr, true},
      {&TfmMain::acPrint, "acPrint", "&Печать реестра", "Печать", {Qt::CTRL | Qt::Key_P}, I::Print, C::Print,
       nullptr, false},
      {&TfmMain::acPrint2, "acPrint2", "Печать при&ложения №2", "Печать приложения №2", {}, I::Print, {},
       [](TfmMain& m) { m.current_->PrintAppendix2(); }, false},
      {&TfmMain::acExport, "acExport", "&Экспорт", "Экспорт (запись на дискету)", {Qt::CTRL | Qt::Key_X},
       I::Export, C::Export, nullptr, false},
      {&TfmMain::acCheck, "acCheck", "Про&верить реестр", "Проверить все талоны реестра", {Qt::CTRL | Qt::Key_K},
       I::Check, {}, [](TfmMain& m) { CheckRegisterCommand(*m.current_, &m); }, false},
      {&TfmMain::acCfg, "acCfg", "&Реквизиты ЛПУ", "Реквизиты ЛПУ", {Qt::CTRL | Qt::Key_W}, I::Requisites, {},
       [](TfmMain& m) { TDlgCfg::Execute(m.dm_, &m); }, false},
      {&TfmMain::acPack, "acPack", "&Упаковка таблицы", "Упаковка таблицы", {}, I::Pack, {},
       [](TfmMain& m) { m.acPackExecute(); }, false},
      {&TfmMain::acDeleted, "acDeleted", "Удалённые &талоны", "Удалённые талоны (восстановить удалённый)",
       {Qt::CTRL | Qt::SHIFT | Qt::Key_D}, I::Restore, {}, [](TfmMain& m) { m.current_->ShowDeletedCoupons(); },
       false},
      {&TfmMain::acAbout, "acAbout", "О &программе", "О программе", {}, I::About, {},
       [](TfmMain& m) { TfmAbout::Execute(&m); }, false},
      {&TfmMain::acHelp, "acHelp", "Вызов &справки", "Вызов справки", {Qt::Key_F1}, I::Help, {},
       [](TfmMain& m) { m.acHelpExecute(); }, false},
      {&TfmMain::acHist, "acHist", "&История изменений", "История изменений", {}, I::History, {},
       [](TfmMain& m) { m.acHistExecute(); }, false},
      // No icon: on the menu bar an icon would take the caption's place.
      {&TfmMain::acExit, "acExit", "&Выход", "Выход", {}, {}, {}, [](TfmMain& m) { m.close(); }, false},
  };
  // clang-format on
  return rows;
}

TfmMain::TfmMain(TDM& dm, QWidget* parent) : QMainWindow(parent), dm_(dm), appDir_(ExecutableDir()) {
  setObjectName("fmMain");
  setWindowIcon(MakeIcon(ShellIcon::App));

  for (const CommandRow& row : Commands()) {
    QAction* a = this->*row.action = MakeAction(row);
    // Each trigger goes through Run, so a command reached while its rule is off does nothing.
    if (row.frameCommand)
      connect(a, &QAction::triggered, this, [this, a, command = *row.frameCommand] {
        Run(a, [this, command] { ExecuteFrameCommand(command); });
      });
    else if (row.run)
      connect(a, &QAction::triggered, this,
              [this, a, run = row.run] { Run(a, [this, run] { run(*this); }); });
  }

  BuildToolbar();
  // The toolbar and menus read the action members, so both must be built after the command loop.
  BuildMenus();

  pnlClient = new QWidget(this);
  pnlClient->setObjectName("pnlClient");
  clientLayout_ = new QVBoxLayout(pnlClient);
  clientLayout_->setContentsMargins(0, 0, 0, 0);
  setCentralWidget(pnlClient);
  // The start page's counts and sums of earlier runs, beside the settings.
  TStartPage::SetKeptFile(ChangeFileExt(dm_.SettingsPath(), ".cache"));
  pgStart = new TStartPage(pnlClient);
  clientLayout_->addWidget(pgStart);
  // Opening from the start page follows acMru's rule, as a recent-files menu item does.
  pgStart->OnOpen = [this](const std::string& path) { Run(acMru, [this, path] { OpenRegisterFile(path); }); };
  // The buttons trigger the actions, so their enable rules and Run apply to them too.
  connect(pgStart->btnNew, &QPushButton::clicked, acNew, &QAction::trigger);
  connect(pgStart->btnOpen, &QPushButton::clicked, acOpen, &QAction::trigger);
  connect(pgStart->btnImport, &QPushButton::clicked, acImp, &QAction::trigger);
  NameControls(pgStart);

  MMRUList = new TMenuMRUList(this);
  MMRUList->SetMaxItem(5);
  // Called after BuildMenus: the File menu's six entries (five commands and a separator) are
  // counted as the menu's own, and the list goes after them.
  MMRUList->SetRecentMenu(mnuFile);
  MMRUList->SetAction(acMru);
  connect(MMRUList, &TMenuMRUList::ItemChosen, this,
          [this](QAction* item) { Run(acMru, [this, item] { acMruExecute(item); }); });
  RunGuarded([this] { MMRUList->LoadFromIni(dm_.SettingsPath()); });
  // Shows the start page with the names just loaded, so the load must come first.
  ShowStartPage();

  // Command keys reach their commands wherever the focus is.
  qApp->installEventFilter(this);

  // The enable rules run whenever the event loop is about to wait.
  if (auto* d = QAbstractEventDispatcher::instance())
    connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &TfmMain::UpdateActions);

  // For example, with a menu bar 20 pixels high the window starts 528 by 381.
  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  UpdateCaption();
  UpdateActions();
}

TfmMain::~TfmMain() = default;

QAction* TfmMain::EnabledCommandForKey(const QKeyEvent& key) {
  // The keypad modifier is stripped, so Ctrl with the keypad Enter matches acCard's Ctrl+Enter
  // key.
  const QKeySequence pressed(key.keyCombination().key() | (key.modifiers() & ~Qt::KeypadModifier));
  for (QAction* a : Actions())
    for (const QKeySequence& k : a->shortcuts())
      if (k == pressed) {
        // Enable states are recomputed here, because they may be stale since the last idle update.
        UpdateActions();
        // The first action with the key decides: when it is disabled, nullptr is returned and no
        // other action is tried.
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
      // Returning true with the event ignored keeps the editor from claiming the key, so the
      // shortcut system delivers it to the action.
      key->ignore();
      return true;
    }
  }
  // A menu letter typed in the Latin layout, or a command key in the
  // Russian one, is taken as the same key of the other layout when it means
  // nothing as it is.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    auto* menu = qobject_cast<QMenu*>(w);
    if (w->window() == this || menu) {
      auto* key = static_cast<QKeyEvent*>(event);
      const TOtherLayoutKey other = OtherLayoutKey(*key, menu != nullptr);
      // In a menu, the swap happens only when the other layout's key is a menu letter there and
      // the typed one is not; outside menus, any valid counterpart is tried.
      if (other.valid() && (!menu || (HasMnemonic(menu, other.key) && !HasMnemonic(menu, key->key())))) {
        QKeyEvent twin(QEvent::KeyPress, other.key, key->modifiers(), other.text, key->isAutoRepeat(),
                       static_cast<quint16>(key->count()));
        // The twin is sent at once to the same widget. If it is accepted the original is
        // swallowed; otherwise the original goes on unchanged.
        QCoreApplication::sendEvent(w, &twin);
        if (twin.isAccepted()) return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

QAction* TfmMain::MakeAction(const CommandRow& row) {
  auto* a = new QAction(QString::fromUtf8(row.caption), this);
  a->setObjectName(QString::fromLatin1(row.name));
  const QString hint = QString::fromUtf8(row.hint);
  // An empty hint, as on acMru, leaves the tool tip and status tip unset.
  if (!hint.isEmpty()) {
    a->setToolTip(hint);
    a->setStatusTip(hint);
  }
  QList<QKeySequence> keys;
  for (QKeyCombination k : row.keys)
    if (k.key() != Qt::Key_unknown) keys << QKeySequence(k);
  if (!keys.isEmpty()) a->setShortcuts(keys);
  if (row.icon) a->setIcon(MakeIcon(*row.icon));
  a->setCheckable(row.checkable);
  return a;
}

QList<QAction*> TfmMain::Actions() const {
  QList<QAction*> out;
  // Reads each member through the table, giving the same order as Commands().
  for (const CommandRow& row : Commands()) out << this->*row.action;
  return out;
}

void TfmMain::BuildToolbar() {
  tbMain = addToolBar(QStringLiteral("Панель инструментов"));
  tbMain->setObjectName("tbMain");
  tbMain->setMovable(false);
  tbMain->setFloatable(false);
  tbMain->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tbMain->setIconSize(QSize(24, 24));
  tbMain->setContextMenuPolicy(Qt::PreventContextMenu);
  // nullptr: a separator.
  static QAction* TfmMain::*const buttons[] = {
      &TfmMain::acNew, &TfmMain::acOpen, &TfmMain::acClose, nullptr,           &TfmMain::acRefresh,
      nullptr,         &TfmMain::acIns,  &TfmMain::acPost,  &TfmMain::acDel,   &TfmMain::acCancel,
      nullptr,         &TfmMain::acCard, nullptr,           &TfmMain::acPrint, &TfmMain::acExport,
      nullptr,         &TfmMain::acCfg};
  for (QAction* TfmMain::*button : buttons) {
    if (!button) {
      tbMain->addSeparator();
    } else if (button == &TfmMain::acPrint) {
      // One button for both prints: the register, or appendix 2 from its menu.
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
    } else {
      tbMain->addAction(this->*button);
    }
  }
  // widgetForAction gives the button Qt made for acCard so that it can be named; it may be
  // nullptr.
  tbnCard = qobject_cast<QToolButton*>(tbMain->widgetForAction(acCard));
  if (tbnCard) tbnCard->setObjectName("tbnCard");
}

void TfmMain::BuildMenus() {
  // Every command has its place in a menu, so that the keyboard reaches all
  // of them (the toolbar is for the mouse). A new command is a row of the
  // command table and an entry here; its menu letter must be free in its menu.
  struct MenuRow {
    QMenu* TfmMain::*menu;
    const char* title;
    const char* name;
    std::vector<QAction * TfmMain::*> items;  // nullptr: a separator
  };
  static const MenuRow menus[] = {
      {&TfmMain::mnuFile,
       "&Файл",
       "mnuFile",
       {&TfmMain::acNew, &TfmMain::acOpen, &TfmMain::acClose, nullptr, &TfmMain::acInsFromXml,
        &TfmMain::acImp}},
      {&TfmMain::mnuRegister,
       "&Реестр",
       "mnuRegister",
       {&TfmMain::acIns, &TfmMain::acPost, &TfmMain::acCancel, &TfmMain::acDel, nullptr, &TfmMain::acCard,
        &TfmMain::acRefresh, nullptr, &TfmMain::acPrint, &TfmMain::acPrint2, &TfmMain::acExport, nullptr,
        &TfmMain::acCheck, &TfmMain::acDeleted}},
      {&TfmMain::mnuService, "&Сервис", "mnuService", {&TfmMain::acCfg, &TfmMain::acPack}},
      {&TfmMain::mnuHelp,
       "&Помощь",
       "mnuHelp",
       {&TfmMain::acAbout, nullptr, &TfmMain::acHelp, &TfmMain::acHist}},
  };
  for (const MenuRow& row : menus) {
    // The menu is stored in its member and used at once for filling.
    QMenu* menu = this->*row.menu = menuBar()->addMenu(QString::fromUtf8(row.title));
    menu->setObjectName(QString::fromLatin1(row.name));
    for (QAction* TfmMain::*item : row.items) {
      if (item)
        menu->addAction(this->*item);
      else
        menu->addSeparator();
    }
  }
  // Exit sits on the menu bar itself as a top-level item, after the four menus.
  menuBar()->addAction(acExit);
}

void TfmMain::Run(QAction* action, const std::function<void()>& op) {
  // Rules are recomputed before the check, because a trigger can arrive between idle updates.
  UpdateActions();
  if (!action->isEnabled()) {
    UpdateActions();
    return;
  }
  RunGuarded(op);
  // Recomputed again so the states follow what the step changed.
  UpdateActions();
}

void TfmMain::UpdateActions() {
  TCustFrame* f = current_;
  const bool has = f != nullptr;
  // A frame left without its register (an open or create that failed)
  // offers nothing that needs one.
  const bool open = has && f->IsTableOpen();
  // Page 0 of a frame is the table and page 1 the card. For example, a register shown as a card
  // has table false, which turns off New, Open, Close and everything else that needs the table.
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
  // On an empty register the toggle stays on only while the card is shown, so the card can still
  // be left.
  acCard->setEnabled(open && (!empty || card));
  acCard->setChecked(card);
  acPrint->setEnabled(table && !empty);
  acExport->setEnabled(table && !empty);
  acCheck->setEnabled(table && !empty);
  // table is true only when there is a frame, so f is read here only when one exists.
  acPrint2->setEnabled(table && f->FrameId() == 1);
  acPack->setEnabled(table);
  acDeleted->setEnabled(table);
  // These commands need no register and are always on.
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
  // For example, "title-/path/reg.001" while a table is open, otherwise the bare title.
  if (current_ && current_->IsTableOpen())
    title += QLatin1Char('-') + QString::fromStdString(current_->FileName());
  setWindowTitle(title);
}

// The frame is hidden, not deleted; it stays in frames_ for reuse.
void TfmMain::UndockCurrent() {
  if (!current_) return;
  clientLayout_->removeWidget(current_);
  current_->hide();
  current_ = nullptr;
  ShowStartPage();
}

void TfmMain::ShowStartPage() {
  pgStart->SetFiles(MMRUList->Names());
  pgStart->show();
  // Focus is set only once the window is shown; showEvent handles the first show.
  if (isVisible()) pgStart->setFocus(Qt::OtherFocusReason);
}

void TfmMain::DockFrame(TCustFrame* frame) {
  pgStart->hide();
  current_ = frame;
  clientLayout_->addWidget(frame);
  frame->AdjustMinSize(1);
  frame->show();
  // The first control reached by Tab gets the focus; a frame with none gets the focus itself.
  if (QWidget* w = FirstFocusable(frame))
    w->setFocus(Qt::OtherFocusReason);
  else
    frame->setFocus(Qt::OtherFocusReason);
}

void TfmMain::ShowFrame(int id) {
  // When releaseFrame_ is set, it runs on every call, even when the docked frame stays.
  if (releaseFrame_) releaseFrame_();
  const TFrameClass* cls = FindFrameClass(id);
  if (!cls) throw Exception(Format("Не найден TCustFrame с ID=%d", id));
  // A frame of exactly this class is already docked, so nothing is undocked or resized.
  if (current_ && current_->metaObject() == cls->meta) return;
  // Found or made before the current frame goes, so a frame that cannot be
  // created leaves the window as it was.
  TCustFrame* next = nullptr;
  // Searched newest first, by exact class identity.
  for (auto it = frames_.rbegin(); it != frames_.rend() && !next; ++it)
    if ((*it)->metaObject() == cls->meta) next = *it;
  if (!next) {
    // Owned by pnlClient and hidden until docked; each of its state changes reruns the enable
    // rules.
    next = cls->create(pnlClient, frameServices_);
    next->hide();
    frames_.push_back(next);
    connect(next, &TCustFrame::StateChanged, this, &TfmMain::UpdateActions);
    PrepareFrameAccess(next);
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
  // For example, with the screen's right edge at 1919 and the window's at 2000, the window moves
  // 81 pixels left. The clamps that follow keep the top-left corner on screen even when the window
  // is larger than the screen.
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
  // The register being left goes to the top of the recent list, and the one opened is taken off
  // it, so the list never shows the open file.
  if (current_ && current_->IsTableOpen()) MMRUList->AddFile(current_->FileName());
  ShowFrame(id);
  OpenInCurrent([&] { current_->OpenRegister(path); });
  MMRUList->RemoveFile(path);
}

void TfmMain::NewRegisterFile(const std::string& path) {
  int id = FrameIdFromFileName(path);
  if (!FindFrameClass(id)) throw Exception(Format("Не найден TCustFrame с ID=%d", id));
  KeepSafetyCopy(path, SafetyCopyName(path));
  if (current_ && current_->IsTableOpen()) MMRUList->AddFile(current_->FileName());
  ShowFrame(id);
  OpenInCurrent([&] { current_->CreateRegister(path); });
  // The name is taken from the frame once it has created the register.
  MMRUList->RemoveFile(current_->FileName());
}

// On failure both caption and commands are updated before the exception passes on; on success Run
// updates the commands afterwards.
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
  // Added before undocking, because the start page shown by UndockCurrent reads the recent list.
  MMRUList->AddFile(current_->FileName());
  UndockCurrent();
  UpdateCaption();
}

void TfmMain::acNewExecute() {
  QFileDialog dlg(this, QStringLiteral("Создание нового реестра"));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setNameFilters(DialogFilters(kNewFilter));
  // A name typed without an extension gets ".001", which gives frame ID 1.
  dlg.setDefaultSuffix(QStringLiteral("001"));
  QString out = QString::fromStdString(appDir_ + "/OUT");
  if (QFileInfo(out).isDir()) dlg.setDirectory(out);
  // An empty name is selected, so no earlier name is offered.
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
  // A register's kind chosen last is offered again; the documents' entry
  // never is, or the next register typed in would be taken for a document.
  dlg.selectNameFilter(openFilter_.isEmpty() ? filters.first() : openFilter_);
  QString out = QString::fromStdString(appDir_ + "/OUT");
  if (QFileInfo(out).isDir()) dlg.setDirectory(out);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  const QString chosen = dlg.selectedNameFilter();
  std::string path = dlg.selectedFiles().first().toStdString();
  // Matched by position in the list, so the caption's wording does not matter here.
  if (filters.indexOf(chosen) == kXmlFilterEntry) {
    // The fifth entry, "Файлы xml", makes a new register from a document.
    ImportAsNewRegister(path);
    return;
  }
  openFilter_ = chosen;
  OpenRegisterFile(path);
}

void TfmMain::acImpExecute() {
  QFileDialog dlg(this, QStringLiteral("Импорт из xml файла"));
  dlg.setObjectName("dlgImport");
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setNameFilters(DialogFilters("Файлы xml|*.xml"));
  // The first import starts in OUT beside the executable, later ones in the folder used last.
  QString dir = xmlDir_.isEmpty() ? QString::fromStdString(appDir_ + "/OUT") : xmlDir_;
  if (QFileInfo(dir).isDir()) dlg.setDirectory(dir);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  xmlDir_ = dlg.directory().absolutePath();
  const std::string path = dlg.selectedFiles().first().toStdString();
  ImportAsNewRegister(path);
}

void TfmMain::acInsFromXmlExecute() {
  if (!current_) return;
  QFileDialog dlg(this);
  dlg.setObjectName("dlgInsFromXml");
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setNameFilters(DialogFilters("Файлы xml|*.xml"));
  // Without an earlier folder, the dialog keeps its own default folder.
  if (!xmlDir_.isEmpty()) dlg.setDirectory(xmlDir_);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  xmlDir_ = dlg.directory().absolutePath();
  AddCouponsFromXml(dlg.selectedFiles().first().toStdString());
}

// An item's caption is "1 path"; FileNameOfItem takes the text after the first blank.
void TfmMain::acMruExecute(QAction* item) { OpenRegisterFile(MMRUList->FileNameOfItem(item)); }

void TfmMain::acPackExecute() {
  if (current_) current_->PackRegister();
}

void TfmMain::acHelpExecute() {
  const std::string path = appDir_ + "/vemo.pdf";
  if (!FileExists(path)) throw Exception(Format("Файл справки \"%s\" не найден", path.c_str()));
  // A missing file and a file no program can show give different messages.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))))
    throw Exception(Format("Не удалось открыть файл справки \"%s\": не найдена программа для его просмотра",
                           path.c_str()));
}

void TfmMain::acHistExecute() { ShowTextFile(QString::fromStdString(appDir_ + "/history.txt"), this); }

bool TfmMain::CloseQuery() {
  // The clerk's answer comes first; after it, frames are asked newest first, and any refusal stops
  // the close.
  if (!YesNo("Завершить работу?")) return false;
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
    if (!(*it)->CloseQuery()) return false;
  // Other windows (dialogs that live for the whole run) answer through a
  // CloseQuery method of their own, if they have one.
  QWidgetList tops = QApplication::topLevelWidgets();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    QWidget* w = *it;
    // Only windows whose meta-object has a CloseQuery() method are asked, newest first.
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
  // agreed starts false, so a failure while asking also leaves the window open.
  if (!agreed) {
    event->ignore();
    return;
  }
  RunGuarded([this] {
    // The open register goes to the top of the list, so it heads the recent files at the next
    // start.
    if (current_) MMRUList->AddFile(current_->FileName());
    MMRUList->SaveToIni(dm_.SettingsPath());
  });
  event->accept();
}

void TfmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!current_) pgStart->setFocus(Qt::OtherFocusReason);
  // Centring happens on the first show only; later shows keep where the window was moved.
  if (centred_) return;
  centred_ = true;
  if (QScreen* s = screen()) {
    QRect avail = s->availableGeometry();
    QRect frame = frameGeometry();
    // The window's centre is put on the centre of the available area.
    move(avail.center() - QPoint(frame.width() / 2, frame.height() / 2));
  }
}

}  // namespace tilorm
