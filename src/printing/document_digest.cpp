/*
 * Computes the MD5 digest of an open file's whole content, read in 64 KiB blocks, as hexadecimal
 * text, and installs that function as the export's DocumentDigest.
 */
#include "printing/document_digest.h"

#include <cstdint>
#include <vector>

#include "core/errors.h"
#include "printing/md5.h"
#include "registers/export_content.h"
#include "storage/fileio.h"

namespace tilorm {

std::string DigestTextOf(fileio::File& file) {
  if (file.Size() > INT32_MAX) throw ERangeError();
  MD5Context ctx;
  MD5Init(ctx);
  std::vector<char> buf(64 * 1024);
  // Reading starts at offset 0 whatever the file's position, and a zero-byte read ends the loop,
  // so an empty file gives the digest of no data.
  for (std::uint64_t at = 0;;) {
    const std::size_t n = file.ReadAt(at, buf.data(), buf.size());
    if (n == 0) break;
    MD5Update(ctx, buf.data(), n);
    at += n;
  }
  TMD5Digest digest;
  MD5Final(digest, ctx);
  return DigestToHex(digest);
}

void InstallDocumentDigest() { DocumentDigest() = DigestTextOf; }

}  // namespace tilorm
