// guide_shots: takes the guide's pictures from the real program.
//
//   guide_shots OUTDIR
//
// Builds sample registers in OUT/ beside itself, starts the main window as
// the program does, and walks through the windows and dialogs the guide
// shows, saving one PNG each into OUTDIR. Run it under Xvfb with the xcb
// platform (scripts/guide.sh does): popups and modal dialogs need a real
// display.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "core/clock.h"
#include "core/dates.h"
#include "core/text.h"
#include "registers/coupon_table.h"
#include "registers/export_content.h"
#include "registers/kinds.h"
#include "registers/layouts.h"
#include "registers/uCustFrame.h"
#include "report/preview.h"
#include "shell/shell_app.h"
#include "shell/uDM.h"
#include "shell/uMain.h"
#include "shell/ufmdict.h"
#include "storage/fileio.h"
#include "storage/mtdbf.h"
#include "widgets/dbctrls.h"
#include "widgets/dbgrid.h"
#include "widgets/msgbox_qt.h"

using namespace tilorm;
namespace fs = std::filesystem;

namespace {

QString g_outDir;
int g_failures = 0;

// Lets the window system paint what was just shown.
void Settle(int ms = 250) {
  for (int waited = 0; waited < ms; waited += 25) {
    QApplication::processEvents();
    QTest::qWait(25);
  }
}

void Save(const QPixmap& pixmap, const char* name) {
  const QString path = g_outDir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png");
  if (pixmap.isNull() || !pixmap.save(path)) {
    std::fprintf(stderr, "guide_shots: %s not taken\n", name);
    ++g_failures;
    return;
  }
  std::printf("%s\n", qPrintable(path));
}

void Shot(QWidget* w, const char* name) {
  Settle();
  if (!w) {
    std::fprintf(stderr, "guide_shots: no window for %s\n", name);
    ++g_failures;
    return;
  }
  Save(w->grab(), name);
}

// A piece of the screen: for a window with its open menu or popup, which a
// widget's own picture leaves out.
void ScreenShot(const QRect& area, const char* name) {
  Settle();
  QScreen* s = QGuiApplication::primaryScreen();
  Save(s->grabWindow(0, area.x(), area.y(), area.width(), area.height()), name);
}

// Runs `trigger`, which opens a modal window; once that window is up,
// `onModal` gets it and must close it (or open the next one and close it
// later). A window that never comes fails the shot instead of hanging.
void WhenModal(const std::function<void()>& trigger, const std::function<void(QWidget*)>& onModal,
               const char* what) {
  QWidget* before = QApplication::activeModalWidget();
  auto* timer = new QTimer;
  int* tries = new int(0);
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, [=] {
    QWidget* m = QApplication::activeModalWidget();
    if (m && m != before && m->isVisible()) {
      timer->stop();
      timer->deleteLater();
      delete tries;
      Settle(300);
      std::printf("  %s: %s \"%s\"\n", what, m->metaObject()->className(), qPrintable(m->windowTitle()));
      onModal(m);
      return;
    }
    if (++*tries > 100) {
      timer->stop();
      timer->deleteLater();
      delete tries;
      std::fprintf(stderr, "guide_shots: %s did not open\n", what);
      ++g_failures;
    }
  });
  timer->start();
  trigger();
}

// Keys reach a window that is active. (The walk runs commands through their
// actions: a window without a window manager around it is not always made
// active again after a modal dialog.)
void Activate(QWidget* w) {
  QWidget* top = w->window();
  if (top->isActiveWindow() || top->windowType() == Qt::Popup) return;
  top->activateWindow();
  if (!QTest::qWaitForWindowActive(top, 2000)) std::fprintf(stderr, "guide_shots: a window stays inactive\n");
}

void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Activate(w);
  QTest::keyClick(w, key, mods);
}

// Types any text as key presses (QTest's keyClicks takes Latin-1 only).
void Type(QWidget* w, const QString& text) {
  for (QChar c : text) {
    auto code = static_cast<Qt::Key>(c.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, w, code, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, w, code, QString(c), Qt::NoModifier);
  }
}

