// The frames' print commands end to end: the parameters dialog, the printed document
// in the working directory, the preview window, the table's position; and
// the print sequence's pages, variables and refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/clock.h"
#include "core/messages.h"
#include "printing/md5.h"
#include "printing/print_pdf.h"
#include "printing/print_register.h"
#include "printing/udlgPrn.h"
#include "registers/ufrmt1.h"
#include "report/preview.h"
#include "report/render.h"
#include "shell/shell_app.h"
#include "shell/shell_print.h"
#include "shell/uDM.h"
#include "shell/uMain.h"
#include "storage/fileio.h"
#include "support/bytes.h"
#include "support/faulty_fs.h"
#include "support/sample_registers.h"

using namespace tilorm;

namespace {

// A frame that counts the submission documents its prints write (the print
// checks each one, so it is the real document).
template <class Frame>
class StubFrame : public Frame {
 public:
  int written = 0;
  void ExportXml(const std::string& file) override {
    ++written;
    Frame::ExportXml(file);
  }
};

struct PrintFrame : ::testing::Test {
  std::string dir, oldCwd;
  std::shared_ptr<ScriptedMessages> messages = std::make_shared<ScriptedMessages>(false);
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TDlgParam> dlg;
  std::shared_ptr<TFrameServices> services = std::make_shared<TFrameServices>();

  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("tilorm_printjob_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    SetMessageBackend(messages);
    clock::SetFixed(EncodeDate(2008, 4, 15) + 0.5);
    dm = std::make_unique<TDM>(dir + "/t.ini");
    dm->SetSetting("NAME", "ГБУЗ Родильный дом №3");
    dm->SetSetting("KPP", "770101001");
    dlg = std::make_unique<TDlgParam>();
    InstallFramePrinting(*dlg, *dm, *services);
    // The frames write their documents with these requisites.
    services->settings = dm.get();
  }
  void TearDown() override {
    SetMessageBackend(nullptr);
    clock::Reset();
    std::filesystem::current_path(oldCwd);
    if (!HasFailure()) std::filesystem::remove_all(dir);
  }
  template <class F>
  std::unique_ptr<StubFrame<F>> Open(const std::string& name,
                                     const std::vector<print_test::Coupon>& coupons) {
    auto f = std::make_unique<StubFrame<F>>();
    f->UseServices(services);
    print_test::MakeRegister(dir + "/" + name, coupons);
    f->resize(900, 600);
    f->show();
    f->OpenRegister(dir + "/" + name);
    return f;
  }
  struct Seen {
    bool preview = false;
    std::string title;
    bool russianButtons = false;
    std::string pages;
    std::string jobTitle;
  };
};

}  // namespace

TEST_F(PrintFrame, PrintCommandPreviewsAndComesBackToTheClerksCoupon) {
  auto f = Open<TFrmT1>("a.001", print_test::Dozen());
  f->dbMain.First();
  f->dbMain.Next();
  // Accepts the parameters, then closes the preview once it shows.
  Seen s;
  {
    auto holder = std::make_shared<Seen>();
    // Enter in the parameters is «Печать».
    QTimer::singleShot(0, dlg.get(),
                       [this] { QTest::keyClick(static_cast<QWidget*>(dlg->OKBtn), Qt::Key_Return); });
    QTimer* poll = new QTimer(f.get());
    QObject::connect(poll, &QTimer::timeout, [holder, poll] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TReportPreview*>(w); p && p->isVisible()) {
          holder->preview = true;
          holder->title = p->windowTitle().toStdString();
          holder->pages = p->lblPages->text().toStdString();
          holder->jobTitle = p->JobTitle().toStdString();
          for (QAction* a : p->findChildren<QAction*>())
            if (a->text() == QStringLiteral("Печать...")) holder->russianButtons = true;
          if (std::getenv("TILORM_SHOT")) {
            p->resize(1000, 760);
            QApplication::processEvents();
            p->grab().save(std::getenv("TILORM_SHOT"));
          }
          p->reject();
          poll->stop();
        }
    });
    poll->start(30);
    f->PrintRegister();
    s = *holder;
  }
  EXPECT_TRUE(s.preview);
  EXPECT_EQ(s.title, "Предварительный просмотр");
  // The printer's queue names the job after the register.
  EXPECT_EQ(s.jobTitle, "Реестр — a.001");
  EXPECT_TRUE(s.russianButtons);
  // The register on one page, the invoice was not asked for.
  EXPECT_EQ(s.pages, " из 1 ");
  EXPECT_EQ(f->written, 1);
  // The printed document lies beside its register, none in the working folder.
  ASSERT_TRUE(std::filesystem::exists(dir + "/a.001.prn.xml"));
  EXPECT_FALSE(std::filesystem::exists("$prn.xml"));
  // The document's walk went to the last coupon; the clerk is back on hers.
  EXPECT_EQ(f->dbMain.RecNo(), 2);
  EXPECT_FALSE(f->dbMain.ControlsDisabled());
  EXPECT_EQ(f->SBPanel0->text().toStdString(), "2:12");
  EXPECT_TRUE(messages->Texts().empty()) << messages->LastText();
}

