#include "printing/print_register.h"

#include <sys/stat.h>

#include "core/numtext.h"
#include "core/text.h"
#include "printing/md5.h"
#include "storage/dataset.h"
#include "storage/fileio.h"

namespace tilorm {

namespace {

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Under(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string RequireTemplate(const std::string& path) {
  if (!FileExists(path)) throw Exception(Format(kMissingTemplate, path.c_str()));
  return path;
}

// The table's position noted and its views held still; on every way out the
// position comes back and the views follow again.
class HeldPosition {
 public:
  explicit HeldPosition(TDataSet& t) : held_(t), t_(t), mark_(t.GetBookmark()) {}
  ~HeldPosition() {
    try {
      if (mark_ && t_.Active() && t_.BookmarkValid(*mark_)) t_.GotoBookmark(*mark_);
    } catch (const std::exception&) {
      // the printed register stands; only the place in the table is lost
    }
  }
  HeldPosition(const HeldPosition&) = delete;
  HeldPosition& operator=(const HeldPosition&) = delete;

 private:
  ControlsHeld held_;
  TDataSet& t_;
  std::optional<TBookmark> mark_;
};

}  // namespace

std::string RegisterTemplateName(int frameId) { return Format("rsrt%d.frf", frameId); }

TRegisterPrinter::TRegisterPrinter() : dsAcct_("mtAcct", state.mtAcct) {}

void TRegisterPrinter::Bind(const TPrintTarget& target, const TPrintEnvironment& env) {
  dsMain_ = std::make_unique<TDataSetSource>("dbMain", *target.table);
  TDataSet* table = target.table;
  const int frameId = target.frameId;
  dsMain_->OnFirst = [this, table, frameId] { state.ReportFirst(*table, frameId); };
  dsMain_->OnNext = [this, table, frameId] { state.ReportNext(*table, frameId); };
  // The reports keep these answers; all they refer to lives in the printer.
  setting_ = env.setting;
  auto answer = [this, table, code = target.registerCode](const std::string& name) {
    TRegisterPrinting::Context ctx;
    ctx.params = &params_;
    ctx.registerCode = code;
    ctx.couponCount = table->Active() ? table->RecordCount() : 0;
    ctx.setting = setting_;
    return state.GetValue(name, ctx);
  };
  for (TReport* r : {&frRpt, &frAcct}) {
    r->ClearSources();
    r->AddSource(dsMain_.get());
    r->AddSource(&dsAcct_);
    r->OnGetValue = answer;
  }
}

void TRegisterPrinter::Run(const TPrintEnvironment& env) {
  // A deduction larger than the register is refused before any page shows:
  // the register's sum is added up over the table (what laying it out does
  // on the way), without laying anything out.
  if (frJob.Count() > 1 && params_.deductKopecks > 0) {
    dsMain_->First();
    if (dsMain_->OnFirst) dsMain_->OnFirst();
    while (!dsMain_->Eof()) {
      dsMain_->Next();
      if (dsMain_->OnNext) dsMain_->OnNext();
    }
    if (params_.deductKopecks > state.TotalKopecks)
      throw Exception(Format(kDeductTooLarge, FormatNumber("0.00", Roubles(params_.deductKopecks)).c_str(),
                             FormatNumber("0.00", Roubles(state.TotalKopecks)).c_str()));
  }
  if (env.present) env.present(frJob);
}

void TRegisterPrinter::KeepPrintDocument(const TPrintTarget& target) {
  if (target.registerPath.empty()) throw Exception("Не указан файл реестра для печати");
  // Written under a name of its own and digested before it takes its place,
  // so two workstations printing at once each print the digest of the very
  // document they wrote.
  const std::string kept = PrintDocumentName(target.registerPath);
  const std::string built = fileio::TempNameFor(kept);
  try {
    target.writeXml(built);
    if (target.checkXml) target.checkXml(built);
    state.DigestText = DigestToHex(FileDigest(built));
    if (auto mode = fileio::Files().ModeOf(target.registerPath))
      fileio::Files().Open(built, fileio::Access::ReadWrite, fileio::Share::Shared)->SetMode(*mode & 0777);
    fileio::PutInPlace(built, kept, false);
  } catch (...) {
    fileio::Files().Remove(built);
    throw;
  }
}

bool TRegisterPrinter::PrintRegister(const TPrintTarget& target, const TPrintEnvironment& env) {
  state.TotalKopecks = 0;
  if (env.askParams && !env.askParams()) return false;
  const std::string regPath = RequireTemplate(Under(env.templateDir, RegisterTemplateName(target.frameId)));

  if (!target.writeXml) throw Exception(kNoXmlWriter);
  // Noted before the document walks the table to its end: the clerk comes
  // back to her coupon, not to the last one.
  HeldPosition hold(*target.table);
  KeepPrintDocument(target);

  params_ = env.params ? env.params() : TPrintParams{};
  frJob.Clear();
  frRpt.LoadFromFile(regPath);
  frJob.Add(frRpt);
  if (params_.printInvoice) {
    frAcct.LoadFromFile(RequireTemplate(Under(env.templateDir, kInvoiceTemplate)));
    frJob.Add(frAcct);
  }
  Bind(target, env);
  Run(env);
  return true;
}

void TRegisterPrinter::PrintAppendix2(const TPrintTarget& target, const TPrintEnvironment& env) {
  params_ = env.params ? env.params() : TPrintParams{};
  frRpt.LoadFromFile(Under(env.templateDir, kAppendix2Template));
  frJob.Clear();
  frJob.Add(frRpt);
  Bind(target, env);
  HeldPosition hold(*target.table);
  Run(env);
}

}  // namespace tilorm