void CloseByEscape(QWidget* m) { Key(m, Qt::Key_Escape); }

// ---------------------------------------------------------------- samples

// A SNILS with its check number, from nine digits.
std::string Snils(long long nine) {
  int d[9];
  for (int i = 8; i >= 0; --i, nine /= 10) d[i] = int(nine % 10);
  int sum = 0;
  for (int k = 0; k < 9; ++k) sum += (9 - k) * d[k];
  int check = sum % 101;
  if (check == 100) check = 0;
  return Format("%d%d%d-%d%d%d-%d%d%d %02d", d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], check);
}

struct Woman {
  const char* last;
  const char* first;
  const char* middle;
  int by, bm, bd;
  const char* address;
};

const Woman kWomen[] = {
    {"Иванова", "Анна", "Сергеевна", 1982, 5, 12, "г. Тверь, ул. Советская, д. 12, кв. 4"},
    {"Петрова", "Мария", "Ивановна", 1985, 1, 23, "г. Тверь, пр-т Победы, д. 7, кв. 31"},
    {"Сидорова", "Елена", "Петровна", 1979, 11, 2, "г. Тверь, ул. Горького, д. 40"},
    {"Кузнецова", "Ольга", "Николаевна", 1988, 7, 30, "Калининский р-н, д. Горютино, д. 3"},
    {"Смирнова", "Татьяна", "Андреевна", 1990, 3, 8, "г. Тверь, ул. Вагжанова, д. 5, кв. 9"},
    {"Попова", "Наталья", "Викторовна", 1984, 9, 17, "г. Тверь, ул. Трудолюбия, д. 21, кв. 2"},
    {"Васильева", "Ирина", "Олеговна", 1986, 12, 1, "г. Тверь, Смоленский пер., д. 8"},
    {"Соколова", "Юлия", "Александровна", 1991, 6, 14, "г. Тверь, ул. Озерная, д. 2, кв. 60"},
};
constexpr int kWomenCount = int(sizeof kWomen / sizeof kWomen[0]);

const char* const kChildFirst[] = {"Иван", "Мария", "Дмитрий", "Анастасия", "Алексей", "Софья"};
const char* const kChildMiddle[] = {"Петрович", "Андреевна", "Сергеевич", "Игоревна", "Олегович", "Павловна"};

int Day(int y, int m, int d) { return EncodeDate(y, m, d); }