TEST_F(PrintFrame, CancelledDialogWritesNothing) {
  auto f = Open<TFrmT1>("b.001", {{1, 2007}});
  QTimer::singleShot(0, dlg.get(), [this] { QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton); });
  f->PrintRegister();
  EXPECT_EQ(f->written, 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/b.001.prn.xml"));
  EXPECT_TRUE(messages->Texts().empty());
}

TEST_F(PrintFrame, RealFramePrintsTheSubmissionDocument) {
  TFrmT1 f;
  f.UseServices(services);
  print_test::MakeRegister(dir + "/c.001", {{1, 2007}});
  f.OpenRegister(dir + "/c.001");
  QTimer::singleShot(0, dlg.get(), [this] { QTest::mouseClick(dlg->OKBtn, Qt::LeftButton); });
  QTimer* poll = new QTimer(&f);
  QObject::connect(poll, &QTimer::timeout, [poll] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TReportPreview*>(w); p && p->isVisible()) {
        p->reject();
        poll->stop();
      }
  });
  poll->start(30);
  f.PrintRegister();
  // The printed document is the document the export writes for the fund.
  f.ExportXml(dir + "/e.xml");
  ASSERT_TRUE(std::filesystem::exists(dir + "/c.001.prn.xml"));
  EXPECT_EQ(test::ReadFileBytes(dir + "/c.001.prn.xml"), test::ReadFileBytes(dir + "/e.xml"));
  EXPECT_FALSE(f.dbMain.ControlsDisabled());
}

// ---------------------------------------------------------------- the sequence

namespace {

struct Sequence : PrintFrame {
  TRegisterPrinter printer;
  TPreparedDoc doc;
  TPrintParams params;
  bool asked = false;
  int writes = 0;

  TPrintEnvironment Env(const std::string& templates = TILORM_TEST_BIN "/template") {
    TPrintEnvironment env;
    env.templateDir = templates;
    env.setting = [this](std::string_view k) { return dm->GetSetting(k); };
    env.askParams = [this] { return asked = true; };
    env.params = [this] { return params; };
    env.present = [this](const TReportJob& j) { doc = j.Prepare(); };
    return env;
  }
  TPrintTarget Target(TCustFrame& f) {
    TPrintTarget t;
    t.table = &f.dbMain;
    t.frameId = f.FrameId();
    t.registerCode = f.RegisterCode();
    t.registerPath = f.FileName();
    t.writeXml = [this, &f](const std::string& file) {
      ++writes;
      f.ExportXml(file);
    };
    return t;
  }
  std::vector<std::string> AllTexts() {
    std::vector<std::string> all;
    for (std::size_t p = 0; p < doc.pages.size(); ++p)
      for (auto& t : doc.PageTexts(p)) all.push_back(t);
    return all;
  }
  bool Has(const std::string& s) {
    auto all = AllTexts();
    return std::find(all.begin(), all.end(), s) != all.end();
  }
};

}  // namespace

// The PDF replaces the old one only when complete: a disk that fills up
// part-way is reported and leaves the old PDF and no temporary behind.
TEST_F(Sequence, PdfOnAFullDiskKeepsTheOldOne) {
  auto f = Open<TFrmT1>("q.001", print_test::Dozen());
  ASSERT_TRUE(printer.PrintRegister(Target(*f), Env()));
  const std::string pdf = dir + "/q.pdf";
  test::WriteFileBytes(pdf, "the PDF of last month");
  auto countFiles = [&] { return std::distance(std::filesystem::directory_iterator(dir), {}); };
  const auto files = countFiles();
  {
    auto fs = std::make_shared<test::FaultyFs>();
    fs->suffix = "q.pdf";
    fs->sizeCap = 3000;
    fileio::ScopedFileSystem scope(fs);
    try {
      SavePdfFile(doc, pdf, "Тилорм");
      ADD_FAILURE() << "a truncated PDF reported as saved";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find("Не удалось записать файл '" + pdf + "'"), std::string::npos)
          << e.what();
    }
  }
  EXPECT_EQ(test::ReadFileBytes(pdf), "the PDF of last month");
  EXPECT_EQ(countFiles(), files);
  SavePdfFile(doc, pdf, "Тилорм");
  const std::string bytes = test::ReadFileBytes(pdf);
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  EXPECT_NE(bytes.find("%%EOF", bytes.size() - 16), std::string::npos);
}

