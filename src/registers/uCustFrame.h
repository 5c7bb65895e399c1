// TCustFrame: the editing window of one open register, docked into the main
// window. It shows the register as a table (grdMain over dbMain) or one
// coupon as a card of bound controls, on a page control without tabs. The
// kind logic — calculated fields, defaults, checks — is the widget-free
// CouponTable wired to dbMain's events; the frame adds what only a window
// has: views, status bar, footer totals, the colour of the amount.
//
// The main window (and the reference window) reach a frame only through the
// operations below; the kind frames replace what they implement.
#pragma once
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "registers/coupon_table.h"
#include "registers/deleted_coupons.h"
#include "registers/rule_report.h"
#include "registers/sibling_registers.h"
#include "storage/mtdbf.h"

class QFileDialog;
class QThread;
class QGridLayout;
class QLabel;
class QStatusBar;
class QToolButton;

namespace tilorm {

class TSettingsStore;
struct TFrameServices;
class TCardNavigator;
class TCompletionValues;
class TFrameRuleReport;
struct ConvertProgress;
class TDBCheckBox;
class TDBComboBox;
class TDBDateEdit;
class TDBEdit;
class TDBGrid;
class TDBMemo;
class TDBText;
class TPageControl;
struct TGridColumn;

// The commands the main window sends to the current frame.
enum class FrameCommand {
  Insert = 1,
  Delete,
  ToggleView,
  Print,
  Post,
  Cancel,
  Export,
  Refresh,
};

class TCustFrame : public QWidget {
  Q_OBJECT

 public:
  // A frame without a register kind: empty views and a table without fields
  // (the kind frames declare theirs).
  explicit TCustFrame(QWidget* parent = nullptr);
  ~TCustFrame() override;

  // The frame ID of the class (TFrmT1 1, TFrmT2 2, TFrmT3 3; the base 0).
  static int ClassFrameId() { return 0; }
  virtual int FrameId() const { return ClassFrameId(); }

  // Register file lifecycle. OpenRegister and CreateRegister remember the
  // path as the frame's file name; CloseRegister closes the table and keeps it.
  virtual void OpenRegister(const std::string& path);
  virtual void CreateRegister(const std::string& path);
  virtual void CloseRegister();
  const std::string& FileName() const { return fileName_; }

  // State the main window's enable rules look at.
  virtual bool IsTableOpen() const;
  // True when the table is not open or holds no coupon.
  virtual bool IsEmpty() const;
  virtual bool IsEditing() const;
  // 0 the table view, 1 the card view.
  virtual int PageIndex() const;

  // What the main window's frame commands call (see FrameCommand).
  virtual void InsertCoupon();
  virtual void DeleteCoupon();
  virtual void ToggleView();
  // Printing goes through the program's print service (the print sequence
  // lives above the frames); the status bar follows afterwards.
  virtual void PrintRegister();
  virtual void PrintAppendix2();
  // Asked before an export or a print whether to go on (the program's
  // register check says so when coupons are in error); without one, they go on.
  enum class Handover { Export, Print };
  bool MayHandOver(Handover what);
  // What the program lends the frame (printing, the certificate lookup, the
  // check before a hand-over, the settings): given when the frame is made;
  // a frame without it has none of them.
  void UseServices(std::shared_ptr<const TFrameServices> services);
  void PostIfEditing();
  void CancelIfEditing();
  // The export command: the save dialog, then the document or the DBF copy.
  virtual void ExportRegister();
  virtual void RefreshData();
  // The deleted coupons of the open register (kept in the file until it is
  // packed), to bring one back; says so when there are none.
  virtual void ShowDeletedCoupons();
  std::vector<DeletedCoupon> DeletedCouponList();
  // Brings back the deleted coupon at record `recNo` (see RestoreCoupon);
  // it becomes the current coupon, the status bar and totals follow.
  void RestoreDeletedCoupon(int recNo);

  virtual void PostRecord();
  virtual void CancelRecord();
  // The child list of the kinds that have one: filled from the table's
  // current coupon, and written into it while the coupon is saved.
  virtual void LoadChildren(TDataSet& /*table*/) {}
  virtual void StoreChildren(TDataSet& /*table*/) {}
  // The certificate lookup ended with the user's confirmation; the chosen
  // register has child columns when `sourceHasChildren`.
  virtual void CertificateLookupDone(bool /*sourceHasChildren*/) {}
  // Settles an unsaved coupon: asks "Записать изменения?", Yes posts, No
  // cancels. True when no edit is pending afterwards; a post refused by the
  // checks propagates its exception (the caller stops closing).
  bool QuerySaveChanges();
  // The frame's answer when the program asks whether it may close.
  Q_INVOKABLE bool CloseQuery() { return QuerySaveChanges(); }

