// duplicates FOLDER: the certificates whose live coupons stand in more than
// one place among the registers of one kind in the folder (two coupons of
// one register count too), one line each:
//   extension TAB cCERTIF TAB file:recno TAB file:recno ...
// sorted by extension then key, places in file-name then record order. Exit
// 1 with a line, 0 without; 2 when the folder cannot be read, and also
// (after the lines) when some register could not be read.
#include <iostream>
#include <map>
#include <ostream>

#include "cli/cli.h"
#include "core/errors.h"
#include "registers/kinds.h"
#include "registers/sibling_registers.h"

namespace tilorm::cli {
namespace {

int RunDuplicates(Context& ctx) {
  std::string folder = ctx.args[0];
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The folder that cannot be listed fails the command (exit 2) here.
  const auto byKind = RegistersInFolder(folder);
  bool unread = false, any = false;
  std::string line;
  for (const auto& [kind, names] : byKind) {
    std::map<std::string, std::vector<RegisterPlace>> places;
    for (const std::string& name : names) {
      try {
        const RegisterKeys keys = ReadRegisterKeys(folder + "/" + name);
        for (std::size_t i = 0; i < keys.keys.size(); ++i)
          places[keys.keys[i]].push_back({name, keys.recNos[i], static_cast<int>(i) + 1});
      } catch (const std::exception& e) {
        std::cerr << DisplayMessage("Реестр \"" + name + "\" не прочитан: " + e.what()) << "\n";
        unread = true;
      }
    }
    const char* extension = InfoOf(kind).extension;
    for (const auto& [key, where] : places) {
      if (where.size() < 2) continue;
      any = true;
      line = extension;
      line += '\t';
      line += key;
      for (const RegisterPlace& p : where) {
        line += '\t';
        line += p.file;
        line += ':';
        line += std::to_string(p.recNo);
      }
      line += '\n';
      *ctx.out << line;
    }
  }
  ctx.out->flush();
  if (unread) return 2;
  return any ? 1 : 0;
}

const bool reg = RegisterCommand({"duplicates", "duplicates ПАПКА",
                                  "Талоны одного сертификата в нескольких местах среди реестров одного вида "
                                  "в папке (код выхода 1, если такие есть)",
                                  1, 1, RunDuplicates});

}  // namespace
}  // namespace tilorm::cli
