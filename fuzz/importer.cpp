// Arbitrary bytes as a submission document read into a fresh register of
// the kind it names: the import must end with its coupons saved or with an
// error, never crash, and always leave the table browsing, out of its
// converting mode, with every coupon it counted as saved in the file.
//   fuzz_importer -dict=fuzz/xmlreader.dict -max_len=20000 CORPUS_DIR
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "core/settings.h"
#include "exchange/UImp.h"
#include "registers/kinds.h"
#include "registers/layouts.h"
#include "storage/mtdbf.h"

namespace {

class Requisites : public tilorm::TSettingsStore {
 public:
  std::string GetSetting(std::string_view key) const override {
    auto it = values_.find(std::string(key));
    return it == values_.end() ? std::string() : it->second;
  }
  void SetSetting(std::string_view key, std::string_view value) override {
    values_[std::string(key)] = std::string(value);
  }
  void SaveSettings() const override {}

 private:
  std::map<std::string, std::string> values_;
};

const std::string& Dir() {
  static const std::string d = [] {
    char tmpl[] = "/tmp/tilorm-fuzz-import-XXXXXX";
    const char* p = mkdtemp(tmpl);
    if (!p) std::abort();
    return std::string(p);
  }();
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tilorm;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  int code = 0;
  std::unique_ptr<TImpXml> importer;
  try {
    importer = std::make_unique<TImpXml>(in);
    code = importer->Kind();
  } catch (const std::exception&) {
    return 0;
  }
  const KindInfo* kind = FindKindByCode(code);
  if (!kind) std::abort();
  TmDbfTable table;
  table.TableName = Dir() + "/r" + kind->extension;
  table.Vers = kRegisterVersion;
  table.AddFields(DeclaredFields(kind->kind));
  table.CreateTable();
  table.SetExclusive(false);
  table.Open();
  Requisites settings;
  try {
    importer->Load(table, &settings);
  } catch (const std::exception&) {
  }
  if (table.State() != TDataSetState::dsBrowse || table.Converting() || table.ControlsDisabled())
    std::abort();
  if (table.RecordCount() != importer->Saved()) std::abort();
  table.Close();
  return 0;
}
