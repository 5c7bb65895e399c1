/*
 * Tests the report engine end to end. An XML template is parsed into bands, a `TReport` gets named
 * data sources and an `OnGetValue` hook for variables, and a `TReportJob` lays the reports out
 * into a `TPreparedDoc` of pages of positioned text items. The `People` fixture walks an in-memory
 * list through a source whose first/next callbacks keep a running total, so the summary band can
 * print it. Further groups check expression parsing and number/date formatting against field
 * display text, and template errors that name the file and line. They also check visibility of
 * bands, and a PDF export inspected with the poppler tools pdftotext and pdffonts.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/dates.h"
#include "core/text.h"
#include "printing/print_dataset_source.h"
#include "report/render.h"
#include "report/report.h"
#include "storage/smTable.h"
#include "support/bytes.h"
#include "support/qt_env.h"
#include "support/scratch.h"

using namespace tilorm;

namespace {

// A list of people: a detail row each, 8 mm per row, with a title, a page
// header, a column header, a summary and a footer with page numbers.
const char* kList = R"(<?xml version="1.0" encoding="UTF-8"?>
<report>
  <page size="A5" margins="10 10 10 10"/>
  <style name="cell" size="8" frame="all"/>
  <band type="title" height="12">
    <text x="0" y="0" w="128" h="10" size="12" align="center">Список за [aMONTH]</text>
  </band>
  <band type="pageHeader" height="6">
    <text x="0" y="0" w="128" h="5" align="right">Шапка</text>
  </band>
  <band type="columnHeader" height="6">
    <text x="0" y="0" w="10" h="6" style="cell">№</text>
    <text x="10" y="0" w="80" h="6" style="cell">ФИО</text>
    <text x="90" y="0" w="38" h="6" style="cell">Сумма</text>
  </band>
  <band type="detail" height="8" source="db" stretch="1">
    <text x="0" y="0" w="10" h="8" style="cell">[LINE#]</text>
    <text x="10" y="0" w="80" h="8" style="cell" wrap="1">[db."FIO"]</text>
    <text x="90" y="0" w="38" h="8" style="cell" align="right" format="0.00">[db.SUM]</text>
  </band>
  <band type="summary" height="8">
    <text x="0" y="0" w="128" h="8">Итого: [total]</text>
  </band>
  <band type="pageFooter" height="6">
    <text x="0" y="0" w="128" h="5" align="center">Страница [PAGE#] из [TOTALPAGES#]</text>
  </band>
</report>
)";

// The fixture holds one report over source "db", bound to the in-memory dataset `ds`. The counters
// record how often the walk called back.
struct People : ::testing::Test {
  TmemDs ds;
  TDataSetSource src{"db", ds};
  TReport report;
  int firsts = 0, nexts = 0;
  double total = 0;

  void SetUp() override {
    ds.Add<TStringField>("FIO", 120);
    ds.Add<TFloatField>("SUM");
    ds.Open();
    // `OnFirst` starts the total from the first record's SUM, or from 0 when the list is empty.
    src.OnFirst = [this] {
      ++firsts;
      total = ds.IsEmpty() ? 0 : ds.FieldByName("SUM").Value().ToDouble();
    };
    // `OnNext` also fires on the move past the last record. The Eof check keeps that call from
    // adding anything. With 40 rows that is 39 additions plus one empty call, giving a total of
    // 1000·(1+…+40) = 820000.
    src.OnNext = [this] {
      ++nexts;
      if (!ds.Eof()) total += ds.FieldByName("SUM").Value().ToDouble();
    };
    report.SetTemplate(ParseReportTemplate(kList, "list.frf"));
    report.AddSource(&src);
    // Only aMONTH and total are supplied here. Any other name returns nullopt.
    report.OnGetValue = [this](const std::string& name) -> std::optional<TReportValue> {
      if (SameText(name, "aMONTH")) return TReportValue::Str("март");
      if (SameText(name, "total")) return TReportValue::Num(total);
      return std::nullopt;
    };
  }
  // Row i gets the name "Иванова Мария i" and SUM i·1000. When `longName` is given it replaces
  // only row 2's name, to force that row to stretch.
  void Fill(int n, const std::string& longName = {}) {
    for (int i = 1; i <= n; ++i)
      ds.AppendRecord(
          {i == 2 && !longName.empty() ? longName : "Иванова Мария " + std::to_string(i), i * 1000.0});
  }
  // Wraps the fixture's report in a one-report job and lays it out.
  TPreparedDoc Prepare() {
    TReportJob job;
    job.Add(report);
    return job.Prepare();
  }
  static bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
};

}  // namespace

TEST_F(People, RowsFlowOntoPagesWithRepeatedHeaders) {
  // A5 is 210 mm: 190 inside the margins, 6 of them the footer. The first
  // page holds 12+6+6 mm of headers, the others 6+6.
  Fill(40);
  TPreparedDoc doc = Prepare();
  // 190 mm inside the margins minus the 6 mm footer leaves 184. The first page then takes
  // (184−24)/8 = 20 rows, and later pages take (184−12)/8 = 21.5, truncated to 21. For 40 rows: 1
  // + (40−20+20)/21 = 2 pages. The 8 mm summary fits after page 2's 20 rows (12+160+8 = 180 ≤
  // 184).
  const int firstRows = static_cast<int>((184.0 - 24) / 8), laterRows = static_cast<int>((184.0 - 12) / 8);
  const int pages = 1 + (40 - firstRows + laterRows - 1) / laterRows;
  ASSERT_EQ(static_cast<int>(doc.pages.size()), pages);
  for (std::size_t p = 0; p < doc.pages.size(); ++p) {
    auto texts = doc.PageTexts(p);
    EXPECT_EQ(texts.front(), "Шапка") << "the page header on page " << p + 1;
    EXPECT_TRUE(Has(texts, "ФИО")) << "column header on page " << p + 1;
    EXPECT_EQ(texts.back(), Format("Страница %zu из %d", p + 1, pages));
  }
  EXPECT_TRUE(Has(doc.PageTexts(0), "Список за март"));
  EXPECT_FALSE(Has(doc.PageTexts(1), "Список за март"));
  // Row numbers continue across pages, the last row and the total on the last page.
  EXPECT_TRUE(Has(doc.PageTexts(0), std::to_string(firstRows)));
  EXPECT_FALSE(Has(doc.PageTexts(0), std::to_string(firstRows + 1)));
  EXPECT_TRUE(Has(doc.PageTexts(1), std::to_string(firstRows + 1)));
  auto last = doc.PageTexts(doc.pages.size() - 1);
  EXPECT_TRUE(Has(last, "40000.00"));
  EXPECT_TRUE(Has(last, "Итого: 820000"));
  // The walk called back once after the first move and after every other.
  EXPECT_EQ(firsts, 1);
  EXPECT_EQ(nexts, 40);
}

TEST_F(People, NoItemCrossesTheFooterOrTheMargins) {
  // Sixty rows, with row 2 holding a 300-character name that stretches its row. A5 is 148 mm wide,
  // so items must lie within 10 to 138 mm across. They must start at y 10 or below that, and end
  // by 194 mm unless they are the footer's page text. The 0.01 allows for rounding.
  Fill(60, std::string(300, 'x'));
  TPreparedDoc doc = Prepare();
  for (const TPage& p : doc.pages)
    for (const TPageItem& it : p.items) {
      EXPECT_GE(it.x, 10 - 0.01);
      EXPECT_LE(it.x + it.w, 138 + 0.01);
      EXPECT_GE(it.y, 10 - 0.01);
      if (it.text.rfind("Страница", 0) != 0) {
        EXPECT_LE(it.y + it.h, 200 - 6 + 0.01) << it.text;
      }
    }
}

TEST_F(People, TallCellStretchesTheWholeRow) {
  Fill(3,
       "Константинопольская-Жжжжжжжжжжжжжжжж Александра Вячеславовна, урожденная Длиннофамильная-Предлинная");
  TPreparedDoc doc = Prepare();
  // The second row: its three cells share one top and one height, taller
  // than the band's 8 mm, and the name is broken into lines.
  std::vector<const TPageItem*> row;
  // Picks out row 2's three cells by their texts: the line number, the formatted sum and the long
  // name.
  for (const TPageItem& it : doc.pages[0].items)
    if (it.text == "2" || it.text == "2000.00" || it.text.find("Константинопольская") == 0)
      row.push_back(&it);
  ASSERT_EQ(row.size(), 3u);
  for (const TPageItem* it : row) {
    EXPECT_FLOAT_EQ(it->y, row[0]->y);
    EXPECT_FLOAT_EQ(it->h, row[0]->h);
  }
  EXPECT_GT(row[0]->h, 8.5f);
  const TPageItem* name =
      *std::find_if(row.begin(), row.end(), [](auto* it) { return it->text.size() > 10; });
  EXPECT_NE(name->text.find('\n'), std::string::npos);
  // The next row starts where the tall one ends.
  for (const TPageItem& it : doc.pages[0].items)
    if (it.text == "3") {
      // Row 3 must begin exactly at the bottom of the stretched row 2, with no gap or overlap.
      EXPECT_FLOAT_EQ(it.y, row[0]->y + row[0]->h);
    }
}

TEST_F(People, EmptySourcePrintsHeadersAndSummaryOnOnePage) {
  // With no records the walk still calls `OnFirst` once and `OnNext` never. The total stays 0, and
  // the title, headers, summary and footer all fit on a single page.
  TPreparedDoc doc = Prepare();
  ASSERT_EQ(doc.pages.size(), 1u);
  auto texts = doc.PageTexts(0);
  EXPECT_TRUE(Has(texts, "Итого: 0"));
  EXPECT_TRUE(Has(texts, "Страница 1 из 1"));
  EXPECT_EQ(firsts, 1);
  EXPECT_EQ(nexts, 0);
}

TEST_F(People, JobOfTwoReportsKeepsOrderAndPageNumbersPerReport) {
  Fill(30);
  TReport second;
  second.SetTemplate(ParseReportTemplate(R"(<report>
      <band type="title" height="10"><text x="0" y="0" w="100" h="8">Счет на [total]</text></band>
      <band type="pageFooter" height="6"><text x="0" y="0" w="100" h="5">[PAGE#]/[TOTALPAGES#]</text></band>
    </report>)",
                                         "second.frf"));
  // The second report shares the variable hook. Because it is prepared after the first report's
  // walk, it reads the finished total: 1000·(1+…+30) = 465000.
  second.OnGetValue = report.OnGetValue;
  TReportJob job;
  job.Add(report);
  job.Add(second);
  TPreparedDoc doc = job.Prepare();
  ASSERT_GE(doc.pages.size(), 3u);
  auto last = doc.PageTexts(doc.pages.size() - 1);
  // Prepared after the first report's walk, the second sees its total.
  EXPECT_EQ(last.front(), "Счет на 465000");
  EXPECT_EQ(last.back(), "1/1");
  EXPECT_EQ(doc.templates.size(), 2u);
  // `report` is the index of the page's report in the job, here the second. Page numbers count
  // within each report. The first report's last page says "N из N", where N is the page count
  // minus the second report's single page.
  EXPECT_EQ(doc.pages.back().report, 1);
  EXPECT_EQ(doc.PageTexts(doc.pages.size() - 2).back(),
            Format("Страница %zu из %zu", doc.pages.size() - 1, doc.pages.size() - 1));
}

TEST_F(People, PdfHoldsTheRussianTextWithItsFonts) {
  Fill(25);
  TPreparedDoc doc = Prepare();
  const tilorm::test::TempDir scratch;
  const std::string& dir = scratch.Path();
  const std::string pdf = dir + "/list.pdf";
  {
    QFile out(QString::fromStdString(pdf));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    WritePdf(doc, out, "Список");
  }
  // pdftotext with -layout keeps each printed line together. With 25 rows the list takes 20 rows
  // on page 1 and the rest on page 2, hence "Страница 2 из 2".
  ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + dir + "/list.txt'").c_str()), 0);
  const std::string text = tilorm::test::ReadFileBytes(dir + "/list.txt");
  EXPECT_NE(text.find("Список за март"), std::string::npos);
  EXPECT_NE(text.find("Иванова Мария 25"), std::string::npos);
  EXPECT_NE(text.find("Страница 2 из 2"), std::string::npos);
  ASSERT_EQ(std::system(("pdffonts '" + pdf + "' > '" + dir + "/fonts.txt'").c_str()), 0);
  // Every font line says "yes" for embedded.
  std::istringstream lines(tilorm::test::ReadFileBytes(dir + "/fonts.txt"));
  std::string line;
  int fonts = 0;
  // The first two lines of pdffonts output are the column titles and the dashed rule. Each later
  // line describes one font.
  std::getline(lines, line);
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    ++fonts;
    EXPECT_NE(line.find(" yes "), std::string::npos) << line;
  }
  EXPECT_GT(fonts, 0);
}

// ---------------------------------------------------------------- expressions

namespace {

// Gives fixed variables, and the source "db" only when `src` is set. An unknown variable returns a
// default value, which the cases below expect to format as an empty text.
struct Scope : TExprScope {
  TReportDataSource* src = nullptr;
  TReportValue Variable(const std::string& name) override {
    if (name == "n") return TReportValue::Num(2500.5);
    if (name == "zero") return TReportValue::Num(0);
    if (name == "d") return TReportValue::Date(EncodeDate(2008, 2, 29));
    if (name == "t") return TReportValue::Str("текст");
    return {};
  }
  TReportDataSource* Source(const std::string& name) override { return SameText(name, "db") ? src : nullptr; }
};

}  // namespace

TEST(ReportExpr, ValuesAndFormats) {
  TmemDs ds;
  ds.Add<TFloatField>("PRICE");
  ds.Add<TIntegerField>("CNT");
  ds.Add<TDateField>("BDATE");
  ds.Open();
  ds.AppendRecord({3000.0, 2, EncodeDate(1985, 7, 4)});
  TDataSetSource src("db", ds);
  Scope scope;
  scope.src = &src;
  struct Case {
    const char* expr;
    const char* format;
    const char* text;
  };
  // Format "0" rounds 2500.5 up to 2501, and both "# ##0.00" and "#,##0" group thousands with
  // spaces. Dates default to dd.mm.yyyy. A number format leaves text untouched. Division by zero
  // and unknown names or sources give "". Comparisons yield 1 or 0, and `+` with a string
  // concatenates.
  const Case cases[] = {
      {"n", "", "2500.5"},
      {"n", "0.00", "2500.50"},
      {"n", "0", "2501"},
      {"n", "# ##0.00", "2 500.50"},
      {"n * 1000", "#,##0", "2 500 500"},
      {"-n", "# ##0.00", "-2 500.50"},
      {"d", "", "29.02.2008"},
      {"d", "dd.mm.yyyy", "29.02.2008"},
      {"d", "mm/yy", "02/08"},
      {"t", "0.00", "текст"},
      {"missing", "0.00", ""},
      {"db.\"PRICE\" * db.CNT", "0.00", "6000.00"},
      {"db.\"BDATE\"", "", "04.07.1985"},
      {"db.\"NOPE\"", "", ""},
      {"other.X", "", ""},
      {"(1 + 2) * 3 - 4 / 2", "", "7"},
      {"n / zero", "", ""},
      {"iif(db.CNT >= 2, 'два', 'меньше')", "", "два"},
      {"iif(zero, 1, 'нет') + '!'", "", "нет!"},
      {"n <> 0", "", "1"},
      {"zero <> 0", "", "0"},
      {"t = 'текст'", "", "1"},
      {"missing = ''", "", "1"},
      {"'№' + 5", "", "№5"},
      {"db.CNT >= 2", "", "1"},
      {"d > db.BDATE", "", "1"},
  };
  for (const Case& c : cases) {
    TExpr e = TExpr::Parse(c.expr);
    EXPECT_EQ(FormatReportValue(e.Eval(scope), c.format), c.text) << c.expr << " / " << c.format;
  }
}

// A money column shows the same text on the card, in the grid and on the
// printed page: the field's display text and the report's agree.
TEST(ReportExpr, NumbersReadAsTheFieldShowsThem) {
  TmemDs ds;
  TField& f = *ds.Add<TFloatField>("SUM");
  ds.Open();
  TDataSetSource src("db", ds);
  Scope scope;
  scope.src = &src;
  const TExpr e = TExpr::Parse("db.SUM");
  // Values sit on rounding halves such as 1.005 and 10.075, and include −0.004 and zero. The third
  // pattern has separate negative and zero sections. Both the field's display text and the report
  // must equal `FormatNumber`.
  for (const char* pattern : {"0.00", "# ##0.00", "0.00;-0.00;ноль"}) {
    f.DisplayFormat = pattern;
    for (double v : {1.005, 1.015, 10.075, -0.004, 0.0, 5998.985}) {
      ds.Append();
      f.SetAsFloat(v);
      ds.Post();
      const std::string want = FormatNumber(pattern, v);
      EXPECT_EQ(f.DisplayText(), want) << pattern << " " << v;
      EXPECT_EQ(FormatReportValue(e.Eval(scope), pattern), want) << pattern << " " << v;
    }
  }
  f.DisplayFormat = "0.00";
  // The first record is 1.005 from the first pass. With display format "0.00", both it and the
  // report's "# ##0.00" give "1.01".
  ds.First();
  EXPECT_EQ(FormatReportValue(e.Eval(scope), "# ##0.00"), "1.01");
  EXPECT_EQ(f.DisplayText(), "1.01");
}

TEST(ReportExpr, SyntaxErrorsAreRefused) {
  // The empty expression, unclosed brackets or quotes, a source with no field, two operands
  // without an operator and an unknown symbol are all refused with `Exception`.
  for (const char* bad : {"", "1 +", "(1 + 2", "db.", "'open", "a b", "3 $ 4", "db.\"X"})
    EXPECT_THROW(TExpr::Parse(bad), Exception) << bad;
}

// ---------------------------------------------------------------- template errors

TEST(ReportTemplate, ErrorsNameTheTemplateAndThePlace) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"<report><band type=\"body\"/></report>", "Шаблон 't.frf', строка 1: неизвестная полоса 'body'"},
      {"<report>\n<band type=\"title\" height=\"5\">\n<text x=\"0\" y=\"0\" w=\"10\" h=\"5\">[a +]</text>"
       "</band></report>",
       "Шаблон 't.frf', строка 3: ошибка в выражении 'a +': выражение оборвано"},
      {"<report>\n<band type=\"detail\" height=\"5\"/></report>",
       "Шаблон 't.frf', строка 2: у полосы данных не указан источник (source)"},
      {"<report>\n<page size=\"B7\"/></report>", "Шаблон 't.frf', строка 2: неизвестный размер листа 'B7'"},
      {"<report><band type=\"title\" height=\"x\"/></report>",
       "Шаблон 't.frf', строка 1: значение 'x' атрибута height не число"},
      {"<report>\n<band type=\"title\" height=\"5\">\n<text x=\"150\" y=\"0\" w=\"100\" h=\"5\">a</text>"
       "</band></report>",
       "Шаблон 't.frf', строка 3: объект выходит за ширину листа (185.0 мм)"},
      {"<report>\n<band type=\"title\" height=\"5\">\n<text x=\"0\" y=\"0\" w=\"10\" h=\"5\" "
       "style=\"bold\">a</text>"
       "</band></report>",
       "Шаблон 't.frf', строка 3: неизвестный стиль 'bold'"},
      {"<report><band type=\"title\"><picture/></band></report>",
       "Шаблон 't.frf', строка 1: неизвестный объект <picture> в полосе"},
      {"<reprt/>", "Шаблон 't.frf', строка 1: ожидался элемент <report>"},
      {"<report>\n<band type=\"detail\" source=\"a\"/>\n<band type=\"detail\" source=\"b\"/></report>",
       "Шаблон 't.frf', строка 3: в шаблоне может быть одна полоса данных"},
  };
  // Each template must be refused with `EReportTemplate` and exactly this message. A template that
  // is accepted counts as a failure.
  for (const Case& c : cases) {
    try {
      ParseReportTemplate(c.text, "t.frf");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const EReportTemplate& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // Broken markup names its line too.
  try {
    ParseReportTemplate("<report>\n<band type=\"title\">\n</report>", "t.frf");
    ADD_FAILURE();
  } catch (const EReportTemplate& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Шаблон 't.frf', строка 3: ошибка разметки", 0), 0u) << e.what();
  }
}

TEST(ReportTemplate, UnknownSourceAndMissingFileFailAtPrepare) {
  TReport r;
  r.SetTemplate(
      ParseReportTemplate("<report>\n<band type=\"detail\" source=\"dbMain\" height=\"5\">\n"
                          "<text x=\"0\" y=\"0\" w=\"10\" h=\"5\">[mtAcct.CNT]</text></band></report>",
                          "r.frf"));
  TmemDs ds;
  ds.Add<TIntegerField>("CNT");
  ds.Open();
  TDataSetSource src("dbMain", ds);
  r.AddSource(&src);
  TReportJob job;
  job.Add(r);
  try {
    job.Prepare();
    ADD_FAILURE();
  } catch (const EReportTemplate& e) {
    EXPECT_STREQ(e.what(), "Шаблон 'r.frf', строка 3: неизвестный источник данных 'mtAcct'");
  }
  try {
    // A missing template file is reported with its full path. Only the start of the message is
    // compared.
    r.LoadFromFile("/nonexistent/dir/acct.frf");
    ADD_FAILURE();
  } catch (const EReportTemplate& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Не удалось открыть шаблон '/nonexistent/dir/acct.frf'", 0), 0u);
  }
}

TEST(ReportTemplate, HiddenBandsTakeNoRoom) {
  // The middle summary's visibility is the expression "[sum] <> 0", written with escaped angle
  // brackets inside the XML attribute.
  auto t = ParseReportTemplate(R"(<report>
      <band type="title" height="10"><text x="0" y="0" w="50" h="8">Один</text></band>
      <band type="summary" height="10" visible="[sum] &lt;&gt; 0"><text x="0" y="0" w="50" h="8">Снято [sum]</text></band>
      <band type="summary" height="10"><text x="0" y="0" w="50" h="8">Три</text></band>
    </report>)",
                               "v.frf");
  // The same parsed template is reused by two reports with different sums. With sum 0 the hidden
  // 10 mm band takes no room, so "Три" moves up from y 30 to y 20.
  for (double sum : {0.0, 150.0}) {
    TReport r;
    r.SetTemplate(t);
    r.OnGetValue = [sum](const std::string& n) -> std::optional<TReportValue> {
      if (n == "sum") return TReportValue::Num(sum);
      return std::nullopt;
    };
    TReportJob job;
    job.Add(r);
    TPreparedDoc doc = job.Prepare();
    auto texts = doc.PageTexts(0);
    if (sum == 0) {
      EXPECT_EQ(texts, (std::vector<std::string>{"Один", "Три"}));
      EXPECT_FLOAT_EQ(doc.pages[0].items[1].y, 20.f);
    } else {
      EXPECT_EQ(texts, (std::vector<std::string>{"Один", "Снято 150", "Три"}));
      EXPECT_FLOAT_EQ(doc.pages[0].items[2].y, 30.f);
    }
  }
}

TEST(ReportTemplate, TheDocumentedExampleIsATemplate) {
  const std::string md = tilorm::test::ReadFileBytes(TILORM_SOURCE_DIR "/src/report/TEMPLATES.md");
  // Skips the 7 characters of the opening "```xml\n" fence and takes everything up to the closing
  // fence as the template text.
  const std::size_t a = md.find("```xml\n"), b = md.find("```", a + 7);
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  TReport r;
  r.SetTemplate(ParseReportTemplate(md.substr(a + 7, b - a - 7), "TEMPLATES.md"));
  TmemDs ds;
  ds.Add<TStringField>("FIO", 120);
  ds.Add<TFloatField>("SUM");
  ds.Open();
  ds.AppendRecord({"Иванова Анна", 3000.0});
  TDataSetSource src("dbMain", ds);
  r.AddSource(&src);
  // dSUM is 0. The check below requires that a line with an empty amount, "Снято с оплаты  руб.:
  // ", is not printed.
  r.OnGetValue = [](const std::string& n) -> std::optional<TReportValue> {
    if (n == "dSUM") return TReportValue::Num(0);
    return std::nullopt;
  };
  TReportJob job;
  job.Add(r);
  const TPreparedDoc doc = job.Prepare();
  ASSERT_EQ(doc.pages.size(), 1u);
  auto texts = doc.PageTexts(0);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Иванова Анна"), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "Снято с оплаты  руб.: "), texts.end());
}
