// tilorm-cli print, run as a process: the PDF's text (pdftotext), the digest
// on stdout, the printed document beside the register, the refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "cli_run.h"
#include "printing/md5.h"
#include "support/sample_registers.h"

namespace {

using cli_test::Result;
using tilorm::test::ReadFileBytes;

// The built CLI, run in the test's directory by RunIn.
const std::string kCli = TILORM_APP_DIR "/tilorm-cli";

// Each test gets its own directory, named after the process id and the test. Its settings file is
// filled through six separate settings commands before the test runs.
struct CliPrint : ::testing::Test {
  std::string dir, ini;
  void SetUp() override {
    dir = ::testing::TempDir() + "/tilorm-print-" + std::to_string(getpid()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Any leftover from an earlier run with the same name is cleared before the directory is made.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ini = dir + "/t.ini";
    for (auto [k, v] : {std::pair{"NAME", "ГБУЗ Городская поликлиника №5"},
                        {"INN", "7701234567"},
                        {"KPP", "770101001"},
                        {"FNAME", "Фонд социального страхования"},
                        {"GDOCTER", "Петров П.П."},
                        {"GBUH", "Сидорова С.С."}})
      EXPECT_EQ(cli_test::RunCli({"--settings", ini, "settings", k, v}).code, 0);
  }
  void TearDown() override {
    // A failed test keeps its directory, with the PDFs and their text, for inspection.
    if (!HasFailure()) std::filesystem::remove_all(dir);
  }
  Result Print(std::vector<std::string> args) {
    // The settings, the fixed today 15.04.2008 and the print command go before the caller's
    // arguments. Because the CLI runs in dir, relative names such as "o.pdf" land there.
    args.insert(args.begin(), {"--settings", ini, "--today", "15.04.2008", "print"});
    return cli_test::RunIn(kCli, dir, args);
  }
  std::string Text(const std::string& pdf) {
    const std::string txt = pdf + ".txt";
    // Layout mode keeps a table row on one line, with the gaps between its columns as runs of
    // spaces.
    EXPECT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + txt + "'").c_str()), 0);
    return ReadFileBytes(txt);
  }
  static bool Has(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
  }
};

}  // namespace

