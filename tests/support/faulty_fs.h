// A file system whose files of one name fail on purpose: writes after a byte
// budget (once, or for good), or every read; it records the size of every
// write to them.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "storage/fileio.h"

namespace tilorm::test {

class FaultyFs : public fileio::FileSystem {
 public:
  std::string suffix;          // the files whose path ends so
  long long writeBudget = -1;  // bytes still written; -1 without limit
  bool failOnce = false;       // after the failed write the budget is lifted
  bool failReads = false;
  long long sizeCap = -1;  // a full disk: no byte is written at or past this offset
  std::vector<std::size_t> writes;

  std::unique_ptr<fileio::File> Open(const std::string& p, fileio::Access a, fileio::Share s) override;
  std::unique_ptr<fileio::File> CreateNew(const std::string& p, unsigned mode) override;
  bool Exists(const std::string& p) override { return real_->Exists(p); }
  bool Remove(const std::string& p) override { return real_->Remove(p); }

 private:
  std::unique_ptr<fileio::File> Wrap(std::unique_ptr<fileio::File> f);
  std::shared_ptr<fileio::FileSystem> real_ = fileio::MakePosixFileSystem();
};

}  // namespace tilorm::test
