// What a text control offers as the clerk types: the most used value that
// starts with the typed letters, whatever their case.
#include <gtest/gtest.h>

#include "widgets/dbctrls.h"

namespace tilorm {
namespace {

TEST(CompletionValues, OffersTheMostUsedValueStartingWithTheTypedText) {
  TCompletionValues v;
  v.Add(QStringLiteral("Отделом УФМС России по г. Энску"), 3);
  v.Add(QStringLiteral("Отделением милиции"));
  v.Add(QStringLiteral("  ОВД района  "));
  v.Add(QStringLiteral("Иванова"));
  v.Add(QStringLiteral("Иванова-Петрова"), 5);
  v.Add(QStringLiteral("   "));
  v.Add(QStringLiteral("Анна"), 0);
  EXPECT_EQ(v.Size(), 5) << "blank values and no uses are not kept";
  const struct {
    const char* typed;
    const char* offered;
  } cases[] = {
      {"О", "Отделом УФМС России по г. Энску"},
      {"от", "отделом УФМС России по г. Энску"},  // the typed letters stay as typed
      {"Отделе", "Отделением милиции"},
      {"ов", "овД района"},  // trimmed when added
      {"Иван", "Иванова-Петрова"},
      {"иванова", ""},  // a whole value is not made longer
      {"Отделением милиции", ""},
      {"Х", ""},
      {"", ""},
      {"Анна", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(v.Complete(QString::fromUtf8(c.typed)), QString::fromUtf8(c.offered)) << c.typed;
  v.Clear();
  EXPECT_EQ(v.Complete(QStringLiteral("О")), QString());
}

TEST(CompletionValues, KeepsAtMostItsLimitOfValues) {
  TCompletionValues v;
  for (int i = 0; i < TCompletionValues::kMaxValues + 10; ++i) v.Add(QStringLiteral("адрес %1").arg(i));
  EXPECT_EQ(v.Size(), TCompletionValues::kMaxValues);
  // A value already kept still counts its uses.
  v.Add(QStringLiteral("адрес 7"), 100);
  EXPECT_EQ(v.Complete(QStringLiteral("адрес ")), QStringLiteral("адрес 7"));
}

}  // namespace
}  // namespace tilorm
