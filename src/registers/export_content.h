// What the submission document of each register kind holds, and the walk
// that writes it from a register table. One implementation serves every
// kind: the kinds differ only in the element lists below.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/errors.h"
#include "registers/kinds.h"

namespace tilorm {

class TDataSet;
class TSettingsStore;
struct TDocumentFault;
namespace fileio {
class File;
}

// "<?BSERTIF1 version=\"0.1\" povers=\"10\"?>" … by kind.
const char* KindInstruction(RegisterKind kind);

// The kind whose document a register of the given kind and code gives: the
// coupon 3 registers tell 3-1 (code 31) from 3-2 (any other code).
RegisterKind DocumentKind(RegisterKind registerKind, int registerCode);

// The filled HEADER element (UTF-8): the requisites of the store (none when
// settings is null) after AttrText, and the day in the document date form.
std::string HeaderElement(const TSettingsStore* settings, int today);

// Writes the submission document of the table's coupons, in the order the
// table presents them, to fileName; its header carries `day` (0: today). The
// bound controls stop following the table during the walk and follow again
// on every way out; the table stays where the walk ended. The document
// replaces fileName only when it is complete; on failure the error is raised
// and fileName is left as it was.
void WriteSubmission(TDataSet& table, RegisterKind kind, const TSettingsStore* settings,
                     const std::string& fileName, int day = 0);

// ---- the check before a document is handed over -----------------------------

// A fault of a written document in the clerk's words: the coupon (row and
// certificate) or the requisite that holds it, the attribute, what is wrong.
std::string DocumentFaultMessage(const TDocumentFault& fault);

// A document that failed its check, refused.
class EDocumentRefused : public Exception {
 public:
  using Exception::Exception;
};

// Asked with the fault's message when a written document fails its check:
// true hands it over all the same.
using TKeepFaulty = std::function<bool(const std::string& message)>;

// Reads the written document at `path` back and validates it. A fault
// refuses it: without `keep` by raising EDocumentRefused with the message;
// when `keep` answers no, by the silent abort (the clerk has seen why).
void CheckWrittenSubmission(const std::string& path, const TKeepFaulty& keep);

// ---- the paper and the document ---------------------------------------------

// The submission document a print is made from, kept beside its register
// with the register's permissions (jan.001 -> jan.001.prn.xml): it holds
// every coupon's personal data, and its digest is printed on the register.
std::string PrintDocumentName(const std::string& registerPath);

// The document the last print kept, open for reading, and the day in its
// header (the day it was printed). Nothing when it is missing, unreadable,
// a link, anything but a regular file, or has no document date: such a
// document counts as never printed.
struct TPrintedDocument {
  std::string path;
  int day = 0;
  std::unique_ptr<fileio::File> file;
};
std::optional<TPrintedDocument> OpenPrintedDocument(const std::string& registerPath);

// The digest text printed on a register, of an open document. The digest
// belongs to the printing layer, which installs it; until then the paper
// warning names no digests.
using TDocumentDigest = std::function<std::string(fileio::File& file)>;
TDocumentDigest& DocumentDigest();

// How an export talks to whoever asked for it.
struct TExportTalk {
  TKeepFaulty keep;  // as for CheckWrittenSubmission
  // The register (or the requisites) changed since the paper was printed:
  // told before the new document is put in place.
  std::function<void(const std::string& message)> reprint;
};

enum class TExportResult {
  Written,    // a document of today
  AsPrinted,  // the very document printed, byte for byte
};

// Exports the register's submission document to outPath. While the register
// is as it was printed (the document made now with the printed day equals
// the kept one) that very document is written, so the paper's digest
// matches the file; otherwise today's document, after the reprint message
// has been told. Either way the document is checked before it takes
// outPath's place; outPath is left as it was on any failure or refusal.
TExportResult ExportSubmission(TDataSet& table, RegisterKind kind, const TSettingsStore* settings,
                               const std::string& registerPath, const std::string& outPath,
                               const TExportTalk& talk);

}  // namespace tilorm
