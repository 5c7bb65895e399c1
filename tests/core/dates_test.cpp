/*
 * Checks the calendar of integer day numbers, the date text forms, the test clock and the message
 * helpers. Dates are compared through EncodeDate rather than raw numbers, except for the fixed
 * points that anchor day 0. The clock test fixes time as a day plus a fraction and must call Reset
 * afterwards. The message test swaps in a scripted backend and puts the old one back, so later
 * tests see the usual one.
 */
#include "core/dates.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/text.h"

using namespace tilorm;

TEST(Dates, DayNumbers) {
  // Day 0 is 30.12.1899, so 1.1.1900 is day 2 and 1.1.2006 is day 38718.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2006, 1, 1), 38718);
  Ymd v = DecodeDate(38718);
  EXPECT_EQ(v.year, 2006);
  EXPECT_EQ(v.month, 1);
  EXPECT_EQ(v.day, 1);
  // Every 37th day from -1000 to 80000, days before day 0 included, must decode and encode back to
  // the same number.
  for (int d = -1000; d < 80000; d += 37) {
    Ymd y = DecodeDate(d);
    EXPECT_EQ(EncodeDate(y.year, y.month, y.day), d);
  }
}

TEST(Dates, ParseDMYIsStrict) {
  struct {
    const char* text;
    int y, m, d;
  } good[] = {{"31.12.2006", 2006, 12, 31},
              {"1.2.2007", 2007, 2, 1},
              {"29.02.2008", 2008, 2, 29},
              {" 01/03/2010 ", 2010, 3, 1}};
  for (auto& g : good) {
    auto r = ParseDMY(g.text);
    ASSERT_TRUE(r) << g.text;
    EXPECT_EQ(*r, EncodeDate(g.y, g.m, g.d)) << g.text;
  }
  // Rejected inputs include a month or day out of range, 29 February of a non-leap year, a
  // two-digit year, trailing text, missing parts and a three-digit day.
  for (const char* bad : {"", "  .  .    ", "31.13.2006", "29.02.2007", "32.01.2006", "1.1.06", "01.01.2006x",
                          "aa.bb.cccc", "01.01", "001.01.2006"})
    EXPECT_FALSE(ParseDMY(bad)) << bad;
  EXPECT_EQ(NotADateMessage("32.01.2006"), "'32.01.2006' не дата.");
}

TEST(Dates, Forms) {
  int d = EncodeDate(2006, 12, 31);
  EXPECT_EQ(FormatDMY(d), "31.12.2006");
  // Day 0 formats as empty text, so a zero date shows blank.
  EXPECT_EQ(FormatDMY(0), "");
  EXPECT_EQ(FormatYMDCompact(d), "20061231");
  EXPECT_EQ(FormatYMDDots(d), "2006.12.31");
  EXPECT_EQ(ParseYMDCompact("20061231"), d);
  EXPECT_FALSE(ParseYMDCompact("20061331"));
  // All-zero compact text is refused like any impossible date.
  EXPECT_FALSE(ParseYMDCompact("00000000"));
  EXPECT_EQ(ParseYMDDots("2006.12.31"), d);
  EXPECT_FALSE(ParseYMDDots("2006-12-31"));
}

TEST(Dates, IncMonthEndOfMonth) {
  struct {
    int y, m, d, add, ey, em, ed;
  } cases[] = {{2007, 1, 31, 1, 2007, 2, 28},    {2008, 1, 31, 1, 2008, 2, 29},
               {2007, 3, 31, -1, 2007, 2, 28},   {2007, 12, 15, 1, 2008, 1, 15},
               {2007, 1, 15, -13, 2005, 12, 15}, {2007, 5, 31, 12, 2008, 5, 31}};
  // Adding months keeps the day, or clamps it to the last day of a shorter month. For example,
  // 31.01.2007 plus one month is 28.02.2007, while the same step in leap 2008 gives 29.02.
  for (auto& c : cases) EXPECT_EQ(IncMonth(EncodeDate(c.y, c.m, c.d), c.add), EncodeDate(c.ey, c.em, c.ed));
}

TEST(Dates, Julian) {
  EXPECT_EQ(DayNumberToJulian(EncodeDate(2000, 1, 1)), 2451545);
  EXPECT_EQ(JulianToDayNumber(2451545), EncodeDate(2000, 1, 1));
}

TEST(Clock, FixedForTests) {
  // The fixed time is a day number plus a quarter day; Date drops the fraction and Now keeps it.
  clock::SetFixed(EncodeDate(2007, 3, 1) + 0.25);
  EXPECT_EQ(clock::Date(), EncodeDate(2007, 3, 1));
  EXPECT_DOUBLE_EQ(clock::Now(), EncodeDate(2007, 3, 1) + 0.25);
  clock::Reset();
  // After Reset the clock reads the real date again.
  EXPECT_GT(clock::Date(), EncodeDate(2020, 1, 1));
}

TEST(Messages, DisplayRuleAppendsPointAfterLettersAndDigits) {
  // A point is added after a letter, a digit or a slash. Text already ending in '.', '!' or ')' is
  // left as it is.
  EXPECT_EQ(DisplayMessage("Не найден TCustFrame с ID=5"), "Не найден TCustFrame с ID=5.");
  EXPECT_EQ(DisplayMessage("Ошибка чтения потока"), "Ошибка чтения потока.");
  EXPECT_EQ(DisplayMessage("Запись заблокирована другим пользователем."),
            "Запись заблокирована другим пользователем.");
  EXPECT_EQ(DisplayMessage("Работа невозможна!"), "Работа невозможна!");
  EXPECT_EQ(DisplayMessage("(Range check)"), "(Range check)");
  EXPECT_EQ(DisplayMessage("a/"), "a/.");
}

TEST(Messages, ScriptedBackendRecordsAndAnswers) {
  auto m = std::make_shared<ScriptedMessages>(false);
  auto old = SetMessageBackend(m);
  // One answer is queued for the first question; the second question finds the queue empty and
  // gets no.
  m->QueueAnswer(true);
  EXPECT_TRUE(YesNo("Удалить запись?"));
  EXPECT_FALSE(YesNoCaption("Талон не подлежит оплате.", "x"));
  EXPECT_THROW(ErrorAbort("Плохо"), EAbort);
  ErrorBox(Format("ID=%d", 5));
  InfoBox("Готово");
  // Each call leaves one log entry in call order, the aborting one included. YesNo's entry carries
  // the program title as its caption.
  ASSERT_EQ(m->Log().size(), 5u);
  EXPECT_EQ(m->Log()[1].caption, "Талон не подлежит оплате.");
  EXPECT_EQ(m->Log()[0].caption, kAppTitle);
  EXPECT_EQ(m->Log()[2].kind, MessageKind::Error);
  EXPECT_EQ(m->Log()[3].text, "ID=5");
  EXPECT_EQ(m->Log()[4].kind, MessageKind::Information);
  SetMessageBackend(old);
}