  // Shows the coupon at a physical record in the card, with the focus on
  // the control of the field (of the child list's row when childRow > 0)
  // or, when the card has none, on its first control. An unsaved coupon is
  // settled first; false when the clerk kept editing it or the coupon is
  // no longer in the register (the clerk is told).
  bool ShowCoupon(int recNo, int childRow, const std::string& field);

  // Recomputes the footer totals of the table view.
  virtual void RecalcTotals();
  // Closes the table, packs the file and opens it again (also after a failed
  // pack, whose failure is then raised).
  virtual void PackRegister();
  // Writes the submission document of the open register to fileName; on
  // failure the error is raised and an earlier file of that name stays.
  virtual void ExportXml(const std::string& fileName);
  // The export command's document: checked before it takes fileName's place
  // (a fault is asked about), the very printed one while the register is
  // unchanged since its print, else today's after the clerk has been told
  // to print it again.
  void HandOverXml(const std::string& fileName);
  // Packs the register and copies it to fileName (the table is open again
  // afterwards, whatever failed). A register held open elsewhere stays
  // unpacked and its packed image is written instead; the user is told.
  virtual void ExportDbf(const std::string& fileName);
  // The requisites the export and printing read; nullptr: none.
  TSettingsStore* SettingsStore() const;
  // The export command's save dialog, made on first use.
  QFileDialog* ExportDialog();

  // Sets the frame's minimum size from the given page (1 the card).
  virtual void AdjustMinSize(int page);

  // The register code of the file name (1, 2, 31, 32; 0 when none).
  int RegisterCode() const;
  std::string CertificateKey() const;

  TmDbfTable& Table() { return dbMain; }
  // What was read of the other registers of the kind in the folder.
  SiblingRegisters& Siblings() { return siblings_; }

  // Components, named by role.
  TmDbfTable dbMain;
  TDataSource dsmain;
  TPageControl* Pgs = nullptr;
  QWidget* tsGrid = nullptr;
  QWidget* tsCard = nullptr;
  TDBGrid* grdMain = nullptr;
  QStatusBar* SB = nullptr;
  QLabel* SBPanel0 = nullptr;  // "%d:%d"
  QLabel* SBPanel1 = nullptr;  // the register title
  // The sibling registers the last save could not read; made when first needed.
  QLabel* SBSiblings = nullptr;
  TCardNavigator* Nav = nullptr;
  // Card controls of the common fields.
  TDBComboBox* e_SCERTIF = nullptr;
  TDBEdit* e_NCERTIF = nullptr;
  QToolButton* btnLookup = nullptr;
  TDBDateEdit* e_DCERTIF = nullptr;
  QLabel* lbl_DREG = nullptr;
  TDBDateEdit* e_DREG = nullptr;
  TDBEdit* e_SNILS = nullptr;
  TDBEdit* e_LNAME = nullptr;
  TDBEdit* e_FNAME = nullptr;
  TDBEdit* e_MNAME = nullptr;
  TDBDateEdit* e_BDATE = nullptr;
  TDBMemo* e_ADDRESS = nullptr;
  TDBComboBox* e_TDOC = nullptr;
  TDBEdit* e_SDOC = nullptr;
  TDBEdit* e_NDOC = nullptr;
  TDBDateEdit* e_DDOC = nullptr;
  TDBMemo* e_ODOC = nullptr;
  TDBEdit* e_SPOLICY = nullptr;
  TDBEdit* e_NPOLICY = nullptr;
  TDBEdit* e_SLEAF = nullptr;
  TDBEdit* e_NLEAF = nullptr;
  TDBDateEdit* e_DLEAF = nullptr;
  TDBEdit* e_NCARD = nullptr;
  TDBDateEdit* e_DCARD = nullptr;
  QLabel* lblSumCaption = nullptr;  // "К оплате:"
  TDBText* lblSum = nullptr;

  // The colour of the amount follows CHK: red while it is not 1.
  bool SumShownRed() const;

