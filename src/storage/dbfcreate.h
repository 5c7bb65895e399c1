// File-level work on register files that needs no open table: reading a
// file's layout, creating an empty register, packing out deleted records.
// The table engine wraps these (its own checks first: the table must be
// closed); the CLI calls them directly.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/dbfformat.h"
#include "storage/fieldtype.h"
#include "storage/fileio.h"

namespace tilorm::dbf {

// Reads the header and the column list of an open file (see ReadLayout for
// the checks). Reads only the header area, never the records.
DbfLayout ReadFileLayout(fileio::File& file, bool checkRecordArea = true);

// Writes a new empty register from the stored fields of `fields`, replacing
// any file of that name: header with today's date (clock::Date()), byte 14 =
// vers, byte 29 = codePage, the descriptors, 0x0D and `extraBytes`; no 0x1A.
// Every refusal ("%s.CreateTable: no fields", "...: bad field type: %s", the
// range error) comes before the file is touched; a file held open elsewhere
// is left alone (fileio::EFileInUse).
void CreateTable(const std::string& path, const FieldDecls& fields, std::uint8_t vers, std::uint8_t codePage,
                 std::string_view extraBytes, std::string_view componentName);

enum class PackResult {
  Packed,  // the register was rewritten without its deleted records
  InUse,   // someone holds the register open; it was left exactly as it was
};

// Rewrites a register without the records marked "*". The register is held
// exclusively for the whole pack, so nobody can append meanwhile; it is
// copied to path + ",old", the packed file is built in path + ",new" (code
// page mark := codePage, extra header bytes kept, replaced or dropped), both
// are synced, a marker path + ",pak" records them, and then the packed image
// is written over the register in place, which keeps its identity. The
// marker and both copies are removed before the register is let go.
//
// Failures: "Table name not specified." / "Table %s does not exist."
// (EDBFError); a damaged register or a read/write error while building the
// packed file throws with the register untouched (the copies are removed). A
// failure while writing over the register puts ",old" back; if even that
// fails, the marker stays and the next open of the register finishes the
// pack (see FinishInterruptedPack).
PackResult PackTable(const std::string& path, std::uint8_t codePage, std::string_view extraBytes,
                     bool dropExtra);

// The companions of a pack: the original, the packed image, the marker.
struct PackFiles {
  std::string old, packed, marker;
};
PackFiles PackFilesOf(const std::string& path);

// Whether a pack of the register was cut off during its copy-back.
bool PackInterrupted(const std::string& path);

// Removes copies that a pack left after its marker was gone (they are of no
// use then). Only while holding the register open: no pack runs meanwhile.
void RemovePackLeftovers(const std::string& path);

// Called before a register is opened: when a pack was cut off during its
// copy-back, writes the complete packed image over the register (or, if that
// copy is not intact, the original), under the register's exclusive share
// lock, and removes the marker and copies. Nothing to do without a marker.
// A register held open elsewhere throws fileio::EFileInUse unless the other
// holder finished the pack meanwhile.
void FinishInterruptedPack(const std::string& path);

// Writes into `target` exactly what PackTable would leave of the register,
// without touching the register itself, so it works while others hold it
// open. The image is built in a file beside the target and moved over it
// only when complete: a failure leaves the target as it was.
void WritePackedCopy(const std::string& path, const std::string& target, std::uint8_t codePage);

// The packed copy the export hands over: packs the register in place and
// copies it to `target`; when another workstation holds the register open
// (InUse) the register stays unpacked and the packed image is written to
// `target` instead, so the copy is the same either way. Either way the
// target is replaced only by a complete copy.
PackResult PackAndCopy(const std::string& path, std::uint8_t codePage, const std::string& target);

}  // namespace tilorm::dbf