TEST_F(Sequence, Coupon1InvoiceExample) {
  auto f = Open<TFrmT1>("d.001", {{1, 2006}, {1, 2007}, {1, 2007}, {0, 2007}});
  params.printInvoice = true;
  params.deductKopecks = 300000;
  params.deductReason = "Снято с оплаты по акту";
  params.monthIndex = 1, params.monthText = "февраль", params.yearIndex = 2, params.yearText = "2008";
  params.invoiceDate = "01.03.2008";
  ASSERT_TRUE(printer.PrintRegister(Target(*f), Env()));
  EXPECT_TRUE(asked);
  EXPECT_EQ(printer.state.DigestText, DigestToHex(FileDigest(dir + "/d.001.prn.xml")));
  EXPECT_EQ(doc.templates.size(), 2u);
  EXPECT_TRUE(Has("Реестр талонов №1 родовых сертификатов"));
  EXPECT_TRUE(Has("за период оказания услуг: февраль 2008 г. (с 01.02.2008 по 29.02.2008)"));
  EXPECT_TRUE(Has("Медицинское учреждение: ГБУЗ Родильный дом №3"));
  EXPECT_TRUE(Has("Итого талонов в реестре: 4"));
  EXPECT_TRUE(Has("8000.00"));
  EXPECT_TRUE(Has("Контрольная сумма файла реестра (MD5): " + printer.state.DigestText));
  EXPECT_TRUE(Has("СЧЕТ № 1 от 01.03.2008 г."));
  // The invoice rows (2000, 1) and (3000, 2), the deduction and what is payable.
  auto all = AllTexts();
  auto after = [&](const std::string& a, const std::string& b) {
    auto i = std::find(all.begin(), all.end(), a);
    return i != all.end() && i + 1 != all.end() && *(i + 1) == b;
  };
  EXPECT_TRUE(after("2 000.00", "1"));
  EXPECT_TRUE(after("3 000.00", "2"));
  EXPECT_TRUE(Has("6 000.00"));
  EXPECT_TRUE(after("Итого:", "8 000.00"));
  EXPECT_TRUE(after("Снято с оплаты по акту", "-3 000.00"));
  EXPECT_TRUE(after("Всего к оплате:", "5 000.00"));
  EXPECT_TRUE(Has("Всего талонов в реестре: 4. К оплате: Пять тысяч рублей."));
  EXPECT_EQ(f->dbMain.RecNo(), 1);  // where the clerk was
  // The job can be laid out again after the print: what its answers refer
  // to has outlived the print.
  params = {};
  doc = printer.frJob.Prepare();
  EXPECT_TRUE(Has("СЧЕТ № 1 от 01.03.2008 г."));
  EXPECT_TRUE(Has("Снято с оплаты по акту"));
  EXPECT_FALSE(f->dbMain.ControlsDisabled());
}

TEST_F(Sequence, Coupon3CountsChildren) {
  // The table as tilorm-cli opens it: the same sequence without a frame.
  print_test::MakeRegister(dir + "/e.032", {{1, 0, 2}, {1, 0, 1}});
  TmDbfTable table;
  table.TableName = dir + "/e.032";
  table.SetExclusive(false);
  CouponTable rules(table, RulesOf(RegisterKind::Coupon32));
  rules.Install();
  table.Open();
  TPrintTarget t;
  t.table = &table;
  t.frameId = 3;
  t.registerCode = 32;
  t.registerPath = dir + "/e.032";
  t.writeXml = [](const std::string& file) { std::ofstream(file) << "x"; };
  params.printInvoice = true;
  ASSERT_TRUE(printer.PrintRegister(t, Env()));
  EXPECT_EQ(printer.state.TotalKopecks, 300000);
  printer.state.mtAcct.First();
  EXPECT_EQ(printer.state.mtAcct.RecordCount(), 1);
  EXPECT_EQ(printer.state.mtAcct.FieldByName("PRICE").Value().ToDouble(), 1000);
  EXPECT_EQ(printer.state.mtAcct.FieldByName("CNT").Value().ToInt64(), 3);
  EXPECT_TRUE(Has("Реестр талонов №3-2 родовых сертификатов"));
  EXPECT_FALSE(Has("Реестр талонов №3-1 родовых сертификатов"));
}

