/*
 * A widget that shows one register table both as a grid page and as a card page, and runs the
 * commands on it: open, create, close, refresh, pack, insert, delete, post, print. The table's
 * event handlers keep the status bar and the grid's SUM footer up to date. The footer changes
 * incrementally, from the sum captured before an insert, edit or delete. SetupKind installs a
 * register kind's rules and the version converter on the table, then wraps the window's own
 * handlers around theirs. TFrameRuleReport turns rule findings into message boxes and remembers
 * payment answers while one save runs. Print and handover checks go through injected services that
 * default to an empty set.
 */
#include "registers/uCustFrame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/errors.h"
#include "core/messages.h"
#include "core/text.h"
#include "registers/coupon_common.h"
#include "registers/kinds.h"
#include "registers/uCnvert.h"
#include "storage/dbfcreate.h"
#include "widgets/dbctrls.h"
#include "widgets/dbgrid.h"
#include "widgets/pagecontrol.h"
#include "widgets/qtext.h"

namespace tilorm {

namespace {

// One shared empty instance, so services_ is never null and callers test only its members.
const std::shared_ptr<const TFrameServices>& NoServices() {
  static const auto none = std::make_shared<const TFrameServices>();
  return none;
}

// The row icon of the table view: a small coupon.
QIcon CouponIcon() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(70, 90, 130), 1));
  p.setBrush(QColor(235, 242, 252));
  p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1.5, 1.5);
  p.setPen(QPen(QColor(120, 140, 170), 1));
  p.drawLine(QPointF(4, 6.5), QPointF(12, 6.5));
  p.drawLine(QPointF(4, 9.5), QPointF(9, 9.5));
  return QIcon(pm);
}