// One register of sample coupons, written through the table as the program
// writes it (the checks are those of a conversion: the samples are valid).
void MakeSample(const std::string& path, int count, int firstNumber = 2345601) {
  const KindInfo* info = FindKindOfFile(path);
  const RegisterKind kind = info->kind;
  const bool c31 = kind == RegisterKind::Coupon31, c32 = kind == RegisterKind::Coupon32;
  TmDbfTable t;
  t.Name = "dbMain";
  t.TableName = path;
  t.SetExclusive(false);
  CouponTable coupons(t, RulesOf(kind));
  coupons.Install();
  t.CreateTable();
  t.Open();
  t.SetConverting(true);
  for (int n = 0; n < count; ++n) {
    const Woman& w = kWomen[n % kWomenCount];
    t.Append();
    auto text = [&](const std::string& f, const std::string& v) { t.FieldByName(f).SetAsString(v); };
    auto whole = [&](const std::string& f, long long v) { t.FieldByName(f).SetAsInteger(v); };
    auto date = [&](const std::string& f, int day) { t.FieldByName(f).SetAsInteger(day); };
    text("SCERTIF", "В");
    whole("NCERTIF", firstNumber + n * 7 + int(kind) * 100);
    const int dcertif = kind == RegisterKind::Coupon1 ? Day(2011, 2, 2 + n) : Day(2010, 12, 1 + n);
    date("DCERTIF", dcertif);
    text("SNILS", Snils(112233400LL + n * 37 + int(kind) * 1000));
    text("LNAME", w.last);
    text("FNAME", w.first);
    text("MNAME", w.middle);
    date("BDATE", Day(w.by, w.bm, w.bd));
    text("ADDRESS", w.address);
    whole("TDOC", 14);
    text("SDOC", Format("28 0%d", 3 + n % 6));
    text("NDOC", Format("%06d", 512340 + n * 13));
    date("DDOC", Day(w.by + 18, w.bm, 15));
    text("ODOC", "Отделом УФМС России по Тверской области");
    text("SPOLICY", "ТВ");
    text("NPOLICY", Format("6900%08d", 4512 + n * 91));
    text("NCARD", Format("%d", 140 + n));
    whole("CHK", 1);
    if (kind == RegisterKind::Coupon1) {
      date("DREG", Day(2010, 9, 8 + n));
      date("DCARD", Day(2011, 2, 2 + n));
      whole("QTW2", 30 + n % 3);
      whole("PREM", 0);
      whole("MULP", n == 3);
    } else if (kind == RegisterKind::Coupon2) {
      date("DREG", Day(2011, 3, 1 + n));
      text("DIAG", "");
      const int kids = n == 2 ? 2 : 1;
      whole("CQNT", kids);
      whole("BQNT", kids);
      for (int i = 1; i <= kids; ++i) {
        text(ChildField("SEX", i), (n + i) % 2 ? "М" : "Ж");
        t.FieldByName(ChildField("WEIGHT", i)).SetValue(kids == 2 ? 2.650 + 0.1 * i : 3.150 + 0.05 * n);
        whole(ChildField("GROWTH", i), kids == 2 ? 47 + i : 50 + n % 4);
      }
    } else {
      const int kids = n == 1 ? 2 : 1;
      whole("CQNT", kids);
      for (int i = 1; i <= kids; ++i) {
        const int k = (n + i) % 6;
        const int birth = c31 ? Day(2010, 6, 3 + n) : Day(2010, 2, 10 + n);
        const int reg = birth + 10;
        const int begin = c31 ? reg : IncMonth(birth, 6);
        // A son takes the mother's surname without its final "а".
        const std::string last = w.last;
        text(ChildField("LNAME", i), k % 2 ? last : last.substr(0, last.size() - std::string("а").size()));
        text(ChildField("FNAME", i), kChildFirst[k]);
        text(ChildField("MNAME", i), kChildMiddle[k]);
        date(ChildField("BDATE", i), birth);
        date(ChildField("DATEPOBS", i), reg);
        date(ChildField("DATEBOBS", i), begin);
        date(ChildField("DATEEOBS", i), IncMonth(begin, 6));
        text(ChildField("SPOLICY", i), "ТВ");
        text(ChildField("NPOLICY", i), Format("6900%08d", 9100 + n * 17 + i));
      }
      (void)c32;
    }
    t.Post();
  }
  t.SetConverting(false);
  t.Close();
}

void WriteRequisites(TDM& dm) {
  const std::pair<const char*, const char*> values[] = {
      {"INN", "6905012345"},
      {"REG_NUM", "6900123"},
      {"KPP", "695001001"},
      {"OGRN", "1026900512345"},
      {"NAME", "ГБУЗ \"Городская клиническая больница №1\""},
      {"ADRES", "170100, г. Тверь, ул. Советская, д. 1"},
      {"TYPE", "Государственное"},
      {"GDOCTER", "Орлов В. П."},
      {"GBUH", "Лебедева Н. А."},
      {"ACC", "40601810900001000022"},
      {"BNAME", "Отделение Тверь"},
      {"BIC", "042809001"},
      {"KACC", ""},
      {"FINN", "6901001234"},
      {"FKPP", "695001001"},
      {"FNAME", "Отделение фонда по Тверской области"},
      {"FADRES", "170100, г. Тверь, ул. Вольного Новгорода, д. 8"},
      {"FACC", "40101810600000010005"},
      {"FBNAME", "Отделение Тверь"},
      {"FBIC", "042809001"},
      {"FKACC", ""},
      {"NDOC", "12/09"},
      {"DDOC", "11.01.2011"},
  };
  for (const auto& [k, v] : values) dm.SetSetting(k, v);
  dm.SaveSettings();
}

