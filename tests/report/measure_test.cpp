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

// A line fits exactly when its shaped width does: a cell a hair wider than
// the text keeps it on one line, a hair narrower breaks it, whatever the
// letters (register texts, punctuation, letters outside the alphabet).
TEST(TextFit, ALineFitsByItsShapedWidth) {
  const auto parsed = ParseReportTemplate(kStyles, "styles.frf");
  const TReportTemplate& t = *parsed;
  const std::vector<std::string> texts = {
      "10000",
      "99998",
      "В 12345",
      "01.03.2007",
      "Константинопольская Анна Петровна",
      "112-233-445 95",
      "ВВ 7700012345",
      "11000.00",
      "№ 5",
      "Ёлкина Ёжи",
      "office fluff",
      "a, b; (c) [d] {e} ~!@#$%^&*_+=|\\/<>?'\"`",
      "два  пробела",
      "Ѣѳ Ѵ",
      "п\u2060/\u2060п — «да»",
  };
  TTextMeasure m(t);
  for (int object : {0, 1}) {
    const int style = t.bands.at(0).objects.at(static_cast<std::size_t>(object)).style;
    const double pad = t.styles.at(static_cast<std::size_t>(style)).padding;
    std::string probe = "x";
    const double oneLine = m.Fit(style, probe, 100);
    for (const std::string& text : texts) {
      const double width = m.LineWidth(style, text) + 2 * pad;
      std::string wide = text, narrow = text;
      EXPECT_DOUBLE_EQ(m.Fit(style, wide, width + 0.01), oneLine) << text << " style " << style;
      EXPECT_EQ(wide, text) << "style " << style;
      EXPECT_GT(m.Fit(style, narrow, width - 0.01), oneLine) << text << " style " << style;
      EXPECT_NE(narrow, text) << "style " << style;
    }
  }
}
