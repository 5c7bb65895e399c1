// Bringing a register of an earlier format version to the current layout.
//
// The table engine does the file work when a frame's table opens a register
// whose version byte is not the current one: it keeps the file as
// NAME_old, re-creates NAME empty with the declared columns and hands both
// tables to OnUserConvert. CopyRecordsByName is that handler's work, the
// same for every register kind: each old record is appended to the new
// table column by column as text, by column name.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "registers/kinds.h"
#include "storage/mtdbf.h"

namespace tilorm {

// "Обработано записей %d из %d".
inline constexpr const char* kConvertProgress = "Обработано записей %d из %d";

// What the conversion reports while it runs. step comes after every posted
// record with the records done and the old table's total; finished comes
// once at the end, also when the copy fails.
struct ConvertProgress {
  std::function<void(int done, int total)> step;
  std::function<void()> finished;
};

// Copies every live record of oldDs into sender (open, empty, converting).
// Versions 2 and 3 are copied by name; versions below 2 are first brought to
// version 2 (sick-leave and exchange card dates before 2005 emptied, and for
// coupon 2 the old CQNT also copied into BQNT). A version above the current
// one is refused. A failure names the record it stopped at.
void CopyRecordsByName(TmDbfTable& sender, TmDbfTable& oldDs, std::uint8_t oldVers, RegisterKind kind,
                       const ConvertProgress& progress = {});

// Installs CopyRecordsByName as the table's OnUserConvert.
void InstallConverter(TmDbfTable& table, RegisterKind kind, ConvertProgress progress = {});

// Header byte 14 of a register file, read without opening it as a table.
std::uint8_t RegisterFileVersion(const std::string& path);

}  // namespace tilorm