// ---------------------------------------------------------------- the walk

struct Walk {
  TProgram& program;
  std::string out;  // OUT/ beside the driver

  TfmMain* main() const { return program.main.get(); }
  TCustFrame* frame() const { return main()->CurrentFrame(); }
  std::string Reg(const char* name) const { return out + "/" + name; }

  void Open(const char* name) {
    main()->OpenRegisterFile(Reg(name));
    Settle();
  }
  // The card is shown whole in a taller window; the table in the window's
  // usual size.
  void ToCard() {
    if (frame()->PageIndex() != 1) main()->acCard->trigger();
    // Coupon 1's card has no child list below: it needs less height.
    main()->resize(1200, frame()->FrameId() == 1 ? 700 : 840);
    Settle();
  }
  void ToTable() {
    if (frame()->PageIndex() != 0) main()->acCard->trigger();
    main()->resize(1000, 600);
    Settle();
  }

  void Run() {
    QMainWindow* w = main();
    Shot(w, "main_empty");

    WhenModal([&] { main()->acNew->trigger(); },
              [&](QWidget* m) {
                Shot(m, "dlg_new");
                CloseByEscape(m);
              },
              "new register dialog");
    WhenModal([&] { main()->acOpen->trigger(); },
              [&](QWidget* m) {
                if (auto* fd = qobject_cast<QFileDialog*>(m)) fd->selectFile(QStringLiteral("feb.001"));
                Shot(m, "dlg_open");
                CloseByEscape(m);
              },
              "open dialog");

    // Coupon 1: the table, the card, the checks.
    Open("feb.001");
    Shot(w, "grid_001");
    ToCard();
    Shot(w, "card_001");
    ToTable();

    // The find window is not modal: it is looked up once shown.
    Key(frame()->grdMain, Qt::Key_F, Qt::ControlModifier);
    Settle();
    QWidget* find = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("dlgFind") && top->isVisible()) find = top;
    if (find) {
      if (auto* e = find->findChild<QLineEdit*>("e_Text")) Type(e, QStringLiteral("Кузнецова"));
      Shot(find, "dlg_find");
      find->hide();
    } else {
      Shot(nullptr, "dlg_find");
    }

    // A new coupon saved with no number: the check's message.
    main()->acIns->trigger();
    main()->resize(1200, 700);
    Settle();
    Shot(w, "card_new");
    WhenModal([&] { main()->acPost->trigger(); },
              [&](QWidget* m) {
                Shot(m, "msg_error");
                Key(m, Qt::Key_Return);
              },
              "check message");
    Settle();
    // Too short an observation: the payment question, answered No.
    frame()->dbMain.FieldByName("NCERTIF").SetAsInteger(2345699);
    frame()->dbMain.FieldByName("DCERTIF").SetAsInteger(Day(2011, 3, 2));
    frame()->dbMain.FieldByName("DREG").SetAsInteger(Day(2011, 1, 12));
    frame()->dbMain.FieldByName("SNILS").SetAsString(Snils(145678901));
    frame()->dbMain.FieldByName("LNAME").SetAsString("Морозова");
    frame()->dbMain.FieldByName("FNAME").SetAsString("Светлана");
    frame()->dbMain.FieldByName("MNAME").SetAsString("Игоревна");
    frame()->dbMain.FieldByName("BDATE").SetAsInteger(Day(1987, 4, 4));
    frame()->dbMain.FieldByName("SDOC").SetAsString("28 07");
    frame()->dbMain.FieldByName("NDOC").SetAsString("611220");
    frame()->dbMain.FieldByName("DDOC").SetAsInteger(Day(2007, 4, 20));
    frame()->dbMain.FieldByName("ODOC").SetAsString("Отделом УФМС России по Тверской области");
    frame()->dbMain.FieldByName("QTW2").SetAsInteger(31);
    Settle();
    WhenModal([&] { main()->acPost->trigger(); },
              [&](QWidget* m) {
                Shot(m, "msg_unpayable");
                Key(m, Qt::Key_Escape);
              },
              "payment question");
    Settle();
    WhenModal([&] { main()->acCard->trigger(); },
              [&](QWidget* m) {
                Shot(m, "msg_save_changes");
                Key(m, Qt::Key_Escape);
              },
              "save changes question");
    Settle();
    ToTable();

