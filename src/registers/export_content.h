// What the submission document of each register kind holds, and the walk
// that writes it from a register table. One implementation serves every
// kind: the kinds differ only in the element lists below.
#pragma once
#include <string>

#include "registers/kinds.h"

namespace tilorm {

class TDataSet;
class TSettingsStore;

// "<?BSERTIF1 version=\"0.1\" povers=\"10\"?>" … by kind.
const char* KindInstruction(RegisterKind kind);

// The kind whose document a register of the given kind and code gives: the
// coupon 3 registers tell 3-1 (code 31) from 3-2 (any other code).
RegisterKind DocumentKind(RegisterKind registerKind, int registerCode);

// The filled HEADER element (UTF-8): the requisites of the store (none when
// settings is null) after AttrText, and the day in the document date form.
std::string HeaderElement(const TSettingsStore* settings, int today);

// Writes the submission document of the table's coupons, in the order the
// table presents them, to fileName. The bound controls stop following the
// table during the walk and follow again on every way out; the table stays
// where the walk ended. The document replaces fileName only when it is
// complete; on failure the error is raised and fileName is left as it was.
void WriteSubmission(TDataSet& table, RegisterKind kind, const TSettingsStore* settings,
                     const std::string& fileName);

}  // namespace tilorm
