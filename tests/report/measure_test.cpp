// Fitting texts into cells: a text fitted before, in another width or style
// or after many others, is broken and measured as it is the first time.
#include "report/measure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/template.h"

using namespace tilorm;

namespace {

const char* kStyles = R"(<report>
  <style name="cell" size="8" frame="all" wrap="1" padding="0.7"/>
  <style name="head" size="7" bold="1" wrap="1" padding="0.5"/>
  <style name="plain" size="9"/>
  <band type="title" height="10">
    <text x="0" y="0" w="10" h="5" style="cell">a</text>
    <text x="10" y="0" w="10" h="5" style="head">b</text>
    <text x="20" y="0" w="10" h="5" style="plain">c</text>
  </band>
</report>)";

struct Case {
  int object;  // whose style
  double width;
  std::string text;
};

const std::vector<Case> kCases = {
    {0, 62, "Константинопольская-Длиннофамильная Александра Вячеславовна"},
    {0, 20, "Константинопольская-Длиннофамильная Александра Вячеславовна"},
    {1, 20, "Константинопольская-Длиннофамильная Александра Вячеславовна"},
    {0, 8, "99998"},
    {0, 8, "998"},
    {0, 62, "Иванова Анна Петровна"},
    {0, 12, "Иванова Анна Петровна"},
    {1, 30, "Серия и номер\nсертификата"},
    {2, 10, "Серия и номер\nсертификата"},
    {2, 10, "Без переноса строк длинный текст"},
};

struct Fitted {
  double height;
  std::string text;
  bool operator==(const Fitted&) const = default;
};

int StyleOf(const TReportTemplate& t, const Case& c) {
  return t.bands.at(0).objects.at(static_cast<std::size_t>(c.object)).style;
}

Fitted FitOnce(const TReportTemplate& t, const Case& c) {
  TTextMeasure m(t);
  std::string text = c.text;
  const double h = m.Fit(StyleOf(t, c), text, c.width);
  return {h, text};
}

}  // namespace

TEST(TextFit, AnswersDoNotDependOnWhatWasFittedBefore) {
  const auto parsed = ParseReportTemplate(kStyles, "styles.frf");
  const TReportTemplate& t = *parsed;
  std::vector<Fitted> fresh;
  for (const Case& c : kCases) fresh.push_back(FitOnce(t, c));
  // The wrapping cases do wrap, differently by width and style.
  EXPECT_GT(fresh[0].height, fresh[5].height - 0.001);
  EXPECT_NE(fresh[0].text, fresh[1].text);
  EXPECT_NE(fresh[3].text, kCases[3].text);
  EXPECT_EQ(fresh[4].text, kCases[4].text);
  EXPECT_EQ(fresh[9].text, kCases[9].text);

  TTextMeasure shared(t);
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < kCases.size(); ++i) {
      std::string text = kCases[i].text;
      const double h = shared.Fit(StyleOf(t, kCases[i]), text, kCases[i].width);
      EXPECT_EQ((Fitted{h, text}), fresh[i]) << "case " << i << " round " << round;
    }
    // Many texts besides, more than are remembered.
    for (int n = 0; n < 5000; ++n) {
      std::string text = "Строка " + std::to_string(n);
      shared.Fit(StyleOf(t, kCases[0]), text, 8);
    }
  }
}
