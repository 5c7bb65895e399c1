// TfmMain: the main window. It holds at most one register frame (the current
// frame), docked under the toolbar; every command reaches the frame through
// the TCustFrame interface, and every command has an enable rule evaluated
// whenever the program is idle (and again just before the command runs, so
// a disabled command never runs).
#pragma once
#include <QMainWindow>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QAction;
class QKeyEvent;
class QMenu;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace tilorm {

class TCustFrame;
struct TFrameServices;
class TDM;
enum class FrameCommand;
class TImpXml;
class TMenuMRUList;
class TStartPage;

// File dialog filters of the register commands, as description|pattern pairs.
inline constexpr const char* kNewFilter =
    "Реестр талонов №1|*.001|Реестр талонов №2|*.002|Реестр талонов №3-1|*.031|"
    "Реестр талонов №3-2|*.032";
inline constexpr const char* kOpenFilter =
    "Реестр талонов №1|*.001|Реестр талонов №2|*.002|Реестр талонов №3-1|*.031|"
    "Реестр талонов №3-2|*.032|Файлы xml|*.xml";
// "a|*.x|b|*.y" -> the file dialog's "a (*.x)" entries.
QStringList DialogFilters(const char* pairs);
// A frame made ready for the keyboard and screen readers: its inputs and
// tables named (shell_access.h), F4 on the certificate number for the lookup.
void PrepareFrameAccess(TCustFrame* frame);

class TfmMain : public QMainWindow {
  Q_OBJECT

 public:
  // Loads the recent files list from the data module's settings file.
  explicit TfmMain(TDM& dm, QWidget* parent = nullptr);
  ~TfmMain() override;

  // Makes the frame registered under `id` current, creating it on first use.
  // Fails with "Не найден TCustFrame с ID=%d" before anything changes.
  void ShowFrame(int id);
  // Opens an existing register file in the frame of its kind.
  void OpenRegisterFile(const std::string& path);
  // Creates an empty register (after the safety copy of an existing file).
  void NewRegisterFile(const std::string& path);
  // Closes the current register; its frame stays alive, hidden.
  void CloseRegisterFile();
  // "Тилорм", or "Тилорм-" followed by the path of the register open now.
  void UpdateCaption();
  // Evaluates every command's enable rule.
  void UpdateActions();
  // Passes a frame command to the current frame; an unknown value does nothing.
  void ExecuteFrameCommand(FrameCommand command);
  // The close sequence's question round: "Завершить работу?", then every
  // frame and window, last created first. True when all agree.
  bool CloseQuery();

  TCustFrame* CurrentFrame() const { return current_; }
  // Every frame created so far, in creation order.
  const std::vector<TCustFrame*>& Frames() const { return frames_; }

  // Directory of vemo.pdf, history.txt and OUT (the executable's).
  void SetAppDir(const std::string& dir) { appDir_ = dir; }
  const std::string& AppDir() const { return appDir_; }

  // Called before a frame is shown: the reference window lets go of its frame.
  void SetReleaseFrameHook(std::function<void()> hook) { releaseFrame_ = std::move(hook); }
  // What each frame made from now on is lent (printing, lookup, settings).
  void SetFrameServices(std::shared_ptr<const TFrameServices> s) { frameServices_ = std::move(s); }
  // Import as new register: builds the register of the document's kind
  // beside the document (after the safety copy of one already there) in the
  // frame of that kind and reads the document's coupons into it.
  void ImportAsNewRegister(const std::string& xmlPath);
  // Add from XML: appends a document's coupons to the current register
  // after the kind check and reports how many were added.
  void AddCouponsFromXml(const std::string& xmlPath);

  // Commands.
  QAction* acNew = nullptr;
  QAction* acOpen = nullptr;
  QAction* acClose = nullptr;
  QAction* acInsFromXml = nullptr;
  QAction* acMru = nullptr;
  QAction* acImp = nullptr;
  QAction* acRefresh = nullptr;
  QAction* acIns = nullptr;
  QAction* acPost = nullptr;
  QAction* acDel = nullptr;
  QAction* acCancel = nullptr;
  QAction* acCard = nullptr;
  QAction* acPrint = nullptr;
  QAction* acPrint2 = nullptr;
  QAction* acExport = nullptr;
  QAction* acCheck = nullptr;
  QAction* acCfg = nullptr;
  QAction* acPack = nullptr;
  QAction* acDeleted = nullptr;
  QAction* acAbout = nullptr;
  QAction* acHelp = nullptr;
  QAction* acHist = nullptr;
  QAction* acExit = nullptr;
  // Every command above, in table order.
  QList<QAction*> Actions() const;

  QMenu* mnuFile = nullptr;
  QMenu* mnuRegister = nullptr;
  QMenu* mnuService = nullptr;
  QMenu* mnuHelp = nullptr;
  QToolBar* tbMain = nullptr;
  QToolButton* tbnCard = nullptr;
  QToolButton* tbnPrint = nullptr;
  QWidget* pnlClient = nullptr;
  // Shown in the client area while no register frame is.
  TStartPage* pgStart = nullptr;
  TMenuMRUList* MMRUList = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct CommandRow;
  static std::span<const CommandRow> Commands();
  QAction* MakeAction(const CommandRow& row);
  void BuildMenus();
  void BuildToolbar();
  // Runs a command if its rule allows it now, showing any failure.
  void Run(QAction* action, const std::function<void()>& op);
  void DockFrame(TCustFrame* frame);
  // Opens or creates in the current frame; the caption follows either way.
  void OpenInCurrent(const std::function<void()>& open);
  // The enabled command a key belongs to, if any.
  QAction* EnabledCommandForKey(const QKeyEvent& key);
  void UndockCurrent();
  void ShowStartPage();
  void KeepOnScreen();

  void acNewExecute();
  void acOpenExecute();
  void acMruExecute(QAction* item);
  void acImpExecute();
  void acPackExecute();
  void acInsFromXmlExecute();
  void LoadDocument(TImpXml& importer, TCustFrame& frame);
  void acHelpExecute();
  void acHistExecute();

  TDM& dm_;
  std::string appDir_;
  TCustFrame* current_ = nullptr;
  std::vector<TCustFrame*> frames_;
  QVBoxLayout* clientLayout_ = nullptr;
  QString openFilter_;  // the register kind last chosen in the Open dialog
  QString xmlDir_;      // where the Add from XML dialog was last used
  std::function<void()> releaseFrame_;
  std::shared_ptr<const TFrameServices> frameServices_;
  bool centred_ = false;
};

}  // namespace tilorm
