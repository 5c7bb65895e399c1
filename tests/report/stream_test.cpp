// Laying a job out a page at a time: the pages it hands over or keeps are
// the pages of the whole-document layout, the page count shows once known,
// a streamed PDF reads as the held one, and the preview shows page 1 before
// the rest is laid out while its page keys still work.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "core/text.h"
#include "printing/print_dataset_source.h"
#include "report/preview.h"
#include "report/render.h"
#include "report/report.h"
#include "storage/smTable.h"
#include "support/bytes.h"
#include "support/scratch.h"

using namespace tilorm;

namespace {

// Rows of 8 mm on A5 with a page count in the footer, a running total in the
// summary, and an invoice-like second report that reads the total.
const char* kRows = R"(<report>
  <page size="A5" margins="10 10 10 10"/>
  <style name="cell" size="8" frame="all"/>
  <band type="title" height="12"><text x="0" y="0" w="128" h="10" size="12">Список</text></band>
  <band type="pageHeader" height="6"><text x="0" y="0" w="128" h="5" align="right">Шапка</text></band>
  <band type="columnHeader" height="6"><text x="0" y="0" w="128" h="6" style="cell">ФИО</text></band>
  <band type="detail" height="8" source="db" stretch="1">
    <text x="0" y="0" w="10" h="8" style="cell">[LINE#]</text>
    <text x="10" y="0" w="80" h="8" style="cell" wrap="1">[db."FIO"]</text>
    <text x="90" y="0" w="38" h="8" style="cell" format="0.00">[db.SUM]</text>
  </band>
  <band type="summary" height="8"><text x="0" y="0" w="128" h="8">Итого: [total]</text></band>
  <band type="pageFooter" height="6">
    <text x="0" y="0" w="128" h="5" align="center">Страница [PAGE#] из [TOTALPAGES#]</text>
  </band>
</report>)";

const char* kInvoice = R"(<report>
  <band type="title" height="10"><text x="0" y="0" w="100" h="8">Счет на [total]</text></band>
  <band type="pageFooter" height="6"><text x="0" y="0" w="100" h="5">[PAGE#]/[TOTALPAGES#]</text></band>
</report>)";

struct Job : ::testing::Test {
  TmemDs ds;
  TDataSetSource src{"db", ds};
  TReport rows, invoice;
  TReportJob job;
  double total = 0;

  void SetUp() override {
    ds.Add<TStringField>("FIO", 200);
    ds.Add<TFloatField>("SUM");
    ds.Open();
    src.OnFirst = [this] { total = ds.IsEmpty() ? 0 : ds.FieldByName("SUM").Value().ToDouble(); };
    src.OnNext = [this] {
      if (!ds.Eof()) total += ds.FieldByName("SUM").Value().ToDouble();
    };
    auto answer = [this](const std::string& name) -> std::optional<TReportValue> {
      if (SameText(name, "total")) return TReportValue::Num(total);
      return std::nullopt;
    };
    rows.SetTemplate(ParseReportTemplate(kRows, "rows.frf"));
    rows.AddSource(&src);
    rows.OnGetValue = answer;
    invoice.SetTemplate(ParseReportTemplate(kInvoice, "invoice.frf"));
    invoice.OnGetValue = answer;
    job.Add(rows);
    job.Add(invoice);
  }
  // Every seventh name long enough to take two lines, so rows differ in height.
  void Fill(int n) {
    for (int i = 1; i <= n; ++i) {
      std::string name =
          i % 7 ? "Иванова Мария " : "Константинопольская-Длиннофамильная Александра Вячеславовна ";
      name += std::to_string(i);
      ds.AppendRecord({name, i * 10.0});
    }
  }
  static std::vector<std::string> Texts(const TPreparedDoc& doc, const TPage& page) {
    TPreparedDoc one;
    one.templates = doc.templates;
    one.pages.push_back(page);
    return one.PageTexts(0);
  }
};

std::string PdfText(const std::string& pdf) {
  const std::string txt = pdf + ".txt";
  EXPECT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + txt + "'").c_str()), 0);
  return test::ReadFileBytes(txt);
}

}  // namespace

