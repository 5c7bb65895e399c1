#include "registers/uCustFrame.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <type_traits>
#include <variant>

#include "core/errors.h"
#include "core/messages.h"
#include "core/text.h"
#include "registers/coupon_common.h"
#include "registers/export_content.h"
#include "registers/kinds.h"
#include "registers/layouts.h"
#include "registers/uCnvert.h"
#include "storage/dbfcreate.h"
#include "widgets/dbctrls.h"
#include "widgets/dbgrid.h"
#include "widgets/pagecontrol.h"
#include "widgets/qtext.h"

namespace tilorm {

namespace {

std::function<void(TCustFrame&)>& LookupHandler() {
  static std::function<void(TCustFrame&)> h;
  return h;
}

std::function<void(TCustFrame&, bool)>& PrintHandler() {
  static std::function<void(TCustFrame&, bool)> h;
  return h;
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

TSettingsStore*& Settings() {
  static TSettingsStore* store = nullptr;
  return store;
}

// The export dialog's file types: XML first, then DBF.
const QStringList& ExportFilters() {
  static const QStringList f = {QStringLiteral("Файлы xml (*.xml)"), QStringLiteral("Файлы dbf (*.dbf)")};
  return f;
}

// The busy cursor for as long as the object lives.
struct BusyCursor {
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

QLabel* BoldLabel(const QString& text, QWidget* parent = nullptr) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

}  // namespace

void TCustFrame::SetCertificateLookup(std::function<void(TCustFrame&)> lookup) {
  LookupHandler() = std::move(lookup);
}

TCustFrame::TCustFrame(QWidget* parent) : QWidget(parent) {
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
    if (!f || SameText(f->FieldName, "CHK")) UpdateSumColour();
  };
}

TCustFrame::~TCustFrame() {
  // The controls go before the table they show.
  dsmain.SetDataSet(nullptr);
  try {
    dbMain.Close();
  } catch (const std::exception&) {
  }
}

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
    dbMain.SortByField(field.empty() ? nullptr : &dbMain.FieldByName(field), order == TSortOrder::Descending);
  });
  connect(grdMain, &TDBGrid::DblClick, this, [this] {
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

QGridLayout* TCustFrame::AddCardGroup(QGridLayout* parent, int row, int column, const QString& title) {
  auto* box = new QWidget;
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 6);
  v->setSpacing(4);
  v->addWidget(BoldLabel(title, box));
  auto* g = new QGridLayout;
  g->setContentsMargins(10, 0, 0, 0);
  g->setHorizontalSpacing(8);
  g->setVerticalSpacing(3);
  g->setColumnStretch(1, 1);
  // Labels of every group line up.
  g->setColumnMinimumWidth(
      0, QFontMetrics(font()).horizontalAdvance(QStringLiteral("Дата постановки на учет")) + 8);
  v->addLayout(g);
  parent->addWidget(box, row, column, Qt::AlignTop);
  return g;
}

QLabel* TCustFrame::AddCardRow(QGridLayout* group, const QString& label, QWidget* control) {
  const int row = group->rowCount();
  QLabel* l = nullptr;
  if (!label.isEmpty()) {
    l = new QLabel(label);
    l->setBuddy(control);
    group->addWidget(l, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    group->addWidget(control, row, 1, Qt::AlignLeft);
  } else {
    group->addWidget(control, row, 0, 1, 2, Qt::AlignLeft);
  }
  return l;
}

void TCustFrame::BindControl(QWidget* control, const std::string& field) {
  control->setObjectName(QString::fromStdString("e_" + field));
  if (auto* c = dynamic_cast<TDBControl*>(control)) {
    c->SetDataSource(&dsmain);
    c->SetDataField(field);
  }
}

void TCustFrame::AddCardControls(const std::vector<QWidget*>& controls) {
  cardControls_.insert(cardControls_.end(), controls.begin(), controls.end());
  Nav->SetControls(cardControls_);
}

void TCustFrame::BuildCard() {
  auto* outer = new QVBoxLayout(tsCard);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(tsCard);
  scroll->setObjectName("sbCard");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  content->setObjectName("pnlCard");
  scroll->setWidget(content);
  outer->addWidget(scroll);
  cardLayout_ = new QGridLayout(content);
  cardLayout_->setContentsMargins(10, 8, 10, 8);
  cardLayout_->setHorizontalSpacing(24);
  cardLayout_->setVerticalSpacing(4);

  const QFontMetrics fm(font());
  auto widthFor = [&](int chars) { return fm.horizontalAdvance(QLatin1Char('0')) * chars + 16; };

  // The groups of the common fields: their place on the card and title.
  struct CardGroup {
    int row, column;
    const char* title;
  };
  static const CardGroup groups[] = {
      {0, 0, "Сертификат"},
      {1, 0, "Получатель"},
      {1, 1, "Удостоверение личности"},
      {2, 0, "Страховой полис"},
      {3, 0, "Листок нетрудоспособности"},
      {2, 1, "Обменная карта"},
  };
  // One row of a group, in the card's focus order. The control's class is
  // that of the member it fills; `chars` is its width in digits.
  using Slot = std::variant<TDBEdit * TCustFrame::*, TDBDateEdit * TCustFrame::*, TDBMemo * TCustFrame::*,
                            TDBComboBox * TCustFrame::*>;
  struct CardRow {
    int group;
    const char* label;
    const char* field;
    Slot slot;
    int chars;
    void (*fill)(TDBComboBox&, const QFontMetrics&) = nullptr;  // a list's items
    bool upper = false;
    const char* mask = nullptr;
    int maxChars = 0;
    int digitsOnly = 0;
    bool lookup = false;                       // the certificate lookup button beside it
    QLabel* TCustFrame::*labelSlot = nullptr;  // keeps the row's label
  };
  static const CardRow rows[] = {
      {.group = 0,
       .label = "Серия",
       .field = "SCERTIF",
       .slot = &TCustFrame::e_SCERTIF,
       .chars = 5,
       .fill =
           [](TDBComboBox& c, const QFontMetrics&) {
             std::vector<std::string> series;
             for (const char* s : CertificateSeries()) series.emplace_back(s);
             c.SetTextItems(series);
           }},
      {.group = 0,
       .label = "Номер",
       .field = "NCERTIF",
       .slot = &TCustFrame::e_NCERTIF,
       .chars = 9,
       .maxChars = 7,
       .lookup = true},
      {.group = 0, .label = "Дата выдачи", .field = "DCERTIF", .slot = &TCustFrame::e_DCERTIF, .chars = 11},
      {.group = 0,
       .label = "Дата постановки на учет",
       .field = "DREG",
       .slot = &TCustFrame::e_DREG,
       .chars = 11,
       .labelSlot = &TCustFrame::lbl_DREG},
      {.group = 1,
       .label = "СНИЛС",
       .field = "SNILS",
       .slot = &TCustFrame::e_SNILS,
       .chars = 15,
       .mask = "999-999-999 99; "},
      {.group = 1, .label = "Фамилия", .field = "LNAME", .slot = &TCustFrame::e_LNAME, .chars = 34},
      {.group = 1, .label = "Имя", .field = "FNAME", .slot = &TCustFrame::e_FNAME, .chars = 34},
      {.group = 1, .label = "Отчество", .field = "MNAME", .slot = &TCustFrame::e_MNAME, .chars = 34},
      {.group = 1, .label = "Дата рождения", .field = "BDATE", .slot = &TCustFrame::e_BDATE, .chars = 11},
      {.group = 1, .label = "Адрес", .field = "ADDRESS", .slot = &TCustFrame::e_ADDRESS, .chars = 40},
      {.group = 2,
       .label = "Название",
       .field = "TDOC",
       .slot = &TCustFrame::e_TDOC,
       .chars = 40,
       .fill =
           [](TDBComboBox& c, const QFontMetrics& fm) {
             std::vector<std::pair<std::string, std::string>> items;
             for (const DocumentType& d : DocumentTypes()) items.emplace_back(d.text, std::to_string(d.code));
             c.SetItems(items);
             c.setMinimumContentsLength(34);
             // The open list shows the longest document name whole.
             c.view()->setMinimumWidth(
                 fm.horizontalAdvance(QStringLiteral(
                     "Свидетельство о регистрации ходатайства о признании иммигранта беженцем")) +
                 40);
           }},
      {.group = 2, .label = "Серия", .field = "SDOC", .slot = &TCustFrame::e_SDOC, .chars = 12},
      {.group = 2, .label = "Номер", .field = "NDOC", .slot = &TCustFrame::e_NDOC, .chars = 12},
      {.group = 2, .label = "Дата выдачи", .field = "DDOC", .slot = &TCustFrame::e_DDOC, .chars = 11},
      {.group = 2, .label = "Выдано", .field = "ODOC", .slot = &TCustFrame::e_ODOC, .chars = 40},
      {.group = 3,
       .label = "Серия",
       .field = "SPOLICY",
       .slot = &TCustFrame::e_SPOLICY,
       .chars = 16,
       .upper = true},
      {.group = 3, .label = "Номер", .field = "NPOLICY", .slot = &TCustFrame::e_NPOLICY, .chars = 22},
      {.group = 4,
       .label = "Серия",
       .field = "SLEAF",
       .slot = &TCustFrame::e_SLEAF,
       .chars = 4,
       .upper = true},
      {.group = 4,
       .label = "Номер",
       .field = "NLEAF",
       .slot = &TCustFrame::e_NLEAF,
       .chars = 14,
       .digitsOnly = 12},
      {.group = 4, .label = "Дата выдачи", .field = "DLEAF", .slot = &TCustFrame::e_DLEAF, .chars = 11},
      {.group = 5, .label = "Номер", .field = "NCARD", .slot = &TCustFrame::e_NCARD, .chars = 12},
      {.group = 5, .label = "Дата выдачи", .field = "DCARD", .slot = &TCustFrame::e_DCARD, .chars = 11},
  };

  std::vector<QWidget*> controls;
  QGridLayout* g = nullptr;
  int group = -1;
  for (const CardRow& row : rows) {
    if (row.group != group) {
      if (group == 0) BuildAmount(widthFor(8));
      group = row.group;
      const CardGroup& where = groups[group];
      g = AddCardGroup(cardLayout_, where.row, where.column, QString::fromUtf8(where.title));
    }
    QWidget* control = std::visit(
        [&]<class T>(T* TCustFrame::*slot) -> QWidget* {
          auto* c = new T;
          this->*slot = c;
          if constexpr (std::is_same_v<T, TDBComboBox>) row.fill(*c, fm);
          if constexpr (std::is_same_v<T, TDBMemo>) c->SetVisibleLines(2);
          c->setFixedWidth(widthFor(row.chars));
          BindControl(c, row.field);
          if constexpr (std::is_same_v<T, TDBEdit>) {
            if (row.maxChars) c->SetMaxChars(row.maxChars);
            if (row.upper) c->SetCharCase(TEditCharCase::Upper);
            if (row.mask) c->SetEditMask(QString::fromUtf8(row.mask));
            if (row.digitsOnly) c->SetDigitsOnly(row.digitsOnly);
          }
          return c;
        },
        row.slot);
    controls.push_back(control);
    QLabel* label = nullptr;
    if (row.lookup) {
      label = AddCardRow(g, QString::fromUtf8(row.label), WithLookupButton(control));
      label->setBuddy(control);
    } else {
      label = AddCardRow(g, QString::fromUtf8(row.label), control);
    }
    if (row.labelSlot) this->*row.labelSlot = label;
  }

  kindArea_ = new QGridLayout;
  kindArea_->setContentsMargins(0, 0, 0, 0);
  kindArea_->setHorizontalSpacing(24);
  cardLayout_->addLayout(kindArea_, 4, 0, 1, 2);
  cardLayout_->setRowStretch(5, 1);
  cardLayout_->setColumnStretch(2, 1);

  Nav = new TCardNavigator(this);
  AddCardControls(controls);
}

QWidget* TCustFrame::WithLookupButton(QWidget* control) {
  btnLookup = new QToolButton;
  btnLookup->setObjectName("btnLookup");
  btnLookup->setText(QStringLiteral("..."));
  btnLookup->setToolTip(QStringLiteral("Справочник сертификатов"));
  btnLookup->setFocusPolicy(Qt::NoFocus);
  connect(btnLookup, &QToolButton::clicked, this, [this] {
    if (LookupHandler()) RunGuarded([this] { LookupHandler()(*this); });
  });
  auto* box = new QWidget;
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(2);
  h->addWidget(control);
  h->addWidget(btnLookup);
  return box;
}

void TCustFrame::BuildAmount(int width) {
  // The amount beside the certificate.
  auto* box = new QWidget;
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 4, 0, 0);
  lblSumCaption = BoldLabel(QStringLiteral("К оплате:"), box);
  lblSum = new TDBText(box);
  lblSum->setObjectName("lblSum");
  QFont f = lblSum->font();
  f.setBold(true);
  lblSum->setFont(f);
  lblSum->SetDataSource(&dsmain);
  lblSum->SetDataField("SUM");
  lblSum->setMinimumWidth(width);
  lblSum->OnShown = [this] { UpdateSumColour(); };
  h->addWidget(lblSumCaption);
  h->addWidget(lblSum);
  h->addStretch(1);
  cardLayout_->addWidget(box, 0, 1, Qt::AlignTop);
}

void TCustFrame::KindAreaFillsCard() {
  // Across the whole card width, and down to its bottom.
  cardLayout_->removeItem(kindArea_);
  cardLayout_->addLayout(kindArea_, 4, 0, 1, 3);
  cardLayout_->setRowStretch(5, 0);
  cardLayout_->setRowStretch(4, 1);
}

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

void TCustFrame::SetupKind(CouponKindRules rules, std::vector<TGridColumn> columns) {
  coupons_ = std::make_unique<CouponTable>(dbMain, std::move(rules));
  coupons_->Install();
  InstallConverter(dbMain, coupons_->Rules().kind, ConvertProgressOnPanel());
  // The rules' steps first, then what the window adds.
  auto beforeInsert = dbMain.BeforeInsert;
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
  sumColumn_ = grdMain->ColumnOfField("SUM");
}

// ---------------------------------------------------------------- state

bool TCustFrame::IsTableOpen() const { return dbMain.Active(); }

bool TCustFrame::IsEmpty() const { return !dbMain.Active() || dbMain.IsEmpty(); }

bool TCustFrame::IsEditing() const { return dbMain.IsEditing(); }

int TCustFrame::PageIndex() const { return Pgs->ActivePageIndex(); }

int TCustFrame::RegisterCode() const { return tilorm::RegisterCode(dbMain.TableName); }

std::string TCustFrame::CertificateKey() const {
  if (!coupons_ || !dbMain.Active()) return {};
  return tilorm::CertificateKey(coupons_->Record());
}

bool TCustFrame::SumShownRed() const { return sumRed_; }

double TCustFrame::CurrentSum() {
  TField* f = dbMain.Active() ? dbMain.FindField("SUM") : nullptr;
  if (!f) return 0;
  FieldValue v = f->Value();
  try {
    return v.IsNull() ? 0 : v.ToDouble();
  } catch (const std::exception&) {
    return 0;
  }
}

void TCustFrame::ShowStatus() {
  if (!dbMain.Active()) {
    SBPanel0->clear();
    return;
  }
  SBPanel0->setText(QStringLiteral("%1:%2").arg(dbMain.RecNo()).arg(dbMain.RecordCount()));
}

void TCustFrame::ShowTitle() {
  if (auto title = RegisterTitle(RegisterCode())) SBPanel1->setText(Q(*title));
}

void TCustFrame::UpdateSumColour() {
  long long chk = 0;
  if (TField* f = dbMain.Active() ? dbMain.FindField("CHK") : nullptr) {
    FieldValue v = f->Value();
    try {
      chk = v.IsNull() ? 0 : v.ToInt64();
    } catch (const std::exception&) {
    }
  }
  sumRed_ = chk != 1;
  QPalette pal = lblSum->palette();
  pal.setColor(QPalette::WindowText, sumRed_ ? QColor(Qt::red) : palette().color(QPalette::WindowText));
  lblSum->setPalette(pal);
}

void TCustFrame::ProcessPending() { QCoreApplication::processEvents(); }

ConvertProgress TCustFrame::ConvertProgressOnPanel() {
  // The counter is repainted a few times a second; user input waits until
  // the register is open.
  auto shown = std::make_shared<QElapsedTimer>();
  ConvertProgress p;
  p.step = [this, shown](int done, int total) {
    if (shown->isValid() && shown->elapsed() < 40 && done < total) return;
    SBPanel1->setText(Q(Format(kConvertProgress, done, total)));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    shown->start();
  };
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
  if (sumColumn_ >= 0)
    grdMain->SetFooterValue(sumColumn_, grdMain->FooterValue(sumColumn_) + CurrentSum() - sumBefore_);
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
  dbMain.SetExclusive(false);
  dbMain.Open();
}

void TCustFrame::OpenRegister(const std::string& path) {
  CloseRegister();
  dbMain.TableName = path;
  OpenTable();
  SetFileName(path);
  ShowStatus();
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
  if (dbMain.Active()) {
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
    const bool hold = dbMain.State() == TDataSetState::dsBrowse;
    if (hold) dbMain.DisableControls();
    try {
      grdMain->RecalcFooterSums();
    } catch (...) {
      if (hold) dbMain.EnableControls();
      throw;
    }
    if (hold) dbMain.EnableControls();
  } else
    grdMain->ClearFooter();
}

void TCustFrame::PackRegister() {
  if (!dbMain.Active()) return;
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
    s = content->sizeHint().expandedTo(content->minimumSizeHint());
  } else {
    s = p->minimumSizeHint();
  }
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
  if (Pgs->ActivePageIndex() != 1) Pgs->SetActivePageIndex(1);
  dbMain.Insert();
  UpdateSumColour();
  ProcessPending();
  if (QWidget* w = Nav->First()) w->setFocus(Qt::OtherFocusReason);
  emit StateChanged();
}

