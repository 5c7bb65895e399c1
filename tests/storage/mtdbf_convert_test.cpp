// The table's side of a conversion while another user has the register open.
#include <gtest/gtest.h>

#include "mtdbf_fixture.h"

namespace tilorm::test {
namespace {

using tilorm::test::ReadFileBytes;
using tilorm::test::WriteFileBytes;

// Another workstation that opens the register while it is being rebuilt
// cannot append into it; what it sees once the copy is done is exactly the
// copied records, and its own append goes after them.
TEST(DbfConvert, OthersCannotAppendWhileTheCopyRuns) {
  Register reg;
  {
    auto t = reg.Create();
    Register::Add(*t, "Б", 77, "Старая");
    Register::Add(*t, "В", 78, "Прежняя");
  }
  std::string b = reg.Bytes();
  b[14] = 3;
  WriteFileBytes(reg.path, b);

  auto t = MakeTable(reg.path);
  std::string othersError;
  t->OnUserConvert = [&](TmDbfTable& self, TmDbfTable& old, std::uint8_t) {
    for (old.First(); !old.Eof(); old.Next()) {
      self.Append();
      for (const char* f : {"SCERTIF", "NCERTIF", "LNAME"})
        self.FieldByName(f).SetValue(old.FieldByName(f).Value());
      self.Post();
      if (old.RecNo() != 1) continue;
      auto other = MakeTable(reg.path);  // a separate open: its locks conflict as another process's would
      other->Vers = 3;                   // and it converts nothing itself
      try {
        other->Open();
        Register::Add(*other, "А", 1, "Чужая");
      } catch (const std::exception& e) {
        othersError = e.what();
      }
    }
  };
  t->Open();
  // The register is held alone while it is converted: another workstation
  // cannot even open it, so no coupon can go into the old file meanwhile.
  EXPECT_EQ(othersError, "Файл \"" + reg.path + "\" используется другим процессом");
  EXPECT_EQ(t->RecordCount(), 2);
  EXPECT_EQ(reg.HeaderCount(), 2u);
  EXPECT_EQ(ReadFileBytes(reg.path + "_old"), b);

  // Once the copy is over the lock is gone.
  auto other = MakeTable(reg.path);
  other->Open();
  Register::Add(*other, "А", 1, "Чужая");
  EXPECT_EQ(reg.HeaderCount(), 3u);
  t->Refresh();
  EXPECT_EQ(Names(*t), (std::vector<std::string>{"Старая", "Прежняя", "Чужая"}));
}

}  // namespace
}  // namespace tilorm::test