    // Delete question.
    WhenModal([&] { main()->acDel->trigger(); },
              [&](QWidget* m) {
                Shot(m, "msg_delete");
                Key(m, Qt::Key_Escape);
              },
              "delete question");

    // Another workstation is writing this very moment: its lock on the
    // register's records makes the save wait and then give up.
    {
      auto other = fileio::Files().Open(Reg("feb.001"), fileio::Access::ReadWrite, fileio::Share::Shared);
      if (other->Lock(0, 1ULL << 39) != fileio::LockResult::Locked) {
        std::fprintf(stderr, "guide_shots: the sample register could not be locked\n");
        ++g_failures;
      }
      frame()->dbMain.First();
      ToCard();
      Type(frame()->e_MNAME, QStringLiteral("а"));
      Settle();
      WhenModal([&] { main()->acPost->trigger(); },
                [&](QWidget* m) {
                  Shot(m, "msg_locked");
                  Key(m, Qt::Key_Return);
                },
                "lock message");
      Settle();
      other->Close();
      if (frame()->IsEditing()) frame()->CancelRecord();
      Settle();
      ToTable();
    }

    // Printing: the parameters, the register, its invoice, appendix 2.
    WhenModal([&] { main()->acPrint->trigger(); },
              [&](QWidget* m) {
                if (auto* acct = m->findChild<QAbstractButton*>("chkAcct")) acct->setChecked(true);
                if (auto* nd = m->findChild<QLineEdit*>("eNDOC")) {
                  nd->selectAll();
                  Type(nd, QStringLiteral("17"));
                }
                Shot(m, "dlg_print");
                WhenModal([&] { Key(m->findChild<QWidget*>("OKBtn"), Qt::Key_Space); },
                          [&](QWidget* preview) {
                            preview->resize(1000, 860);
                            preview->move(0, 0);
                            Settle(800);
                            Shot(preview, "preview_register");
                            // The invoice follows the register's pages.
                            if (auto* p = qobject_cast<TReportPreview*>(preview))
                              p->ShowPage(p->sePage->maximum() - 1);
                            Settle(500);
                            Shot(preview, "preview_invoice");
                            CloseByEscape(preview);
                          },
                          "preview");
              },
              "print dialog");
    Settle();
    WhenModal([&] { main()->acPrint2->trigger(); },
              [&](QWidget* preview) {
                preview->resize(1000, 860);
                preview->move(0, 0);
                Settle(800);
                Shot(preview, "preview_appendix2");
                CloseByEscape(preview);
              },
              "appendix 2");
    Settle();

    // Export: its dialog, then the register written for the import below.
    WhenModal([&] { main()->acExport->trigger(); },
              [&](QWidget* m) {
                Shot(m, "dlg_export");
                CloseByEscape(m);
              },
              "export dialog");
    // The other workstation's register as a document, for the import.
    {
      TmDbfTable t;
      t.Name = "dbMain";
      t.TableName = Reg("uch2.001");
      CouponTable c(t, RulesOf(RegisterKind::Coupon1));
      c.Install();
      t.Open();
      WriteSubmission(t, DocumentKind(RegisterKind::Coupon1, 1), program.dm.get(), Reg("uch2.xml"));
      t.Close();
    }
    Settle();

