// The printed forms laid out with the fonts installed on this machine (the
// package brings Liberation Sans): every text stays inside its cell. A font
// with wider letters breaks a date over two lines ("07.02.197" / "3"), a
// header word, or pushes a text over a cell's border; the page model shows
// it, because the layout measures with the same fonts the printer draws with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFontInfo>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "core/dates.h"
#include "core/text.h"
#include "printing/print_register.h"
#include "registers/coupon_table.h"
#include "registers/kinds.h"
#include "registers/layouts.h"
#include "report/measure.h"
#include "storage/mtdbf.h"
#include "support/registers.h"

using namespace tilorm;

namespace {

// The widest values each field takes in practice: seven-digit certificate
// numbers, full SNILS, sixteen-digit policies, long double surnames, six
// children.
void FillWidest(TDataSet& t, RegisterKind kind, int i) {
  const int n = i + 1;
  auto set = [&](const std::string& f, const std::string& v) { t.FieldByName(f).SetAsString(v); };
  auto num = [&](const std::string& f, long long v) { t.FieldByName(f).SetAsInteger(v); };
  auto date = [&](const std::string& f, int y, int m, int d) { num(f, EncodeDate(y, m, d)); };
  set("SCERTIF", "Б");
  num("NCERTIF", 9999900 + n);
  date("DCERTIF", 2008, 8, 28);
  set("SNILS", Format("888-888-%03d 08", 800 + n));
  set("LNAME", n % 2 ? "Константинопольская-Федорова" : "Ж");
  set("FNAME", "Анастасия");
  set("MNAME", "Владиславовна");
  date("BDATE", 1988, 8, 28);
  set("SPOLICY", "ЖЖ-МШ");
  set("NPOLICY", Format("7788%012lld", 800000000000LL + n));
  set("SLEAF", "ЛН");
  set("NLEAF", Format("%012lld", 888888888800LL + n));
  date("DLEAF", 2008, 8, 28);
  date("DREG", 2008, 8, 28);
  set("NCARD", "8888888888");
  date("DCARD", 2008, 8, 28);
  num("CHK", 1);
  if (kind == RegisterKind::Coupon1) {
    num("QTW2", 38);
    num("PREM", 1);
    num("MULP", 1);
  } else if (kind == RegisterKind::Coupon2) {
    set("DIAG", "O99.8");
    num("CQNT", kMaxChildren);
    num("BQNT", 10);
    for (int c = 1; c <= kMaxChildren; ++c) {
      set(ChildField("SEX", c), c % 2 ? "М" : "Ж");
      t.FieldByName(ChildField("WEIGHT", c)).SetValue(3.888);
      num(ChildField("GROWTH", c), 58);
    }
  } else {
    num("CQNT", kMaxChildren);
    for (int c = 1; c <= kMaxChildren; ++c) {
      set(ChildField("LNAME", c), "Константинопольский-Федоров");
      set(ChildField("FNAME", c), "Владислав");
      set(ChildField("MNAME", c), "Вячеславович");
      date(ChildField("BDATE", c), 2008, 8, 28);
      date(ChildField("DATEPOBS", c), 2008, 8, 28);
      date(ChildField("DATEBOBS", c), 2008, 8, 28);
      date(ChildField("DATEEOBS", c), 2009, 2, 28);
    }
  }
}

const std::map<std::string, std::string>& Requisites() {
  static const std::map<std::string, std::string> r = {
      {"NAME", "ГБУЗ «Городская клиническая больница №88 Департамента здравоохранения» Родильный дом №8"},
      {"INN", "7788888888"},
      {"KPP", "778801001"},
      {"OGRN", "1027788888888"},
      {"ADRES", "188888, г. Москва, ул. Краснопролетарская, д. 88, корп. 8"},
      {"BNAME", "ГУ Банка России по ЦФО"},
      {"BIC", "044888888"},
      {"ACC", "40888888888888888888"},
      {"KACC", "30188888888888888888"},
      {"GDOCTER", "Константинопольская-Федорова А. В."},
      {"GBUH", "Константинопольская-Федорова А. В."},
      {"FNAME", "Государственное учреждение – Московское региональное отделение Фонда"},
      {"FINN", "7788888888"},
      {"FKPP", "778801001"},
      {"FADRES", "188888, г. Москва, ул. Краснопролетарская, д. 88"},
  };
  return r;
}

// Where a text may go onto the next line without breaking what belongs
// together: at a blank, after the hyphen of a hyphenated word
// ("нетрудо-способности", "Константинопольская-Федорова"), after the "," or
// ";" of a list without blanks (the newborns "М,3.450,52;Ж,2.900,49;").
// Never inside a date, a number or SNILS.
bool BreakAllowedBefore(const std::string& text, std::size_t pos) {
  if (pos == 0 || pos >= text.size()) return true;
  const unsigned char before = static_cast<unsigned char>(text[pos - 1]);
  const unsigned char at = static_cast<unsigned char>(text[pos]);
  if (before == ' ' || at == ' ') return true;
  if (before == ';' || before == ',') return true;
  if (before == '-' && pos >= 2) {
    const unsigned char prior = static_cast<unsigned char>(text[pos - 2]);
    const bool letterBefore = prior >= 0x80 || std::isalpha(prior);
    const bool letterAfter = at >= 0x80 || std::isalpha(at);
    return letterBefore && letterAfter;
  }
  return false;
}

std::string WithoutBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\n') out += c;
  return out;
}

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t nl = s.find('\n', from);
    out.push_back(s.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
    if (nl == std::string::npos) return out;
    from = nl + 1;
  }
}

