// The printed list of a register check: its pages as the engine lays them
// out, and the PDF file saved from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/clock.h"
#include "core/dates.h"
#include "core/text.h"
#include "printing/print_checklist.h"
#include "printing/print_pdf.h"
#include "support/bytes.h"
#include "support/scratch.h"

using namespace tilorm;

namespace {

bool Has(const std::vector<std::string>& texts, const std::string& t) {
  return std::find(texts.begin(), texts.end(), t) != texts.end();
}

TEST(CheckListPrint, RowsOnEveryPageAndTheTotalsAtTheEnd) {
  // The clock is fixed so that the header date is known. It is reset right after preparing, so no
  // later test inherits it.
  clock::SetFixed(EncodeDate(2009, 3, 16) + 0.5);
  CheckListing l;
  l.checked = 500;
  l.errors = 60;
  l.unpayable = 20;
  l.paidElsewhere = 1;
  l.sum = 1254000;
  // There are 81 findings: 60 errors, 20 unpayable and one paid elsewhere, matching the counts set
  // above. Keys are padded to seven digits, so every key starts with "В 00000", which the row
  // count below relies on.
  for (int i = 1; i <= 81; ++i) {
    CheckFinding f;
    f.row = i * 3;
    f.key = "В " + std::string(i < 10 ? "000000" : "00000") + std::to_string(i);
    f.name = "Иванова А.П.";
    f.verdict = i <= 60   ? CheckFinding::Error
                : i <= 80 ? CheckFinding::Unpayable
                          : CheckFinding::PaidElsewhere;
    // Finding 2 has a message with a CRLF inside it.
    f.message =
        i == 2 ? "Для талона 3-2 начало периода наблюдения\r\nраньше 6-ти месяцев со дня рождения ребенка."
               : "Не указана фамилия.";
    l.findings.push_back(f);
  }
  const TPreparedDoc doc = PrepareCheckListReport(l, "nov.031");
  clock::Reset();
  ASSERT_GE(doc.pages.size(), 2u);
  const auto first = doc.PageTexts(0);
  EXPECT_TRUE(Has(first, "Проверка реестра nov.031"));
  EXPECT_TRUE(Has(first, "на 16.03.2009"));
  EXPECT_TRUE(Has(first, "В 0000001"));
  EXPECT_TRUE(Has(first, "ошибка"));
  // A message of two lines is one line of the list, wrapped by the cell.
  bool joined = false;
  for (const auto& t : first) joined |= t.find("наблюдения раньше") != std::string::npos;
  EXPECT_TRUE(joined);
  const auto last = doc.PageTexts(doc.pages.size() - 1);
  EXPECT_TRUE(Has(last, "уже в другом реестре"));
  EXPECT_TRUE(Has(last, "Проверено талонов: 500"));
  EXPECT_TRUE(Has(last, "С ошибками: 60; не подлежат оплате: 20; уже есть в других реестрах: 1"));
  // The sum prints with blanks between the thousands and with two decimals.
  EXPECT_TRUE(Has(last, "К оплате: 1 254 000.00 руб."));
  EXPECT_TRUE(Has(last, Format("Страница %zu из %zu", doc.pages.size(), doc.pages.size())));
  // Every finding printed once.
  int rows = 0;
  // rfind at position 0 tests only the prefix, so each printed key counts once, whichever page it
  // falls on.
  for (std::size_t p = 0; p < doc.pages.size(); ++p)
    for (const auto& t : doc.PageTexts(p)) rows += t.rfind("В 00000", 0) == 0;
  EXPECT_EQ(rows, 81);

  test::TempDir dir;
  const std::string pdf = dir.File("check.pdf");
  SavePdfFile(doc, pdf, "Тилорм");
  const std::string bytes = test::ReadFileBytes(pdf);
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  // The size check only shows that more than a bare header was written.
  EXPECT_GT(bytes.size(), 5000u);
}

TEST(CheckListPrint, AnEmptyListStillPrintsItsTotals) {
  CheckListing l;
  l.checked = 3;
  l.sum = 9000;
  const TPreparedDoc doc = PrepareCheckListReport(l, "jan.001");
  // With no findings, the totals fit on a single page.
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_TRUE(Has(doc.PageTexts(0), "К оплате: 9 000.00 руб."));
}

}  // namespace