TEST_F(Job, StreamedPagesAreThePreparedOnesHeldOneAtATime) {
  Fill(200);
  const TPreparedDoc held = job.Prepare();
  ASSERT_GT(held.pages.size(), 6u);

  const std::vector<std::size_t> counts = TJobLayout::Count(job);
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0] + counts[1], held.pages.size());
  EXPECT_EQ(counts[1], 1u);

  TJobLayout layout(job);
  layout.SetPageCounts(counts);
  std::size_t n = 0, mostHeld = 0;
  layout.OnPage = [&](const TPreparedDoc& doc, const TPage& page) {
    mostHeld = std::max(mostHeld, doc.pages.size());
    ASSERT_LT(n, held.pages.size());
    EXPECT_EQ(Texts(doc, page), held.PageTexts(n)) << "page " << n + 1;
    ASSERT_EQ(page.items.size(), held.pages[n].items.size());
    for (std::size_t i = 0; i < page.items.size(); ++i) {
      EXPECT_FLOAT_EQ(page.items[i].y, held.pages[n].items[i].y);
      EXPECT_FLOAT_EQ(page.items[i].h, held.pages[n].items[i].h);
      EXPECT_FALSE(page.items[i].pageCount);
    }
    ++n;
  };
  layout.Finish();
  EXPECT_TRUE(layout.Done());
  EXPECT_EQ(n, held.pages.size());
  EXPECT_EQ(layout.Finished(), held.pages.size());
  EXPECT_EQ(mostHeld, 1u);
  EXPECT_TRUE(layout.Doc().pages.empty());
  // The invoice read the total of the second walk, the same as the first.
  EXPECT_EQ(held.PageTexts(held.pages.size() - 1).front(), "Счет на 201000");
}

TEST_F(Job, HandedOverPagesKnowTheCountWithoutBeingGivenIt) {
  Fill(120);
  const TPreparedDoc held = job.Prepare();
  TJobLayout layout(job);
  std::vector<std::vector<std::string>> texts;
  layout.OnPage = [&](const TPreparedDoc& doc, const TPage& page) { texts.push_back(Texts(doc, page)); };
  layout.Finish();
  ASSERT_EQ(texts.size(), held.pages.size());
  for (std::size_t p = 0; p < texts.size(); ++p) EXPECT_EQ(texts[p], held.PageTexts(p)) << "page " << p + 1;
}

TEST_F(Job, HeldPagesShowThePageCountOnceTheReportEnds) {
  Fill(200);
  const TPreparedDoc whole = job.Prepare();
  const std::size_t registerPages = whole.pages.size() - 1;

  TJobLayout layout(job);
  layout.Reach(1);
  ASSERT_EQ(layout.Finished(), 1u);
  EXPECT_FALSE(layout.Done());
  // Only the page being laid out besides the finished one.
  EXPECT_LE(layout.Doc().pages.size(), 2u);
  EXPECT_EQ(layout.Doc().PageTexts(0).back(), "Страница 1 из …");
  layout.Reach(3);
  EXPECT_EQ(layout.Finished(), 3u);
  EXPECT_EQ(layout.Doc().PageTexts(2).back(), "Страница 3 из …");

  layout.Reach(registerPages);
  EXPECT_EQ(layout.Doc().PageTexts(registerPages - 1).back(),
            Format("Страница %zu из %zu", registerPages, registerPages));
  EXPECT_EQ(layout.Doc().PageTexts(0).back(), Format("Страница 1 из %zu", registerPages));
  layout.Finish();
  EXPECT_TRUE(layout.Done());
  EXPECT_FALSE(layout.Advance());
  ASSERT_EQ(layout.Doc().pages.size(), whole.pages.size());
  for (std::size_t p = 0; p < whole.pages.size(); ++p)
    EXPECT_EQ(layout.Doc().PageTexts(p), whole.PageTexts(p)) << "page " << p + 1;
}

