// Opens arbitrary bytes as a register and reads everything in it: every
// record through navigation and display rows, every field's text, a sort
// and a key search. Any failure must be one of the program's own errors.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "storage/fileio.h"
#include "storage/mtdbf.h"

namespace {

using namespace tilorm;

class MemFile : public fileio::File {
 public:
  MemFile(std::string path, std::vector<std::uint8_t>& data) : path_(std::move(path)), data_(data) {}
  const std::string& Path() const override { return path_; }
  bool IsReadOnly() const override { return false; }
  std::size_t ReadAt(std::uint64_t offset, void* buf, std::size_t n) override {
    if (offset >= data_.size()) return 0;
    std::size_t k = std::min<std::uint64_t>(n, data_.size() - offset);
    std::memcpy(buf, data_.data() + offset, k);
    return k;
  }
  void WriteAt(std::uint64_t offset, const void* buf, std::size_t n) override {
    if (offset + n > (64u << 20)) throw EWriteError();
    if (data_.size() < offset + n) data_.resize(offset + n);
    std::memcpy(data_.data() + offset, buf, n);
  }
  std::uint64_t Size() override { return data_.size(); }
  void Truncate(std::uint64_t size) override { data_.resize(size); }
  void Sync() override {}
  fileio::LockResult Lock(std::uint64_t, std::uint64_t length) override {
    return length ? fileio::LockResult::Locked : fileio::LockResult::Failed;
  }
  void Unlock(std::uint64_t, std::uint64_t) override {}
  void Close() override {}

 private:
  std::string path_;
  std::vector<std::uint8_t>& data_;
};

// Holds one file, the register: nothing else exists, so the open finds no
// pack journal or copies beside it and goes on to read the bytes.
class MemFileSystem : public fileio::FileSystem {
 public:
  explicit MemFileSystem(std::string path) : path_(std::move(path)) {}
  std::vector<std::uint8_t> data;
  std::unique_ptr<fileio::File> Open(const std::string& path, fileio::Access, fileio::Share) override {
    if (path != path_) throw OSError(ENOENT);
    return std::make_unique<MemFile>(path, data);
  }
  std::unique_ptr<fileio::File> Create(const std::string& path, fileio::Share) override {
    if (path != path_) throw OSError(EACCES);
    data.clear();
    return std::make_unique<MemFile>(path, data);
  }
  bool Exists(const std::string& path) override { return path == path_; }
  bool Remove(const std::string&) override { return false; }

 private:
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string path = "fuzz.031";
  auto fs = std::make_shared<MemFileSystem>(path);
  fs->data.assign(bytes, bytes + size);
  fileio::ScopedFileSystem scoped(fs);
  TmDbfTable t;
  t.TableName = path;
  t.SetExclusive(false);
  try {
    t.Open();
    t.DisableControls();
    for (t.First(); !t.Eof(); t.Next())
      for (TField* f : t.Fields()) (void)f->DisplayText();
    t.EnableControls();
    for (int row = 0; row < t.RecordCount(); ++row) {
      TDisplayRow r(t, row);
      for (TField* f : t.Fields()) (void)f->Text();
    }
    if (t.FieldCount() > 0) {
      TField& f = t.Field(0);
      t.SortByField(&f, true);
      t.FindKey(f.FieldName, "1", foPartialKey | foCaseInsensitive);
      (void)t.KeyHolders(f.FieldName, "A", 0);
      if (t.RecordCount() > 0) {
        t.Edit();
        f.SetAsString("7");
        t.Post();
        t.Delete();
      }
      t.Append();
      t.Post();
      t.Refresh();
    }
  } catch (const Exception&) {
    // A damaged register gives a message; that is all it may do.
  }
  return 0;
}