    // Requisites.
    WhenModal([&] { main()->acCfg->trigger(); },
              [&](QWidget* m) {
                Shot(m, "dlg_cfg_lpu");
                if (auto* tabs = m->findChild<QTabWidget*>("pgCfg")) tabs->setCurrentIndex(1);
                Shot(m, "dlg_cfg_fund");
                m->findChild<QPushButton*>("btnClose")->click();
              },
              "requisites");

    // Import: the coupons of a document added to the open register.
    WhenModal([&] { main()->AddCouponsFromXml(Reg("uch2.xml")); },
              [&](QWidget* m) {
                Shot(m, "msg_added");
                Key(m, Qt::Key_Return);
              },
              "import count");
    Settle();
    // Import as a new register: the Open dialog with its document entry.
    WhenModal([&] { main()->acOpen->trigger(); },
              [&](QWidget* m) {
                if (auto* fd = qobject_cast<QFileDialog*>(m)) {
                  fd->selectNameFilter(QStringLiteral("Файлы xml (*.xml)"));
                  fd->selectFile(QStringLiteral("uch2.xml"));
                }
                Shot(m, "dlg_open_xml");
                CloseByEscape(m);
              },
              "open dialog for a document");
    Settle();

    // The register check: a register with a coupon the fund would send back
    // (its surname lost on the way from another program), the list, the
    // question before export, and a deleted coupon brought back.
    Open("mar.001");
    main()->acCheck->trigger();
    Settle(800);
    bool listShown = false;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("fmCheckList") && top->isVisible()) {
        top->showNormal();
        top->resize(980, 420);
        top->move(0, 0);
        Settle(300);
        Shot(top, "check_list");
        top->close();
        listShown = true;
      }
    if (!listShown) Shot(nullptr, "check_list");
    Settle();
    WhenModal([&] { main()->acExport->trigger(); },
              [&](QWidget* m) {
                Shot(m, "msg_check_errors");
                // Yes shows the list again instead of exporting.
                for (auto* b : m->findChildren<QAbstractButton*>())
                  if (b->text().remove(QLatin1Char('&')) == QStringLiteral("Да")) b->click();
              },
              "question before export");
    Settle(800);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("fmCheckList") && top->isVisible()) top->close();
    Settle();
    frame()->dbMain.First();
    frame()->dbMain.Next();
    WhenModal([&] { main()->acDel->trigger(); }, [&](QWidget* m) { Key(m, Qt::Key_Return); }, "delete, Yes");
    Settle();
    WhenModal([&] { main()->acDeleted->trigger(); },
              [&](QWidget* m) {
                m->resize(720, 300);
                Settle(300);
                Shot(m, "dlg_deleted");
                CloseByEscape(m);
              },
              "deleted coupons");
    Settle();

    // Coupon 2 with its newborns.
    Open("feb.002");
    frame()->dbMain.First();
    frame()->dbMain.Next();
    frame()->dbMain.Next();
    ToCard();
    Shot(w, "card_002");
    ToTable();

    // Coupon 3-1 and 3-2 with their children; the certificate reference.
    Open("feb.031");
    frame()->dbMain.First();
    frame()->dbMain.Next();
    ToCard();
    Shot(w, "card_031");
    ToTable();
    Open("feb.032");
    ToCard();
    Shot(w, "card_032");
    main()->acIns->trigger();
    Settle();
    frame()->dbMain.FieldByName("NCERTIF").SetAsInteger(2345601 + int(RegisterKind::Coupon1) * 100);
    Settle();
    WhenModal([&] { frame()->btnLookup->click(); },
              [&](QWidget* m) {
                if (auto* dict = qobject_cast<TfmDict*>(m)) dict->OpenSource(Reg("feb.001"), 1);
                Settle(400);
                Shot(m, "dlg_dict");
                CloseByEscape(m);
              },
              "certificate reference");
    Settle();
    frame()->CancelRecord();
    Settle();
    ToTable();

    // History and About.
    main()->acHist->trigger();
    Settle(400);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("fmHistory") && top->isVisible()) {
        top->showNormal();
        top->resize(760, 520);
        top->move(0, 0);
        Shot(top, "history");
        top->close();
      }
    WhenModal([&] { main()->acAbout->trigger(); },
              [&](QWidget* m) {
                Shot(m, "dlg_about");
                CloseByEscape(m);
              },
              "about");
    Settle();
    // The menus, each open over the window, once registers have been opened
    // (the File menu lists them).
    for (auto [menu, name] :
         {std::pair{main()->mnuFile, "menu_file"}, std::pair{main()->mnuService, "menu_service"},
          std::pair{main()->mnuRegister, "menu_register"}, std::pair{main()->mnuHelp, "menu_help"}}) {
      main()->menuBar()->setActiveAction(menu->menuAction());
      Settle(300);
      QRect area = w->geometry().united(menu->geometry());
      area.setHeight(std::min(area.height(), menu->geometry().bottom() + 12 - area.top()));
      area.setWidth(std::min(area.width(), menu->geometry().right() + 160 - area.left()));
      ScreenShot(area, name);
      Key(menu, Qt::Key_Escape);
      Key(menu, Qt::Key_Escape);
      Settle();
    }
    // The start page once registers have been opened: the recent ones with
    // their counts, read in the background.
    main()->acClose->trigger();
    Settle(1500);
    Shot(w, "start_page");
  }
};

}  // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: guide_shots OUTDIR\n");
    return 2;
  }
  g_outDir = QString::fromLocal8Bit(argv[1]);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // A window that waits for something the walk never does ends the run
  // with a picture of the screen, instead of hanging the script.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    QWidget* m = QApplication::activeModalWidget();
    std::fprintf(stderr, "guide_shots: stuck at %s \"%s\"\n", m ? m->metaObject()->className() : "-",
                 m ? qPrintable(m->windowTitle()) : "");
    ScreenShot(QGuiApplication::primaryScreen()->geometry(), "stuck");
    std::_Exit(1);
  });
  watchdog.start(150000);
  QDir().mkpath(g_outDir);
  InstallRussianTranslation();
  // A fixed day, so the samples' dates and the print dialog's month agree.
  clock::SetFixed(EncodeDate(2011, 3, 15) + 0.45);

  const std::string dir = ExecutableDir();
  const std::string out = dir + "/OUT";
  fs::remove_all(out);
  fs::create_directories(out);
  fs::remove(dir + "/tilorm.ini");
  for (const char* name : {"feb.001", "feb.002", "feb.031", "feb.032"}) MakeSample(out + "/" + name, 8);
  // Coupons entered at another workstation, to be brought in by import.
  MakeSample(out + "/uch2.001", 3, 2346701);
  // A register whose third coupon came without its surname.
  MakeSample(out + "/mar.001", 6, 2347601);
  {
    TmDbfTable t;
    t.Name = "dbMain";
    t.TableName = out + "/mar.001";
    t.Open();
    t.First();
    t.Next();
    t.Next();
    t.Edit();
    t.FieldByName("LNAME").SetAsString("");
    t.Post();
    t.Close();
  }

  InstallQtMessageBackend();
  TProgram program;
  if (!StartProgram(dir + "/tilorm.ini", program)) return 1;
  WriteRequisites(*program.dm);
  program.main->show();
  program.main->move(0, 0);
  Settle(500);
  Activate(program.main.get());

  QTimer::singleShot(0, [&] {
    Walk walk{program, out};
    try {
      walk.Run();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "guide_shots: %s\n", e.what());
      ++g_failures;
    }
    program.main->hide();
    QApplication::exit(0);
  });
  app.exec();
  program.dict.reset();
  program.dlgParam.reset();
  program.main.reset();
  if (g_failures > 0) {
    std::fprintf(stderr, "guide_shots: %d pictures missing\n", g_failures);
    return 1;
  }
  return 0;
}
