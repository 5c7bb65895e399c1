/*
 * Checks how a register file name leads to its kind: the code read from the extension, the kind's
 * info found by file, code, kind and extension, the titles, and the names of safety copies and
 * import targets. Each lookup must return the same info object as the others, so the tables behind
 * them agree.
 */
#include "registers/kinds.h"

#include <gtest/gtest.h>

using namespace tilorm;

// The cases fix the edges: "jan.01" reads 1 but "jan.1" reads 0, "jan.0011" reads 1, and a dot in
// a folder ("/reg.031/jan") gives 0.
TEST(RegisterKinds, CodeFromTheFileName) {
  struct {
    const char* name;
    int code;
  } cases[] = {
      {"T.001", 1},        {"T.032", 32},       {"T", 0},     {"T.xml", 0},  {"T.0A1", 0},
      {"/reg/jan.002", 2}, {"/reg.031/jan", 0}, {"jan.1", 0}, {"jan.01", 1}, {"JAN.031", 31},
      {"jan.005", 5},      {"a.b.099", 99},     {".032", 32}, {"jan.", 0},   {"jan.0011", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(RegisterCode(c.name), c.code) << c.name;
}

// Found by the file name whatever its case and folder, and the same kind
// again by its code and extension.
TEST(RegisterKinds, FoundByFileName) {
  for (const char* file : {"jan.001", "jan.002", "JAN.031", "/x/jan.032"}) {
    const KindInfo* k = FindKindOfFile(file);
    ASSERT_NE(k, nullptr) << file;
    EXPECT_EQ(k->code, RegisterCode(file));
    EXPECT_EQ(FindKindByCode(k->code), k);
    EXPECT_EQ(&InfoOf(k->kind), k);
    EXPECT_EQ(FindKindByExtension(k->extension + 1), k);  // without the dot
  }
  // "jan.005" reads code 5 and "jan.0011" reads code 1, yet no kind is found for either, so
  // finding a kind takes more than a nonzero code.
  for (const char* name : {"jan.xml", "jan", "jan.005", "jan.0011", "dir.001/jan"})
    EXPECT_EQ(FindKindOfFile(name), nullptr) << name;
  EXPECT_EQ(FindKindByCode(0), nullptr);
}

TEST(RegisterKinds, Titles) {
  EXPECT_EQ(RegisterTitle(0), "Неизвестный тип реестра");
  EXPECT_EQ(RegisterTitle(2), "Реестр талонов №2");
  EXPECT_EQ(RegisterTitle(32), "Реестр талонов №3-2");
  // Codes without a kind give a value that tests false, while 0 still gets the unknown-kind text.
  EXPECT_FALSE(RegisterTitle(5));
  EXPECT_FALSE(RegisterTitle(-1));
}

TEST(RegisterKinds, SafetyCopyName) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"jan.001", "jan.$$001"}, {"/out/jan.031", "/out/jan.$$031"}, {"jan.032", "jan.$$032"},
      {"jan", "jan.$$"},        {"a.b/jan", "a.b/jan.$$"},          {"jan.0011", "jan.$$001"},
  };
  // The "$$" goes after the file name's last dot, a name without one gets ".$$", and "jan.0011"
  // keeps three characters: "jan.$$001".
  for (const auto& c : cases) EXPECT_EQ(SafetyCopyName(c.in), c.out) << c.in;
}

TEST(RegisterKinds, ImportNamesAndTheKindCheck) {
  EXPECT_EQ(ImportTargetName("/d/feb.xml", 31), "/d/feb.031");
  EXPECT_EQ(ImportTargetName("/d/mar.xml", 2), "/d/mar.002");
  EXPECT_EQ(ImportTargetName("/d.x/doc", 1), "/d.x/doc.001");
  EXPECT_EQ(ImportSafetyCopyName("/d/jan.001", 1), "/d/jan.$1");
  EXPECT_EQ(ImportSafetyCopyName("/d/jan.031", 31), "/d/jan.$31");
  // Frame 3 takes both 31 and 32; frames 1 and 2 take only their own code.
  struct {
    int code, frameId;
    bool fits;
  } cases[] = {{1, 1, true},  {2, 2, true},  {31, 3, true},  {32, 3, true}, {2, 1, false},
               {1, 2, false}, {2, 3, false}, {31, 1, false}, {32, 2, false}};
  for (const auto& c : cases)
    EXPECT_EQ(DocumentFitsFrame(c.code, c.frameId), c.fits) << c.code << " " << c.frameId;
}
