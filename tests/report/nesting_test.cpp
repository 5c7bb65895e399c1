// Expressions nested deeper than the engine takes: at the limit they still
// print, past it they are an error of the template that holds them, and tens
// of thousands of levels are the same error, not a crash.
#include <gtest/gtest.h>

#include <string>

#include "report/expr.h"
#include "report/template.h"

using namespace tilorm;

namespace {

constexpr int kLimit = 200;

struct NoScope : TExprScope {
  TReportValue Variable(const std::string&) override { return {}; }
  TReportDataSource* Source(const std::string&) override { return nullptr; }
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One way of nesting: the expression `depth` levels deep and the number it
// gives.
struct Nesting {
  const char* what;
  std::string (*make)(int depth);
  double (*value)(int depth);
};

const Nesting kNestings[] = {
    {"parentheses", [](int n) { return Repeat("(", n) + "1" + Repeat(")", n); }, [](int) { return 1.0; }},
    {"minus signs", [](int n) { return Repeat("-", n) + "1"; }, [](int n) { return n % 2 ? -1.0 : 1.0; }},
    {"minus signs apart", [](int n) { return Repeat("- ", n) + "2"; },
     [](int n) { return n % 2 ? -2.0 : 2.0; }},
    {"iif in the condition", [](int n) { return Repeat("iif(", n) + "1" + Repeat(", 2, 3)", n); },
     [](int) { return 2.0; }},
    {"iif in the else part", [](int n) { return Repeat("iif(0, 0, ", n) + "7" + Repeat(")", n); },
     [](int) { return 7.0; }},
    {"a chain of differences", [](int n) { return "1" + Repeat(" - 1", n); }, [](int n) { return 1.0 - n; }},
    {"a chain of products", [](int n) { return "3" + Repeat(" * 1", n); }, [](int) { return 3.0; }},
    {"bracketed sums", [](int n) { return Repeat("(1 + ", n) + "1" + Repeat(")", n); },
     [](int n) { return n + 1.0; }},
    // Levels are counted down again when a bracket closes.
    {"two deep parts side by side",
     [](int n) {
       return Repeat("(", n) + "1" + Repeat(")", n) + " + " + Repeat("(", n) + "4" + Repeat(")", n);
     },
     [](int) { return 5.0; }},
};

std::string TemplateWithText(const std::string& text) {
  return "<report>\n<band type=\"title\" height=\"5\">\n<text x=\"0\" y=\"0\" w=\"10\" h=\"5\">" + text +
         "</text></band></report>";
}

std::string TemplateError(const std::string& xml) {
  try {
    ParseReportTemplate(xml, "t.frf");
  } catch (const EReportTemplate& e) {
    return e.what();
  }
  return "accepted";
}

}  // namespace

TEST(ReportExprNesting, TheLimitItselfStillEvaluates) {
  NoScope scope;
  for (const Nesting& n : kNestings) {
    SCOPED_TRACE(n.what);
    TExpr e = TExpr::Parse(n.make(kLimit));
    EXPECT_EQ(AsNumber(e.Eval(scope)), n.value(kLimit));
    // The same depth in a template prints.
    EXPECT_NO_THROW(ParseReportTemplate(TemplateWithText("[" + n.make(kLimit) + "]"), "t.frf"));
  }
}

TEST(ReportExprNesting, DeeperIsAnErrorNamingTheTemplateAndLine) {
  for (const Nesting& n : kNestings) {
    SCOPED_TRACE(n.what);
    for (int depth : {kLimit + 1, 20000, 50000}) {
      SCOPED_TRACE(depth);
      const std::string expr = n.make(depth);
      try {
        TExpr::Parse(expr);
        ADD_FAILURE() << "accepted";
      } catch (const Exception& e) {
        const std::string msg = e.what();
        EXPECT_EQ(msg.substr(msg.rfind(": ")), ": вложенность глубже 200 уровней");
      }
      // A long expression is quoted by its beginning only.
      const std::string quoted = expr.substr(0, 60) + "...";
      EXPECT_EQ(
          TemplateError(TemplateWithText("Итого: [" + expr + "] руб.")),
          "Шаблон 't.frf', строка 3: ошибка в выражении '" + quoted + "': вложенность глубже 200 уровней");
      // A band's condition is one too (its brackets read as blanks).
      EXPECT_EQ(TemplateError("<report>\n\n<band type=\"title\" height=\"5\" visible=\"[" + expr +
                              "]\"/></report>"),
                "Шаблон 't.frf', строка 3: ошибка в выражении ' " + expr.substr(0, 59) +
                    "...': вложенность глубже 200 уровней");
    }
  }
}

TEST(ReportExprNesting, LongExpressionsAreQuotedByCharacters) {
  // 60 characters of Cyrillic names, not 60 bytes.
  std::string expr = "сумма" + Repeat(" + сумма", kLimit + 1);
  EXPECT_EQ(
      TemplateError(TemplateWithText("[" + expr + "]")),
      "Шаблон 't.frf', строка 3: ошибка в выражении "
      "'сумма + сумма + сумма + сумма + сумма + сумма + сумма + сумм...': вложенность глубже 200 уровней");
  // A text whose bracket never closes is quoted the same way.
  EXPECT_EQ(TemplateError(TemplateWithText("Итого: [" + Repeat("сумма ", 100))),
            "Шаблон 't.frf', строка 3: нет закрывающей скобки ']' после "
            "'[сумма сумма сумма сумма сумма сумма сумма сумма сумма сумма...'");
}