void TCustFrame::DeleteCoupon() {
  if (IsEmpty()) return;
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

void TCustFrame::SetPrintHandler(std::function<void(TCustFrame&, bool)> handler) {
  PrintHandler() = std::move(handler);
}

void TCustFrame::Print(bool appendix2) {
  if (!PrintHandler()) {
    InfoBox("Печать в этой сборке недоступна.");
    return;
  }
  try {
    PrintHandler()(*this, appendix2);
  } catch (...) {
    ShowStatus();
    throw;
  }
  ShowStatus();
}

void TCustFrame::PrintRegister() { Print(false); }

void TCustFrame::PrintAppendix2() {
  if (FrameId() == 1) Print(true);
}

void TCustFrame::PostRecord() {
  if (dbMain.IsEditing()) dbMain.Post();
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

bool TCustFrame::QuerySaveChanges() {
  if (IsEditing()) {
    if (YesNo("Записать изменения?"))
      PostRecord();
    else
      CancelRecord();
    emit StateChanged();
  }
  return !IsEditing();
}

// ---------------------------------------------------------------- export

void TCustFrame::SetSettingsStore(TSettingsStore* store) { Settings() = store; }

TSettingsStore* TCustFrame::SettingsStore() { return Settings(); }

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
      ExportXml(name);
    else
      ExportDbf(name);
    return;
  }
}

void TCustFrame::ExportXml(const std::string& fileName) {
  if (!coupons_ || !dbMain.Active()) throw Exception("Реестр не открыт");
  BusyCursor busy;
  WriteSubmission(dbMain, DocumentKind(coupons_->Rules().kind, RegisterCode()), SettingsStore(), fileName);
}

void TCustFrame::ExportDbf(const std::string& fileName) {
  if (!dbMain.Active()) throw Exception("Реестр не открыт");
  dbMain.Close();
  std::exception_ptr failure;
  dbf::PackResult result = dbf::PackResult::Packed;
  {
    BusyCursor busy;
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