// A line break of the laid-out text `wrapped` that falls inside something the
// original `text` keeps together; empty when every break is allowed.
std::string BrokenPiece(const std::string& text, const std::string& wrapped) {
  std::size_t t = 0;
  for (std::size_t w = 0; w < wrapped.size(); ++w) {
    if (wrapped[w] == '\n') {
      if (t < text.size() && text[t] == '\n') {  // the data's own line break
        ++t;
        continue;
      }
      while (t < text.size() && text[t] == ' ') ++t;
      if (!BreakAllowedBefore(text, t)) {
        std::size_t a = t, b = t;
        while (a > 0 && !BreakAllowedBefore(text, a)) --a;
        while (b < text.size() && !BreakAllowedBefore(text, b)) ++b;
        return text.substr(a, b - a);
      }
      continue;
    }
    while (t < text.size() && text[t] == ' ' && wrapped[w] != ' ') ++t;
    ++t;
  }
  return {};
}

struct FormFit : ::testing::Test {
  std::string dir;

  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("tilorm_formfit_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(dir);
  }

  // The register of the kind with a dozen of the widest coupons, printed
  // (register and invoice, or appendix 2) into the printer's job.
  TPreparedDoc Print(TRegisterPrinter& printer, RegisterKind kind, bool appendix2) {
    const KindInfo& info = InfoOf(kind);
    const std::string path = dir + "/fit" + info.extension;
    test::WriteRegister(path, kind, 12, [kind](TDataSet& t, int i) { FillWidest(t, kind, i); });
    // Kept open after the print: the job is laid out again without wrapping.
    rules_.reset();
    table_ = std::make_unique<TmDbfTable>();
    table_->TableName = path;
    table_->SetExclusive(false);
    rules_ = std::make_unique<CouponTable>(*table_, RulesOf(kind));
    rules_->Install();
    table_->Open();
    TPrintTarget target;
    target.table = table_.get();
    target.frameId = info.frameId;
    target.registerCode = info.code;
    target.registerPath = path;
    target.writeXml = [](const std::string& file) { std::ofstream(file) << "x"; };
    TPrintParams params;
    params.printInvoice = true;
    params.monthIndex = 7, params.monthText = "сентябрь", params.yearIndex = 2, params.yearText = "2008";
    params.invoiceNumber = "88888";
    params.invoiceDate = "28.09.2008";
    params.deductKopecks = 888800;
    params.deductReason = "Снято с оплаты по акту экспертизы №88 от 28.09.2008";
    TPrintEnvironment env;
    env.templateDir = TILORM_TEST_BIN "/template";
    env.setting = [](std::string_view k) {
      auto it = Requisites().find(std::string(k));
      return it == Requisites().end() ? std::string() : it->second;
    };
    env.askParams = [] { return true; };
    env.params = [params] { return params; };
    TPreparedDoc doc;
    env.present = [&doc](const TReportJob& j) { doc = j.Prepare(); };
    if (appendix2)
      printer.PrintAppendix2(target, env);
    else
      EXPECT_TRUE(printer.PrintRegister(target, env));
    return doc;
  }

  // The same job laid out with no text wrapped, on one endless page: each
  // text as the data gives it, before the layout breaks it into lines.
  static TPreparedDoc Unwrapped(TRegisterPrinter& printer, bool invoice) {
    auto plain = [](const TReport& r) {
      auto t = std::make_shared<TReportTemplate>(*r.Template());
      for (TTextStyle& s : t->styles) s.wrap = false;
      t->pageHeight = 100000;
      return t;
    };
    printer.frRpt.SetTemplate(plain(printer.frRpt));
    if (invoice) printer.frAcct.SetTemplate(plain(printer.frAcct));
    return printer.frJob.Prepare();
  }