TEST_F(Sequence, MissingTemplatesAndTooLargeADeduction) {
  auto f = Open<TFrmT1>("g.001", {{1, 2007}, {1, 2007}});
  f->dbMain.First();
  const std::string empty = dir + "/none";
  std::filesystem::create_directories(empty);
  try {
    printer.PrintRegister(Target(*f), Env(empty));
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Отсутствует шаблон для печати '" + empty + "/rsrt1.frf'.");
  }
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(f->dbMain.RecNo(), 1);

  // The register template there, the invoice's missing: the printed document is written.
  std::filesystem::copy_file(TILORM_TEST_BIN "/template/rsrt1.frf", empty + "/rsrt1.frf");
  params.printInvoice = true;
  try {
    printer.PrintRegister(Target(*f), Env(empty));
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Отсутствует шаблон для печати '" + empty + "/acct.frf'.");
  }
  EXPECT_EQ(writes, 1);
  EXPECT_TRUE(doc.pages.empty());

  params.deductKopecks = 600050;
  try {
    printer.PrintRegister(Target(*f), Env());
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Сумма снятия с оплаты (6000.50) больше суммы реестра (6000.00).");
  }
  EXPECT_TRUE(doc.pages.empty());
  EXPECT_FALSE(f->dbMain.ControlsDisabled());
  EXPECT_EQ(f->dbMain.RecNo(), 1);  // where the clerk was
  // Appendix 2 without its template: the loading's own error.
  EXPECT_THROW(printer.PrintAppendix2(Target(*f), Env(empty)), EReportTemplate);
}

TEST_F(Sequence, Appendix2UsesTheLastDigestAndNoDialog) {
  auto f = Open<TFrmT1>("h.001", print_test::Dozen());
  f->dbMain.First();
  f->dbMain.MoveBy(4);
  printer.state.DigestText = "ABCDEF";
  params.monthText = "май";
  params.yearText = "2008";
  printer.PrintAppendix2(Target(*f), Env());
  EXPECT_FALSE(asked);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(doc.templates.size(), 1u);
  EXPECT_TRUE(Has("Приложение №2 к реестру талонов №1 родовых сертификатов"));
  EXPECT_TRUE(Has("да"));
  EXPECT_EQ(f->dbMain.RecNo(), 5);
}

// ---------------------------------------------------------------- the program

TEST_F(PrintFrame, ProgramPrintsWithTheDialogMadeAtStartUp) {
  TProgram program;
  ASSERT_TRUE(StartProgram(dir + "/p.ini", program));
  ASSERT_TRUE(program.dlgParam);
  print_test::MakeRegister(dir + "/p.001", print_test::Dozen());
  program.main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(program.main.get()));
  program.main->activateWindow();
  program.main->OpenRegisterFile(dir + "/p.001");
  QApplication::processEvents();
  // Ctrl+P: the program's own dialog comes up; cancelled, nothing is written.
  // The register is checked first (a check of its own event loop), so the
  // dialog is waited for.
  bool shown = false;
  std::function<void()> cancel = [&] {
    if (!program.dlgParam->isVisible()) return QTimer::singleShot(10, cancel);
    shown = true;
    QTest::mouseClick(program.dlgParam->CancelBtn, Qt::LeftButton);
  };
  QTimer::singleShot(0, cancel);
  QTest::keyClick(program.main.get(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(std::filesystem::exists(dir + "/p.001.prn.xml"));
  // Appendix 2 of the coupon 1 register goes straight to the preview.
  std::string pages;
  QTimer* poll = new QTimer(program.main.get());
  QObject::connect(poll, &QTimer::timeout, [&pages, poll] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TReportPreview*>(w); p && p->isVisible()) {
        pages = p->lblPages->text().toStdString();
        p->reject();
        poll->stop();
      }
  });
  poll->start(30);
  program.main->acPrint2->trigger();
  EXPECT_EQ(pages, " из 1 ");
  // The sample coupons are not all valid: each print asked first, and "No"
  // went on printing.
  const std::string asked =
      "В реестре 12 талонов с ошибками: фонд их не примет.\r\nПоказать список?\r\n(«Нет» — печатать реестр "
      "как есть.)";
  EXPECT_EQ(messages->Texts(), (std::vector<std::string>{asked, asked}));
}