  // The card control bound to a field (nullptr when the card has none).
  QWidget* CardControlOf(const std::string& field) const;
  // Puts the focus on what a rule's finding is about (the card control of
  // its field); the box that told the finding has been closed.
  virtual void FocusFinding(const RuleFinding& finding);
  // F3 in a card control: the value of that field in the coupon saved last
  // since the program started (in any register); Shift+F3 then moves on.
  // False (and a beep) when no coupon saved since the start filled it.
  bool TakePrevious(QWidget* control);
  static void ForgetPreviousCoupon();
  // The values of the register the text fields complete from; read after
  // the register opened, away from the window's thread.
  static const std::vector<std::string>& CompletedFields();
  const TCompletionValues* CompletionOf(const std::string& field) const;
  bool CompletionReady() const { return completionReady_; }

 signals:
  // Emitted whenever something the enable rules look at may have changed
  // (table opened or closed, page switched, editing started or ended).
  void StateChanged();

 protected:
  void SetFileName(const std::string& path) { fileName_ = path; }
  // Kind frames call this from their constructor: declares the kind's
  // fields on dbMain, wires the rules, sets the grid columns.
  void SetupKind(CouponKindRules rules, std::vector<TGridColumn> columns);
  // The area under the common card where a kind adds its group.
  QGridLayout* KindArea() const { return kindArea_; }
  // The kind's area takes the card's spare height (a grid that fills the
  // card's lower part).
  void KindAreaFillsCard();
  // The table view's first fifteen columns, shared by every kind.
  static std::vector<TGridColumn> CommonColumns();
  // Adds a group heading and returns the grid its rows go into.
  QGridLayout* AddCardGroup(QGridLayout* parent, int row, int column, const QString& title);
  // A label and a control on the next row of a group.
  QLabel* AddCardRow(QGridLayout* group, const QString& label, QWidget* control);
  // Appends controls to the tab order.
  void AddCardControls(const std::vector<QWidget*>& controls);
  void BindControl(QWidget* control, const std::string& field);
  CouponTable* Coupons() const { return coupons_.get(); }

  // Table event handlers; a kind that needs more runs these first.
  virtual void DbMainAfterOpen();
  virtual void DbMainAfterScroll();
  virtual void DbMainAfterPost();
  virtual void DbMainAfterDelete();
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::shared_ptr<const TFrameServices> services_;
  void BuildViews();
  void BuildCard();
  // The certificate number with the lookup button beside it.
  QWidget* WithLookupButton(QWidget* control);
  // "К оплате:" and the amount, beside the certificate group.
  void BuildAmount(int width);
  void ShowStatus();
  // Runs the installed print handler; the status bar follows on every path.
  void Print(bool appendix2);
  void ShowTitle();
  void UpdateSumColour();
  void OpenTable();
  void ProcessPending();
  // Names in the status line the sibling registers a save could not read.
  void ShowUnreadSiblings(const std::vector<SiblingRegisters::Unreadable>& list);
  // The conversion's counter in the title panel.
  ConvertProgress ConvertProgressOnPanel();
  double CurrentSum();

  std::string fileName_;
  std::unique_ptr<CouponTable> coupons_;
  // Reads the completion values of the open register.
  void StartCompletionRead();
  void StopCompletionRead();
  void RememberSaved();
  // Enter passes over a field usually left blank, blank here and on the
  // coupon saved last.
  bool LeftBlankAgain(QWidget* control) const;
  // A passport's series or number, a single policy's number: typed whole.
  bool IsWholeNumber(const TDBEdit& edit, const QString& text) const;

  // The rules' findings and questions as the message family's boxes.
  std::unique_ptr<TFrameRuleReport> ruleReport_;
  // The other registers of the kind in the folder, for the question about
  // a coupon paid twice.
  SiblingRegisters siblings_;
  std::vector<std::shared_ptr<TCompletionValues>> completion_;
  QThread* completionReader_ = nullptr;
  std::shared_ptr<std::atomic<bool>> completionCancel_;
  bool completionReady_ = false;
  QGridLayout* cardLayout_ = nullptr;
  QGridLayout* kindArea_ = nullptr;
  std::vector<QWidget*> cardControls_;
  int sumColumn_ = -1;
  // The amount of the coupon before the edit, insert or delete under way,
  // so the footer follows without rereading the register.
  double sumBefore_ = 0;
  bool sumRed_ = true;
  QFileDialog* dlgExport_ = nullptr;
};

// What the program lends its frames, wired in one place by the shell. An
// empty member is a service the program does not offer.
struct TFrameServices {
  // The requisites the export and printing read.
  TSettingsStore* settings = nullptr;
  std::function<void(TCustFrame&, bool appendix2)> print;
  // The "..." button of the certificate number.
  std::function<void(TCustFrame&)> certificateLookup;
  std::function<bool(TCustFrame&, TCustFrame::Handover)> handoverCheck;
};

}  // namespace tilorm