// The mark over the icon of a payable coupon.
QIcon PayableMark() {
  // The tick is drawn first wide in white and then narrower in green, so a white outline keeps it
  // visible over the row icon.
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath tick;
  tick.moveTo(8.5, 11);
  tick.lineTo(11, 14);
  tick.lineTo(15.5, 7.5);
  p.setPen(QPen(QColor(255, 255, 255), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(tick);
  p.setPen(QPen(QColor(20, 140, 40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(tick);
  return QIcon(pm);
}

}  // namespace

// The rules' findings and questions as the message family's boxes; after a
// box the focus goes to the field it is about. Within one save a payment
// question already answered for the same row and reason gets the same answer
// without asking again (the list's rows are checked when posted and once
// more by the save); the next save asks anew.
class TFrameRuleReport : public MessageRuleReport {
 public:
  explicit TFrameRuleReport(TCustFrame& frame) : frame_(frame) {}
  void Failed(const RuleFinding& finding) override {
    MessageRuleReport::Failed(finding);
    FocusLater(finding);
  }
  // An answer is reused only while a save runs, and only for the same child row and reason;
  // outside a save every question is asked.
  bool SaveUnpayable(const RuleFinding& finding) override {
    if (saving_)
      for (const Answer& a : answered_)
        if (a.row == finding.childRow && a.reason == finding.reason) return a.yes;
    const bool yes = MessageRuleReport::SaveUnpayable(finding);
    if (saving_) answered_.push_back({finding.childRow, finding.reason, yes});
    // Only a refusal moves the focus, to the field that made the coupon unpayable.
    if (!yes) FocusLater(finding);
    return yes;
  }
  void BeginSave() {
    saving_ = true;
    answered_.clear();
  }
  void EndSave() {
    saving_ = false;
    answered_.clear();
  }

 private:
  struct Answer {
    int row;
    std::string reason;
    bool yes;
  };
  // The frame is the timer's context, so the call is dropped if the frame is destroyed first. The
  // finding is copied into the lambda because the caller's object does not outlive the call.
  void FocusLater(const RuleFinding& finding) {
    // After the save has unwound: moving the focus during it would leave a
    // control in the middle of the post.
    QTimer::singleShot(0, &frame_, [f = &frame_, finding] { f->FocusFinding(finding); });
  }
  TCustFrame& frame_;
  std::vector<Answer> answered_;
  bool saving_ = false;
};

// The Before handlers keep the record's SUM before it changes: 0 for an insert, the current value
// for an edit or delete. AfterPost and AfterDelete adjust the footer by the difference.
TCustFrame::TCustFrame(QWidget* parent)
    : QWidget(parent), ruleReport_(std::make_unique<TFrameRuleReport>(*this)) {
  services_ = NoServices();
  dbMain.Name = "dbMain";
  dbMain.SetExclusive(false);
  dsmain.SetDataSet(&dbMain);
  BuildViews();
  BuildCard();

  dbMain.BeforeInsert = [this](TDataSet&) { sumBefore_ = 0; };
  dbMain.BeforeEdit = [this](TDataSet&) { sumBefore_ = CurrentSum(); };
  dbMain.BeforeDelete = [this](TDataSet&) { sumBefore_ = CurrentSum(); };
  dbMain.AfterOpen = [this](TDataSet&) { DbMainAfterOpen(); };
  dbMain.AfterScroll = [this](TDataSet&) { DbMainAfterScroll(); };
  dbMain.AfterPost = [this](TDataSet&) { DbMainAfterPost(); };
  dbMain.AfterDelete = [this](TDataSet&) { DbMainAfterDelete(); };
  dbMain.AfterCancel = [this](TDataSet&) {
    ShowStatus();
    emit StateChanged();
  };
  dsmain.OnStateChange = [this](TDataSource&) { emit StateChanged(); };
  dsmain.OnDataChange = [this](TDataSource&, TField* f) {
    // A change not tied to one field, or one to CHK, recolours the sum.
    if (!f || SameText(f->FieldName, "CHK")) UpdateSumColour();
  };
}

// The completion read stops before the table closes, so it does not outlive the register it reads.
TCustFrame::~TCustFrame() {
  StopCompletionRead();
  // The controls go before the table they show.
  dsmain.SetDataSet(nullptr);
  try {
    dbMain.Close();
  } catch (const std::exception&) {
    // a destructor has nobody to tell; the register is left as the file holds it
  }
}

// Page 0 is the grid with its status bar. Page 1 is created here only as an empty card page.
void TCustFrame::BuildViews() {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  Pgs = new TPageControl(this);
  lay->addWidget(Pgs);

  tsGrid = new QWidget;
  auto* gl = new QVBoxLayout(tsGrid);
  gl->setContentsMargins(0, 0, 0, 0);
  gl->setSpacing(0);
  grdMain = new TDBGrid(tsGrid);
  grdMain->setObjectName("grdMain");
  grdMain->SetDataSource(&dsmain);
  grdMain->SetRowIcon(CouponIcon(), PayableMark(), "CHK");
  grdMain->SetSortHandler([this](const std::string& field, TSortOrder order) {
    // An empty field name is passed to SortByField as no field.
    dbMain.SortByField(field.empty() ? nullptr : &dbMain.FieldByName(field), order == TSortOrder::Descending);
  });
  connect(grdMain, &TDBGrid::DblClick, this, [this] {
    // RunGuarded wraps the view switch, because leaving the card can post a record and fail.
    if (!IsEmpty()) RunGuarded([this] { ToggleView(); });
  });
  gl->addWidget(grdMain, 1);
  SB = new QStatusBar(tsGrid);
  SB->setSizeGripEnabled(false);
  SBPanel0 = new QLabel(SB);
  SBPanel0->setMinimumWidth(80);
  SBPanel1 = new QLabel(SB);
  SBPanel1->setMinimumWidth(80);
  SB->addWidget(SBPanel0);
  SB->addWidget(SBPanel1, 1);
  gl->addWidget(SB);
  Pgs->AddPage(tsGrid, "tsGrid");

  tsCard = new QWidget;
  Pgs->AddPage(tsCard, "tsCard");
  Pgs->SetActivePageIndex(0);
}

// Titles are a group and a column joined by "|". Where a width is given, it sets the column's
// width.
std::vector<TGridColumn> TCustFrame::CommonColumns() {
  std::vector<TGridColumn> c = {
      GridColumn("cCERTIF", QStringLiteral("Сертификат|Номер"), 82),
      GridColumn("DCERTIF", QStringLiteral("Сертификат|Дата")),
      GridColumn("SNILS", QStringLiteral("Получатель|СНИЛС")),
      GridColumn("FIO", QStringLiteral("Получатель|ФИО"), 200),
      GridColumn("BDATE", QStringLiteral("Получатель|Дата рождения")),
      GridColumn("ADDRESS", QStringLiteral("Получатель|Адрес места жительства"), 421),
      GridColumn("SDOC", QStringLiteral("Паспорт|Серия")),
      GridColumn("NDOC", QStringLiteral("Паспорт|Номер")),
      GridColumn("DDOC", QStringLiteral("Паспорт|Дата выдачи")),
      GridColumn("ODOC", QStringLiteral("Паспорт|Выдан"), 445),
      GridColumn("SPOLICY", QStringLiteral("Страховой полис|Серия")),
      GridColumn("NPOLICY", QStringLiteral("Страховой полис|Номер")),
      GridColumn("SLEAF", QStringLiteral("Листок нетрудоспособности|Серия"), 38),
      GridColumn("NLEAF", QStringLiteral("Листок нетрудоспособности|Номер")),
      GridColumn("DLEAF", QStringLiteral("Листок нетрудоспособности|Дата")),
  };
  c[0].titleAlignment = Qt::AlignRight;
  return c;
}

// Must come before any register is opened, since it installs the rules and the converter that Open
// may run.
void TCustFrame::SetupKind(CouponKindRules rules, std::vector<TGridColumn> columns) {
  coupons_ = std::make_unique<CouponTable>(dbMain, std::move(rules));
  coupons_->SetReport(ruleReport_.get());
  coupons_->SetSiblings(&siblings_);
  siblings_.OnUnreadable = [this](const std::vector<SiblingRegisters::Unreadable>& list) {
    ShowUnreadSiblings(list);
  };
  coupons_->Install();
  InstallConverter(dbMain, coupons_->Rules().kind, ConvertProgressOnPanel());
  // The rules' steps first, then what the window adds.
  auto beforeInsert = dbMain.BeforeInsert;
  // Whatever BeforeInsert and AfterOpen hold after Install is called first. The window's step then
  // runs last.
  dbMain.BeforeInsert = [this, beforeInsert](TDataSet& ds) {
    beforeInsert(ds);
    sumBefore_ = 0;
  };
  auto afterOpen = dbMain.AfterOpen;
  dbMain.AfterOpen = [this, afterOpen](TDataSet& ds) {
    afterOpen(ds);
    DbMainAfterOpen();
  };
  for (auto& c : columns)
    if (SameText(c.fieldName, "SUM")) c.footerSum = true;
  grdMain->SetColumns(std::move(columns));
  // -1 when the kind has no SUM column; every footer update checks for that.
  sumColumn_ = grdMain->ColumnOfField("SUM");
}

// ---------------------------------------------------------------- state

bool TCustFrame::IsTableOpen() const { return dbMain.Active(); }

// A closed table counts as empty.
bool TCustFrame::IsEmpty() const { return !dbMain.Active() || dbMain.IsEmpty(); }

bool TCustFrame::IsEditing() const { return dbMain.IsEditing(); }

int TCustFrame::PageIndex() const { return Pgs->ActivePageIndex(); }

int TCustFrame::RegisterCode() const { return tilorm::RegisterCode(dbMain.TableName); }

// Empty when no kind has been set up or the table is closed.
std::string TCustFrame::CertificateKey() const {
  if (!coupons_ || !dbMain.Active()) return {};
  return tilorm::CertificateKey(coupons_->Record());
}

bool TCustFrame::SumShownRed() const { return sumRed_; }

double TCustFrame::CurrentSum() {
  TField* f = dbMain.Active() ? dbMain.FindField("SUM") : nullptr;
  if (!f) return 0;
  // A SUM that is missing or not a number counts as 0.
  return f->Value().TryDouble().value_or(0);
}

void TCustFrame::ShowStatus() {
  if (!dbMain.Active()) {
    SBPanel0->clear();
    return;
  }
  // Shown as position and count, e.g. "3:120" on the third of 120 records.
  SBPanel0->setText(QStringLiteral("%1:%2").arg(dbMain.RecNo()).arg(dbMain.RecordCount()));
}

void TCustFrame::ShowTitle() {
  if (auto title = RegisterTitle(RegisterCode())) SBPanel1->setText(Q(*title));
}

void TCustFrame::UpdateSumColour() {
  long long chk = 0;
  if (TField* f = dbMain.Active() ? dbMain.FindField("CHK") : nullptr)
    chk = f->Value().TryInt64().value_or(0);
  // Red unless CHK is exactly 1; a missing or non-integer CHK reads as 0, so the sum shows red.
  sumRed_ = chk != 1;
  QPalette pal = lblSum->palette();
  pal.setColor(QPalette::WindowText, sumRed_ ? QColor(Qt::red) : palette().color(QPalette::WindowText));
  lblSum->setPalette(pal);
}

void TCustFrame::ShowUnreadSiblings(const std::vector<SiblingRegisters::Unreadable>& list) {
  // A panel of its own, kept until a later look reads them all: the clerk
  // may be on the card, and the counter and the title stay in view.
  if (!SBSiblings) {
    // No panel is made for an empty list. Once made, it is kept and only hidden.
    if (list.empty()) return;
    SBSiblings = new QLabel(SB);
    SBSiblings->setObjectName("SBSiblings");
    SB->addWidget(SBSiblings, 2);
  }
  std::string names, reasons;
  for (const auto& u : list) {
    names += (names.empty() ? "" : ", ") + u.file;
    reasons += (reasons.empty() ? "" : "\n") + u.file + ": " + u.reason;
  }
  // The singular or plural wording is chosen by count: two files a.001 and b.002 give "Не
  // прочитаны реестры a.001, b.002", with each reason on its own line in the tooltip.
  SBSiblings->setText(
      list.empty()
          ? QString()
          : Q(Format(list.size() > 1 ? "Не прочитаны реестры %s" : "Не прочитан реестр %s", names.c_str())));
  SBSiblings->setToolTip(Q(reasons));
  SBSiblings->setVisible(!list.empty());
}

// User input is processed here as well, unlike during a conversion.
void TCustFrame::ProcessPending() { QCoreApplication::processEvents(); }

ConvertProgress TCustFrame::ConvertProgressOnPanel() {
  // The counter is repainted a few times a second; user input waits until
  // the register is open.
  auto shown = std::make_shared<QElapsedTimer>();
  ConvertProgress p;
  p.step = [this, shown](int done, int total) {
    // Steps within 40 ms of the last shown one are skipped, except the final one (done == total),
    // so the last count is always seen. The timer is shared, so copies of the handler throttle
    // together.
    if (shown->isValid() && shown->elapsed() < 40 && done < total) return;
    SBPanel1->setText(Q(Format(kConvertProgress, done, total)));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    shown->start();
  };
  // Per ConvertProgress, this also runs after a failed copy, so the panel never keeps a stale
  // count.
  p.finished = [this] { SBPanel1->clear(); };
  return p;
}

// ---------------------------------------------------------------- events

void TCustFrame::DbMainAfterOpen() {
  ShowTitle();
  RecalcTotals();
}

void TCustFrame::DbMainAfterScroll() { ShowStatus(); }

void TCustFrame::DbMainAfterPost() {
  RememberSaved();
  if (sumColumn_ >= 0)
    grdMain->SetFooterValue(sumColumn_, grdMain->FooterValue(sumColumn_) + CurrentSum() - sumBefore_);
  // Cleared so a later post without a Before event cannot apply a stale value.
  sumBefore_ = 0;
  ShowStatus();
  emit StateChanged();
}

void TCustFrame::DbMainAfterDelete() {
  if (sumColumn_ >= 0) grdMain->SetFooterValue(sumColumn_, grdMain->FooterValue(sumColumn_) - sumBefore_);
  sumBefore_ = 0;
  ShowStatus();
  emit StateChanged();
}

// ---------------------------------------------------------------- lifecycle

void TCustFrame::OpenTable() {
  // Shared mode is set on every open, so the completion reader and other workstations can open the
  // same file.
  dbMain.SetExclusive(false);
  dbMain.Open();
}

// Any open register is closed first. Open may convert an older version through the converter
// SetupKind installed, showing progress on the panel.
void TCustFrame::OpenRegister(const std::string& path) {
  CloseRegister();
  dbMain.TableName = path;
  OpenTable();
  SetFileName(path);
  ShowStatus();
  StartCompletionRead();
  emit StateChanged();
}

void TCustFrame::CreateRegister(const std::string& path) {
  CloseRegister();
  dbMain.TableName = path;
  dbMain.CreateTable();
  OpenTable();
  SetFileName(path);
  ShowStatus();
  emit StateChanged();
}

void TCustFrame::CloseRegister() {
  StopCompletionRead();
  if (dbMain.Active()) {
    // Unsaved changes are cancelled, not posted.
    if (dbMain.IsEditing()) dbMain.Cancel();
    dbMain.Close();
  }
  Pgs->SetActivePageIndex(0);
  SBPanel0->clear();
  SBPanel1->clear();
  grdMain->ClearFooter();
  emit StateChanged();
}

void TCustFrame::RefreshData() {
  // Only from the grid page, so a record being edited on the card is not reloaded under the clerk.
  if (!dbMain.Active() || PageIndex() != 0) return;
  dbMain.Refresh();
  RecalcTotals();
  ShowStatus();
  emit StateChanged();
}

void TCustFrame::RecalcTotals() {
  if (sumColumn_ < 0) return;
  if (dbMain.Active()) {
    // Held still, the table reads the register in large blocks; only while
    // browsing, so that no control being edited is told to reload.
    if (dbMain.State() == TDataSetState::dsBrowse) {
      ControlsHeld held(dbMain);
      grdMain->RecalcFooterSums();
    } else {
      grdMain->RecalcFooterSums();
    }
  } else
    grdMain->ClearFooter();
}

// The table is closed for the pack and reopened before any failure is reported. A failure is
// rethrown only after the reopen, and a register in use elsewhere becomes an exception.
void TCustFrame::PackRegister() {
  if (!dbMain.Active()) return;
  // The pack needs the register to itself: the completion reader's own
  // open would make it look in use.
  StopCompletionRead();
  dbMain.Close();
  std::exception_ptr failure;
  dbf::PackResult result = dbf::PackResult::Packed;
  try {
    result = dbMain.PackTable();
  } catch (...) {
    failure = std::current_exception();
  }
  // The register is open again whatever the pack did.
  OpenTable();
  ShowStatus();
  StartCompletionRead();
  emit StateChanged();
  if (failure) std::rethrow_exception(failure);
  if (result == dbf::PackResult::InUse)
    throw Exception("Реестр используется другим пользователем, упаковка не выполнена.");
}

namespace {
constexpr int kMaxCardWidth = 1000;
constexpr int kMaxCardHeight = 540;
}  // namespace

void TCustFrame::AdjustMinSize(int page) {
  QWidget* p = Pgs->Page(page);
  if (!p) return;
  QSize s;
  if (page == 1) {
    auto* scroll = p->findChild<QScrollArea*>("sbCard");
    QWidget* content = scroll ? scroll->widget() : p;
    // The card measures its scroll area's content, so the size covers the whole card and not just
    // the visible part.
    s = content->sizeHint().expandedTo(content->minimumSizeHint());
  } else {
    s = p->minimumSizeHint();
  }
  // Margins are added, e.g. content of 1200 x 700 gives 1216 x 721, which the card page caps at
  // 1000 x 540.
  int w = s.width() + 16, h = s.height() + 16 + 5;
  // The card scrolls inside a smaller frame: the main window around it
  // still fits a 1024 x 768 screen.
  if (page == 1) {
    w = std::min(w, kMaxCardWidth);
    h = std::min(h, kMaxCardHeight);
  }
  // Applied once the docking that asked for it is over.
  QTimer::singleShot(0, this, [this, w, h] { setMinimumSize(w, h); });
}

// ---------------------------------------------------------------- commands

void TCustFrame::InsertCoupon() {
  // The card page is shown before the insert, and pending events are processed so that it is laid
  // out before focus moves.
  if (Pgs->ActivePageIndex() != 1) Pgs->SetActivePageIndex(1);
  dbMain.Insert();
  UpdateSumColour();
  ProcessPending();
  // The series rarely changes: typing starts at the number.
  QWidget* start = e_NCERTIF && e_NCERTIF->isVisibleTo(this) ? e_NCERTIF : Nav->First();
  // As Tab would: the field's text is selected, so typing replaces it.
  if (start) start->setFocus(Qt::TabFocusReason);
  emit StateChanged();
}

void TCustFrame::DeleteCoupon() {
  if (IsEmpty()) return;
  // Deletes only after the clerk confirms.
  if (YesNo("Удалить запись?")) dbMain.Delete();
  emit StateChanged();
}

void TCustFrame::ToggleView() {
  if (Pgs->ActivePageIndex() == 0) {
    Pgs->SetActivePageIndex(1);
    UpdateSumColour();
    if (QWidget* w = Nav->First()) w->setFocus(Qt::OtherFocusReason);
  } else if (QuerySaveChanges()) {
    Pgs->SetActivePageIndex(0);
    grdMain->setFocus(Qt::OtherFocusReason);
  }
  ProcessPending();
  emit StateChanged();
}

void TCustFrame::UseServices(std::shared_ptr<const TFrameServices> services) {
  // Passing null restores the empty set instead of leaving services_ null.
  services_ = services ? std::move(services) : NoServices();
}

TSettingsStore* TCustFrame::SettingsStore() const { return services_->settings; }

bool TCustFrame::MayHandOver(Handover what) {
  // Without a check, every handover is allowed.
  return !services_->handoverCheck || services_->handoverCheck(*this, what);
}

void TCustFrame::Print(bool appendix2) {
  if (!services_->print) {
    InfoBox("Печать в этой сборке недоступна.");
    return;
  }
  if (!MayHandOver(Handover::Print)) return;
  // The status is refreshed whether printing succeeds or throws; the exception still propagates.
  try {
    services_->print(*this, appendix2);
  } catch (...) {
    ShowStatus();
    throw;
  }
  ShowStatus();
}

void TCustFrame::PrintRegister() { Print(false); }

void TCustFrame::PrintAppendix2() {
  // Only frame 1 has an appendix 2; otherwise the call does nothing.
  if (FrameId() == 1) Print(true);
}

void TCustFrame::PostRecord() {
  if (!dbMain.IsEditing()) return;
  // Brackets the post so that a question asked for both the post and the save is answered once.
  // EndSave runs on failure too, so the next save asks anew.
  ruleReport_->BeginSave();
  try {
    dbMain.Post();
  } catch (...) {
    ruleReport_->EndSave();
    throw;
  }
  ruleReport_->EndSave();
}

void TCustFrame::CancelRecord() {
  if (dbMain.IsEditing()) dbMain.Cancel();
}

void TCustFrame::PostIfEditing() {
  if (IsEditing()) PostRecord();
  emit StateChanged();
}

void TCustFrame::CancelIfEditing() {
  if (IsEditing()) CancelRecord();
  emit StateChanged();
}

namespace {
// The position of a physical record in the main view, -1 when it has none.
int ViewIndexOf(TmDbfTable& table, int recNo) {
  // A linear scan giving a 0-based position; callers add 1 for SetRecNo.
  const auto& entries = table.MainView().Entries();
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].PhysRecNo == recNo) return static_cast<int>(i);
  return -1;
}
}  // namespace

// Returns false when the clerk keeps editing or the record is not in the view. A record missing on
// the grid page is looked up once more after a re-read; on the card RefreshData does nothing, so
// no re-read is tried.
bool TCustFrame::ShowCoupon(int recNo, int childRow, const std::string& field) {
  if (!dbMain.Active()) throw Exception("Реестр не открыт");
  if (!QuerySaveChanges()) return false;
  int index = ViewIndexOf(dbMain, recNo);
  if (index < 0 && PageIndex() == 0) {
    // Added by another workstation since the table was last read.
    RefreshData();
    index = ViewIndexOf(dbMain, recNo);
  }
  if (index < 0) {
    InfoBox("Талона нет в реестре: возможно, он удалён на другом рабочем месте. Перечитайте данные.");
    return false;
  }
  dbMain.SetRecNo(index + 1);
  if (PageIndex() == 0) ToggleView();
  QWidget* target = nullptr;
  auto* childGrid = tsCard->findChild<TDBGrid*>("grdChild");
  if (childRow > 0 && childGrid && childGrid->DataSource() && childGrid->DataSource()->DataSet()) {
    TDataSet& rows = *childGrid->DataSource()->DataSet();
    if (childRow <= rows.RecordCount()) {
      rows.SetRecNo(childRow);
      // childRow is 1-based, while the model's rows start at 0. A field without a column in the
      // child grid falls back to column 0.
      const int column = std::max(0, childGrid->ColumnOfField(field));
      childGrid->setCurrentIndex(childGrid->model()->index(childRow - 1, column));
      target = childGrid;
    }
  } else if (!field.empty()) {
    target = tsCard->findChild<QWidget*>(Q("e_" + field));
  }
  // A hidden or disabled target falls back to the card's first control.
  if (!target || !target->isVisibleTo(tsCard) || !target->isEnabled()) target = Nav->First();
  window()->activateWindow();
  if (target) target->setFocus(Qt::OtherFocusReason);
  ProcessPending();
  emit StateChanged();
  return true;
}

bool TCustFrame::QuerySaveChanges() {
  if (IsEditing()) {
    if (YesNo("Записать изменения?"))
      PostRecord();
    else
      CancelRecord();
    emit StateChanged();
  }
  // True only when no record is left being edited.
  return !IsEditing();
}

}  // namespace tilorm