  // Every text of the laid-out forms fits its cell: no line wider than the
  // cell inside its padding, no more lines than the cell is high, no line
  // break inside a date, a number or a word.
  static void ExpectEveryTextFits(const TPreparedDoc& doc, const TPreparedDoc& plain) {
    ASSERT_FALSE(doc.pages.empty());
    // The original of every text, by template, column and text without blanks.
    std::map<std::tuple<std::size_t, int, int, std::string>, std::string> originals;
    for (const TPage& p : plain.pages)
      for (const TPageItem& it : p.items)
        if (it.kind == TPageItem::Text)
          originals[{p.report, static_cast<int>(it.x * 100), static_cast<int>(it.w * 100),
                     WithoutBlanks(it.text)}] = it.text;
    std::vector<std::unique_ptr<TTextMeasure>> measures;
    for (const auto& t : doc.templates) measures.push_back(std::make_unique<TTextMeasure>(*t));

    int checked = 0;
    std::set<std::string> reported;
    auto fail = [&](const std::string& what) {
      if (reported.insert(what).second) ADD_FAILURE() << what;
    };
    for (std::size_t pi = 0; pi < doc.pages.size(); ++pi) {
      const TPage& page = doc.pages[pi];
      const TReportTemplate& t = doc.TemplateOf(page);
      TTextMeasure& m = *measures.at(page.report);
      for (const TPageItem& it : page.items) {
        if (it.kind != TPageItem::Text || it.text.empty()) continue;
        ++checked;
        const TTextStyle& s = t.styles.at(it.style);
        const std::string where = t.name + ", стр. " + std::to_string(pi + 1) + Format(", x=%.1f мм", it.x);
        const double inner = it.w - 2 * s.padding;
        for (const std::string& line : Lines(it.text))
          if (const double w = m.LineWidth(it.style, line); w > inner + 0.05)
            fail(where + ": «" + line + Format("» шире ячейки: %.1f мм при %.1f мм", w, inner));
        // The lines' height counts the font's leading: a text taller than its
        // cell by less than a rule's width leaves no ink on the rule.
        std::string again = it.text;
        if (const double need = m.Fit(it.style, again, it.w); need > it.h + 0.2)
          fail(where + ": «" + it.text + Format("» выше ячейки: %.1f мм при %.1f мм", need, it.h));
        if (it.text.find('\n') == std::string::npos) continue;
        auto o = originals.find({page.report, static_cast<int>(it.x * 100), static_cast<int>(it.w * 100),
                                 WithoutBlanks(it.text)});
        if (o == originals.end()) {
          fail(where + ": «" + it.text + "» нет среди текстов без переноса");
          continue;
        }
        if (const std::string piece = BrokenPiece(o->second, it.text); !piece.empty())
          fail(where + ": «" + piece + "» разорвано переносом строки: «" + it.text + "»");
      }
    }
    EXPECT_GT(checked, 100);
  }

 private:
  std::unique_ptr<TmDbfTable> table_;
  std::unique_ptr<CouponTable> rules_;
};

// The break rule itself: where a line may end and where it may not.
TEST(FormFitRule, BreaksOnlyBetweenWordsAndAtHyphensOfWords) {
  struct Case {
    const char* text;
    const char* wrapped;
    const char* broken;
  } cases[] = {
      {"28.08.2008", "28.08.200\n8", "28.08.2008"},
      {"888-888-801 08", "888-888-\n801 08", "888-888-801"},
      {"888-888-801 08", "888-888-801\n08", ""},
      {"Листок нетрудо-способности", "Листок\nнетрудо-\nспособности", ""},
      {"Листок нетрудо-способности", "Листок нетр\nудо-способности", "нетрудо-"},
      {"М,3.888,58;Ж,3.888,58;", "М,3.888,58;\nЖ,3.888,58;", ""},
      {"М,3.888,58;Ж,3.888,58;", "М,\n3.888,58;Ж,3.888,58;", ""},
      {"М,3.888,58;Ж,3.888,58;", "М,3.88\n8,58;Ж,3.888,58;", "3.888,"},
      {"Б 9999901", "Б\n9999901", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BrokenPiece(c.text, c.wrapped), c.broken) << c.wrapped;
}

// The forms are laid out in the family their templates name; a machine
// without it substitutes another, and the test below would measure that one.
TEST_F(FormFit, TheFormsFontIsInstalled) {
  TTextStyle s;
  const QFontInfo info(MakeReportFont(s));
  EXPECT_EQ(info.family().toStdString(), s.family)
      << "the printed forms need the font " << s.family << " (fonts-liberation2 or fonts-liberation)";
}

TEST_F(FormFit, EveryRegisterAndItsInvoiceFitTheirCells) {
  for (RegisterKind kind :
       {RegisterKind::Coupon1, RegisterKind::Coupon2, RegisterKind::Coupon31, RegisterKind::Coupon32}) {
    SCOPED_TRACE(InfoOf(kind).extension);
    TRegisterPrinter printer;
    const TPreparedDoc doc = Print(printer, kind, false);
    ASSERT_EQ(doc.templates.size(), 2u);
    ExpectEveryTextFits(doc, Unwrapped(printer, true));
  }
}

TEST_F(FormFit, Appendix2FitsItsCells) {
  TRegisterPrinter printer;
  const TPreparedDoc doc = Print(printer, RegisterKind::Coupon1, true);
  ExpectEveryTextFits(doc, Unwrapped(printer, false));
}

}  // namespace
