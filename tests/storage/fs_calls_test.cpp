// What a register costs in file-system calls: on a shared disk each one is a
// round trip, so the common actions are held to a few.
#include <gtest/gtest.h>

#include "mtdbf_fixture.h"
#include "storage/fileio.h"
#include "support/counting_fs.h"

using namespace tilorm;
using namespace tilorm::test;

namespace {

struct Counted {
  Register reg;
  std::shared_ptr<CountingFs> fs = std::make_shared<CountingFs>();
  fileio::ScopedFileSystem scoped{fs};
  std::unique_ptr<TmDbfTable> t;
  Counted() {
    t = reg.Create();
    for (int i = 1; i <= 2000; ++i) Register::Add(*t, "В", i, "a");
    t->Close();
    fs->Reset();
  }
};

TEST(FsCalls, OpenReadsTheHeaderOnceAndTheRecordsInBlocks) {
  Counted c;
  c.t->Open();
  const FsCounts& n = c.fs->counts;
  // The header with its columns, the records (114 KB) in one block, and the
  // first record shown.
  EXPECT_EQ(n.readsAtStart, 1);
  EXPECT_EQ(n.Of(FsCall::Read) - n.smallReads, 1);
  EXPECT_LE(n.Of(FsCall::Read), 4);
  EXPECT_EQ(n.Of(FsCall::Open), 1);
  EXPECT_EQ(n.Of(FsCall::Lock), 0);
  EXPECT_EQ(n.Of(FsCall::Write), 0);
}

TEST(FsCalls, ASharedSaveIsLockCheckWriteUnlockAndReadBack) {
  Counted c;
  c.t->Open();
  c.t->MoveBy(700);
  c.t->Edit();
  c.t->FieldByName("LNAME").SetAsString("b");
  c.fs->Reset();
  c.t->Post();
  const FsCounts& n = c.fs->counts;
  // Lock, the deleted mark checked, the record, unlock; then the record is
  // read back for the display.
  EXPECT_EQ(n.Total(), 5);
  EXPECT_EQ(n.Of(FsCall::Read), 2);
  EXPECT_EQ(n.readsAtStart, 0);
  EXPECT_EQ(n.Of(FsCall::Lock), 1);
  EXPECT_EQ(n.Of(FsCall::Unlock), 1);
  EXPECT_EQ(n.Of(FsCall::Write), 1);
  EXPECT_EQ(n.bytesWritten, kRecSize);
  auto check = c.reg.Open();
  check->MoveBy(700);
  EXPECT_EQ(check->FieldByName("LNAME").AsString(), "b");
}

TEST(FsCalls, ASharedAppendReadsNoRecordsAgain) {
  Counted c;
  c.t->Open();
  c.fs->Reset();
  Register::Add(*c.t, "В", 5000, "new");
  const FsCounts& n = c.fs->counts;
  EXPECT_EQ(n.readsAtStart, 1);  // the header, under its lock
  EXPECT_LE(n.bytesRead, static_cast<long long>(dbf::kHeaderSize + kRecSize));
  EXPECT_EQ(n.Of(FsCall::Lock), 1);
  EXPECT_EQ(n.Of(FsCall::Write), 2);  // the record with the end mark, the header
  EXPECT_EQ(c.t->RecordCount(), 2001);
}

}  // namespace