TEST_F(Job, ATemplateFaultShowsBeforeTheFirstPage) {
  // The invoice names a source it was not given: refused at once, not after
  // the register's pages.
  invoice.SetTemplate(ParseReportTemplate(
      R"(<report><band type="title" height="10"><text x="0" y="0" w="50" h="8">[acct.PRICE]</text></band></report>)",
      "bad.frf"));
  Fill(50);
  EXPECT_THROW(TJobLayout layout(job), EReportTemplate);
  EXPECT_THROW(TJobLayout::Count(job), EReportTemplate);
}

TEST_F(Job, StreamedPdfReadsAsTheHeldOne) {
  Fill(300);
  const test::TempDir dir;
  const TPreparedDoc held = job.Prepare();
  const std::string a = dir.File("held.pdf"), b = dir.File("streamed.pdf");
  {
    QFile out(QString::fromStdString(a));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    WritePdf(held, out, "Список");
  }
  {
    QFile out(QString::fromStdString(b));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    WriteJobPdf(job, out, "Список");
  }
  const std::string text = PdfText(b);
  EXPECT_EQ(text, PdfText(a));
  // Pages are separated by form feeds; every register page knows the count.
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\f')), held.pages.size());
  const std::size_t registerPages = held.pages.size() - 1;
  EXPECT_NE(text.find(Format("Страница 1 из %zu", registerPages)), std::string::npos);
  EXPECT_NE(text.find(Format("Страница %zu из %zu", registerPages, registerPages)), std::string::npos);
  EXPECT_EQ(text.find("…"), std::string::npos);
  EXPECT_NE(text.find("Итого: 451500"), std::string::npos);
}

TEST_F(Job, PreviewShowsPageOneBeforeTheCountAndPagesOn) {
  Fill(3000);
  TReportPreview p(job);
  // Nothing but page 1 is laid out before the window shows.
  EXPECT_EQ(p.PageCount(), 1);
  EXPECT_FALSE(p.Counted());
  EXPECT_EQ(p.lblPages->text().toStdString(), " из … ");
  p.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
  EXPECT_EQ(p.sePage->value(), 1);
  // The page keys work while the rest is laid out; End waits for the end.
  QTest::keyClick(&p, Qt::Key_PageDown);
  EXPECT_EQ(p.PageIndex(), 1);
  QTest::keyClick(&p, Qt::Key_PageUp);
  EXPECT_EQ(p.PageIndex(), 0);
  QTest::keyClick(&p, Qt::Key_End);
  ASSERT_TRUE(p.Counted());
  const TPreparedDoc whole = job.Prepare();
  const int pages = static_cast<int>(whole.pages.size());
  EXPECT_EQ(p.PageCount(), pages);
  EXPECT_EQ(p.PageIndex(), pages - 1);
  EXPECT_EQ(p.sePage->value(), pages);
  EXPECT_EQ(p.lblPages->text().toStdString(), Format(" из %d ", pages));
  QTest::keyClick(&p, Qt::Key_Home);
  EXPECT_EQ(p.PageIndex(), 0);
  p.sePage->setValue(5);
  EXPECT_EQ(p.PageIndex(), 4);
}

TEST_F(Job, PreviewCountsInTheBackground) {
  Fill(400);
  const std::size_t pages = job.Prepare().pages.size();
  TReportPreview p(job);
  p.show();
  EXPECT_FALSE(p.Counted());
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.Counted(); }, 20000));
  EXPECT_EQ(p.PageCount(), static_cast<int>(pages));
  EXPECT_EQ(p.lblPages->text().toStdString(), Format(" из %zu ", pages));
  EXPECT_EQ(p.sePage->maximum(), static_cast<int>(pages));
  // Still on page 1, now with its count.
  EXPECT_EQ(p.PageIndex(), 0);
}