// Each of the four register kinds is printed twice for March 2008: first alone, then with an
// invoice. The second print deducts 1000 with a reason.
TEST_F(CliPrint, EveryKindWithAndWithoutTheInvoice) {
  using print_test::Coupon;
  struct Case {
    const char* file;
    std::vector<Coupon> coupons;
    const char* title;
    // Invoice rows read price, count and sum. For a.001 that is 2 000.00 × 1 and 3 000.00 × 2,
    // making 8 000.00. Its fourth coupon appears in no row but still counts in "Итого талонов",
    // which is taken from coupons.size().
    const char* total;  // the register's sum as the invoice prints it
    std::vector<const char*> invoiceRows;
  };
  const Case cases[] = {
      {"a.001",
       {{1, 2006}, {1, 2007}, {1, 2007}, {0, 2007}},
       "Реестр талонов №1",
       "8 000.00",
       {"2 000.00 1 2 000.00", "3 000.00 2 6 000.00"}},
      {"a.002",
       {{1, 2006}, {1, 2008}, {1, 2008}},
       "Реестр талонов №2",
       "17 000.00",
       {"5 000.00 1 5 000.00", "6 000.00 2 12 000.00"}},
      {"a.031", {{1, 0, 2}, {1, 0, 1}}, "Реестр талонов №3-1", "3 000.00", {"1 000.00 3 3 000.00"}},
      {"a.032", {{1, 0, 1}}, "Реестр талонов №3-2", "1 000.00", {"1 000.00 1 1 000.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string reg = print_test::MakeRegister(dir + "/" + c.file, c.coupons);
    // Month 3 of 2008 gives the title's "за март 2008 г." and the period from 01.03.2008 to
    // 31.03.2008.
    Result r = Print({reg, "--pdf", dir + "/reg.pdf", "--month", "3", "--year", "2008"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The digest printed is the digest of the document kept beside the
    // register; nothing is written into the working directory.
    ASSERT_TRUE(std::filesystem::exists(reg + ".prn.xml"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/$prn.xml"));
    const std::string digest = tilorm::DigestToHex(tilorm::FileDigest(reg + ".prn.xml"));
    // The only thing on stdout is the hex digest of the kept document, followed by a newline.
    EXPECT_EQ(r.out, digest + "\n");
    std::string text = Text(dir + "/reg.pdf");
    EXPECT_TRUE(Has(text, c.title)) << text;
    // The running header names the same kind as the title.
    EXPECT_TRUE(Has(text, std::string("ГБУЗ Городская поликлиника №5. ") + c.title + " за март 2008 г."))
        << text;
    EXPECT_TRUE(Has(text, "март 2008 г. (с 01.03.2008 по 31.03.2008)")) << text;
    EXPECT_TRUE(Has(text, "ГБУЗ Городская поликлиника №5")) << text;
    EXPECT_TRUE(Has(text, "ИНН 7701234567 КПП 770101001")) << text;
    EXPECT_TRUE(Has(text, "Итого талонов в реестре: " + std::to_string(c.coupons.size()))) << text;
    EXPECT_TRUE(Has(text, "Контрольная сумма файла реестра (MD5): " + digest)) << text;
    EXPECT_TRUE(Has(text, "Петров П.П.")) << text;
    // No invoice heading appears without --invoice.
    EXPECT_FALSE(Has(text, "СЧЕТ №"));

    r = Print({reg, "--pdf", dir + "/inv.pdf", "--month", "3", "--year", "2008", "--invoice", "--number",
               "42", "--date", "02.04.2008", "--deduct", "1000", "--reason",
               "Снято с оплаты: ошибка в СНИЛС"});
    ASSERT_EQ(r.code, 0) << r.err;
    text = Text(dir + "/inv.pdf");
    EXPECT_TRUE(Has(text, c.title)) << text;
    EXPECT_TRUE(Has(text, "СЧЕТ № 42 от 02.04.2008 г.")) << text;
    EXPECT_TRUE(Has(text, "Фонд социального страхования")) << text;
    // Runs of spaces shrink to one and leading spaces are dropped, so "2 000.00      1" becomes "2
    // 000.00 1". Newlines stay.
    std::string flat;  // the invoice rows with their spacing squeezed
    for (char ch : text)
      if (ch != ' ' || (flat.size() && flat.back() != ' ')) flat += ch;
    for (const char* row : c.invoiceRows) EXPECT_TRUE(Has(flat, row)) << row << "\n" << flat;
    EXPECT_TRUE(Has(flat, std::string("Итого: ") + c.total)) << flat;
    EXPECT_TRUE(Has(text, "Снято с оплаты: ошибка в СНИЛС")) << text;
    // The deduction of 1000 is printed as a negative line, -1 000.00.
    EXPECT_TRUE(Has(flat, "-1 000.00")) << flat;
  }
}

// b.001 holds the same coupons as a.001, so its total is 8 000.00. A deduction of 3000 leaves 5
// 000.00, written out in words.
TEST_F(CliPrint, InvoiceWordsAndNoDeductionLine) {
  const std::string reg =
      print_test::MakeRegister(dir + "/b.001", {{1, 2006}, {1, 2007}, {1, 2007}, {0, 2007}});
  Result r = Print(
      {reg, "--pdf", dir + "/inv.pdf", "--month", "2", "--year", "2008", "--invoice", "--deduct", "3000"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string text = Text(dir + "/inv.pdf");
  EXPECT_TRUE(Has(text, "К оплате: Пять тысяч рублей.")) << text;
  // February 2008 has 29 days; February 2010, below, has 28.
  EXPECT_TRUE(Has(text, "(с 01.02.2008 по 29.02.2008)")) << text;
  // Today's date is the invoice's when none is given.
  EXPECT_TRUE(Has(text, "СЧЕТ № 1 от 15.04.2008 г.")) << text;
  // Without --deduct there is no deduction line, and the whole 8 000.00 is written in words.
  r = Print({reg, "--pdf", dir + "/inv0.pdf", "--month", "2", "--year", "2010", "--invoice"});
  ASSERT_EQ(r.code, 0) << r.err;
  text = Text(dir + "/inv0.pdf");
  EXPECT_FALSE(Has(text, "Снято с оплаты")) << text;
  EXPECT_TRUE(Has(text, "(с 01.02.2010 по 28.02.2010)")) << text;
  EXPECT_TRUE(Has(text, "Восемь тысяч рублей")) << text;
}

// A deduction typed with a third decimal is held as whole kopecks: the
// figures and the words of the invoice come from the same kopecks.
TEST_F(CliPrint, InvoiceFiguresAndWordsAgreeToTheKopeck) {
  // A single coupon of a .002 register makes the 6 000.00 total.
  const std::string reg = print_test::MakeRegister(dir + "/k.002", {{1, 2008}});
  // The deduction 1.005 is 100.5 kopecks, held as 101, so 1.01. The payment is 6 000.00 − 1.01 = 5
  // 998.99, in both figures and words.
  Result r = Print(
      {reg, "--pdf", dir + "/inv.pdf", "--month", "3", "--year", "2008", "--invoice", "--deduct", "1.005"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string text = Text(dir + "/inv.pdf");
  std::string flat;
  for (char ch : text)
    if (ch != ' ' || (flat.size() && flat.back() != ' ')) flat += ch;
  EXPECT_TRUE(Has(flat, "Итого: 6 000.00")) << flat;
  EXPECT_TRUE(Has(flat, "-1.01")) << flat;
  EXPECT_TRUE(Has(flat, "Всего к оплате: 5 998.99")) << flat;
  EXPECT_TRUE(Has(text, "К оплате: Пять тысяч девятьсот девяносто восемь рублей 99 копеек.")) << text;
}

// Appendix 2 prints no digest and keeps no document beside the register. It refuses --invoice, and
// it refuses a register other than a Coupon1 one such as c.002.
TEST_F(CliPrint, Appendix2OfACoupon1Register) {
  const std::string reg = print_test::MakeRegister(dir + "/c.001", print_test::Dozen());
  Result r = Print({reg, "--appendix2", "--pdf", dir + "/pr2.pdf"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(reg + ".prn.xml"));
  const std::string text = Text(dir + "/pr2.pdf");
  EXPECT_TRUE(Has(text, "Приложение №2 к реестру талонов №1")) << text;
  EXPECT_TRUE(Has(text, "Константинопольская-Федорова")) << text;
  EXPECT_TRUE(Has(text, "да")) << text;

  r = Print({reg, "--appendix2", "--invoice", "--pdf", dir + "/x.pdf"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "Приложение №2 печатается без счета (--invoice)\n");
  const std::string other = print_test::MakeRegister(dir + "/c.002", {{1, 2008}});
  r = Print({other, "--appendix2", "--pdf", dir + "/x.pdf"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "Приложение №2 печатается только для реестров талонов №1.\n");
}

// Each case exits 2 with exactly its message and writes no o.pdf. Omitting --year gives the same
// message as an out-of-range year.
TEST_F(CliPrint, RefusalsLeaveNoPdf) {
  const std::string reg = print_test::MakeRegister(dir + "/d.001", {{1, 2007}});
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{reg, "--pdf", "o.pdf", "--month", "13", "--year", "2008"},
       "Месяц (--month) должен быть от 1 до 12.\n"},
      {{reg, "--pdf", "o.pdf", "--month", "3", "--year", "2005"},
       "Год (--year) должен быть от 2006 до 2011.\n"},
      {{reg, "--pdf", "o.pdf", "--month", "3"}, "Год (--year) должен быть от 2006 до 2011.\n"},
      {{reg, "--month", "3", "--year", "2008"}, "Не указан файл PDF (--pdf)\n"},
      {{reg, "--pdf", "o.pdf", "--month", "3", "--year", "2008", "--invoice", "--date", "31.02.2008"},
       "Не верная дата '31.02.2008'\n"},
      {{reg, "--pdf", "o.pdf", "--month", "3", "--year", "2008", "--number", "5"},
       "Реквизиты счета указаны без --invoice.\n"},
      {{reg, "--pdf", "o.pdf", "--month", "3", "--year", "2008", "--invoice", "--deduct", "-5"},
       "Сумма снятия с оплаты должна быть числом от 0 до 1000000: '-5'\n"},
      // More taken off than the register holds would print a negative payment.
      {{reg, "--pdf", "o.pdf", "--month", "3", "--year", "2008", "--invoice", "--deduct", "5000"},
       "Сумма снятия с оплаты (5000.00) больше суммы реестра (3000.00).\n"},
      {{dir + "/x.txt", "--pdf", "o.pdf", "--month", "3", "--year", "2008"},
       "Неизвестный тип реестра: " + dir + "/x.txt.\n"},
  };
  for (const Case& c : cases) {
    Result r = Print(c.args);
    EXPECT_EQ(r.code, 2) << c.err;
    EXPECT_EQ(r.err, c.err);
    // o.pdf is checked inside dir, where the CLI ran.
    EXPECT_FALSE(std::filesystem::exists(dir + "/o.pdf")) << c.err;
  }
}

// Printing and exporting on the same day give byte-identical documents: the kept .prn.xml and the
// exported e.xml.
TEST_F(CliPrint, TheRealProgramPrintsTheSubmissionDocument) {
  const std::string reg = print_test::MakeRegister(dir + "/e.001", {{1, 2007}});
  Result r = Print({reg, "--pdf", dir + "/o.pdf", "--month", "3", "--year", "2008"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir + "/o.pdf"));
  // The printed document is the document the export command hands to the fund.
  Result e = cli_test::RunIn(TILORM_APP_DIR "/tilorm-cli", dir,
                             {"--settings", ini, "--today", "15.04.2008", "export", reg, dir + "/e.xml"});
  ASSERT_EQ(e.code, 0) << e.err;
  EXPECT_EQ(ReadFileBytes(reg + ".prn.xml"), ReadFileBytes(dir + "/e.xml"));
}

namespace {

// Adds a CLI run on a chosen day, and a print that returns the digest it showed.
struct PaperAndFile : CliPrint {
  Result Cli(const std::string& today, std::vector<std::string> args) {
    args.insert(args.begin(), {"--settings", ini, "--today", today});
    return cli_test::RunIn(kCli, dir, args);
  }
  // Prints on 15.04.2008; the printed digest.
  std::string PrintedDigest(const std::string& reg) {
    Result r = Print({reg, "--pdf", dir + "/o.pdf", "--month", "3", "--year", "2008"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The first 32 characters are the MD5 hex digest, without the trailing newline.
    return r.out.substr(0, 32);
  }
  static std::string Digest(const std::string& file) { return tilorm::DigestToHex(tilorm::FileDigest(file)); }
};

}  // namespace

// An unchanged register exported on a later day gives exactly the printed document. It keeps the
// print's DATE 2008.04.15, carries no warning, and the digest command shows the printed digest.
TEST_F(PaperAndFile, AnUnchangedRegisterExportsThePrintedDocumentOnALaterDay) {
  const std::string reg = print_test::MakeRegister(dir + "/m.002", {{1, 2007, 2}, {1, 2008, 1}});
  const std::string printed = PrintedDigest(reg);
  ASSERT_EQ(printed, Digest(reg + ".prn.xml"));

  Result e = Cli("02.05.2008", {"export", reg, dir + "/m.xml"});
  ASSERT_EQ(e.code, 0) << e.err;
  EXPECT_EQ(e.err, "");
  EXPECT_EQ(Digest(dir + "/m.xml"), printed);
  EXPECT_EQ(Cli("02.05.2008", {"digest", dir + "/m.xml"}).out, printed + "\n");
  EXPECT_NE(ReadFileBytes(dir + "/m.xml").find("DATE=\"2008.04.15\""), std::string::npos);
}

// After the print the register is rebuilt with one coupon fewer. The export then writes a fresh
// document dated with the export day and warns with both digests and the day of the print.
TEST_F(PaperAndFile, AChangedRegisterIsExportedWithAWarningNamingBothDigests) {
  const std::string reg = print_test::MakeRegister(dir + "/c.001", {{1, 2007}, {1, 2007}});
  const std::string printed = PrintedDigest(reg);
  // The register holds one coupon less after the print.
  std::filesystem::remove(reg);
  print_test::MakeRegister(reg, {{1, 2007}});
  Result e = Cli("02.05.2008", {"export", reg, dir + "/c.xml"});
  ASSERT_EQ(e.code, 0) << e.err;
  const std::string fresh = Digest(dir + "/c.xml");
  EXPECT_NE(fresh, printed);
  EXPECT_EQ(e.err,
            "Реестр или реквизиты изменились после печати: выгружаемый документ не совпадает с напечатанным. "
            "Контрольная сумма на бумажном реестре " +
                printed + " (напечатан 15.04.2008), у нового документа " + fresh +
                ". Напечатайте реестр заново.\n");
  // The new document is today's.
  EXPECT_NE(ReadFileBytes(dir + "/c.xml").find("DATE=\"2008.05.02\""), std::string::npos);
}

// A kept document replaced by a symbolic link, or then by a folder, is not read as a print. The
// export writes a fresh document dated 2008.05.02 and gives no warning.
TEST_F(PaperAndFile, AKeptDocumentThatIsALinkOrAFolderCountsAsNeverPrinted) {
  const std::string reg = print_test::MakeRegister(dir + "/l.001", {{1, 2007}});
  PrintedDigest(reg);
  const std::string kept = reg + ".prn.xml";
  std::filesystem::rename(kept, dir + "/elsewhere.xml");
  std::filesystem::create_symlink(dir + "/elsewhere.xml", kept);
  Result e = Cli("02.05.2008", {"export", reg, dir + "/l.xml"});
  ASSERT_EQ(e.code, 0) << e.err;
  EXPECT_EQ(e.err, "");  // no paper to warn about
  EXPECT_NE(ReadFileBytes(dir + "/l.xml").find("DATE=\"2008.05.02\""), std::string::npos);

  std::filesystem::remove(kept);
  std::filesystem::create_directory(kept);
  e = Cli("02.05.2008", {"export", reg, dir + "/l.xml"});
  ASSERT_EQ(e.code, 0) << e.err;
  EXPECT_EQ(e.err, "");
}

// Printing a register whose only coupon has a bare & in its surname is refused with the coupon and
// field named. It leaves no PDF and no kept document. With --force it prints, still warns on
// stderr, and shows the kept document's digest.
TEST_F(PaperAndFile, APrintOfAFailingDocumentIsRefusedUnlessForced) {
  const std::string reg = dir + "/a.001";
  tilorm::test::WriteRegister(reg, tilorm::RegisterKind::Coupon1,
                              {tilorm::test::Recipient(101, "Мать & Дитя")});
  Result r = Print({reg, "--pdf", dir + "/o.pdf", "--month", "3", "--year", "2008"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("талон № 1 (сертификат В 0000101), фамилия (PERSON LNAME)"), std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir + "/o.pdf"));
  EXPECT_FALSE(std::filesystem::exists(reg + ".prn.xml"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);  // t.ini and a.001

  r = Print({reg, "--pdf", dir + "/o.pdf", "--month", "3", "--year", "2008", "--force"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("фамилия (PERSON LNAME)"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir + "/o.pdf"));
  EXPECT_EQ(r.out, Digest(reg + ".prn.xml") + "\n");
}
