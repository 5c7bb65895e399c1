// digest FILE: the digest text printed on a register, of any file.
#include <ostream>

#include "cli/cli.h"
#include "printing/md5.h"

namespace tilorm::cli {
namespace {

int RunDigest(Context& ctx) {
  *ctx.out << DigestToHex(FileDigest(ctx.args[0])) << "\n";
  return 0;
}

const bool reg = RegisterCommand(
    {"digest", "digest ФАЙЛ", "Контрольная сумма MD5 файла (32 шестнадцатеричные цифры)", 1, 1, RunDigest});

}  // namespace
}  // namespace tilorm::cli
