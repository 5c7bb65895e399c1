// A file opened through fileio::Files() and read as a std::istream, for the
// readers that want a stream (the XML reader, the digest). The open takes the
// share mode as any other open does, so a file held exclusively elsewhere is
// refused (EFileInUse) and, while the stream lives, nobody opens it
// exclusively. A failing read throws EReadError out of the stream's read.
#pragma once
#include <istream>
#include <memory>
#include <string>

#include "storage/fileio.h"

namespace tilorm::fileio {

std::unique_ptr<std::istream> OpenInputStream(const std::string& path, Share share = Share::Shared);

}  // namespace tilorm::fileio
