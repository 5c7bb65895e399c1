/*
 * Runs the command-line program. Command files add themselves to a registry kept in a
 * function-local static, so registration from static objects in other files works in any
 * initialization order. Main installs an echoing scripted message backend and reads the leading
 * --settings and --today options. The first other word names the command, and the words after it
 * become its arguments once their count fits the command's bounds. The command's own return value
 * becomes the exit code; help exits 0, and usage errors and any exception exit 2.
 */
#include "cli/cli.h"

#include <unistd.h>

#include <climits>
#include <iostream>
#include <memory>

#include "core/clock.h"
#include "core/dates.h"
#include "core/errors.h"
#include "core/messages.h"

namespace tilorm::cli {

// The vector is built on first call, so RegisterCommand from another file's static initializer
// never finds it unconstructed.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

// Returns true only so a command file can store the call in a static bool.
bool RegisterCommand(Command c) {
  Registry().push_back(std::move(c));
  return true;
}

const std::vector<Command>& Commands() { return Registry(); }

std::string ExecutableDir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<std::size_t>(n));
  // "/usr/bin/tilorm-cli" gives "/usr/bin"; a failed readlink or a path without a slash gives ".".
  auto slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

namespace {

void PrintUsage(std::ostream& os) {
  os << "Использование: tilorm-cli [--settings ФАЙЛ] [--today ДД.ММ.ГГГГ] КОМАНДА [АРГУМЕНТЫ]\n"
        "Команды:\n";
  for (const auto& c : Commands()) os << "  " << c.usage << "\n      " << c.summary << "\n";
}

}  // namespace

int Main(int argc, char** argv) {
  auto messages = std::make_shared<ScriptedMessages>(false);
  messages->SetEcho(true);
  SetMessageBackend(messages);

  Context ctx;
  ctx.out = &std::cout;
  ctx.settingsPath = ExecutableDir() + "/tilorm.ini";
  std::vector<std::string> rest;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      // Options are read only before the command: the first other word stops the scan, and
      // everything after it, options included, goes to the command.
      if (a == "--settings" || a == "--today") {
        if (i + 1 >= argc) throw Exception("Не указано значение для " + a);
        std::string v = argv[++i];
        if (a == "--settings") {
          ctx.settingsPath = v;
        } else {
          auto day = ParseDMY(v);
          if (!day) throw EConvertError(NotADateMessage(v));
          clock::SetFixed(*day);
        }
      } else if (a == "--help" || a == "-h") {
        PrintUsage(std::cout);
        return 0;
      } else {
        rest.assign(argv + i, argv + argc);
        break;
      }
    }
    if (rest.empty()) {
      PrintUsage(std::cerr);
      return 2;
    }
    const Command* cmd = nullptr;
    // No break, so with two commands of one name the one registered last wins.
    for (const auto& c : Commands())
      if (c.name == rest[0]) cmd = &c;
    if (!cmd) {
      std::cerr << DisplayMessage("Неизвестная команда: " + rest[0]) << "\n";
      PrintUsage(std::cerr);
      return 2;
    }
    ctx.args.assign(rest.begin() + 1, rest.end());
    // For dump (1 to 2 arguments), "dump a b c" stops here with its usage line.
    if (ctx.args.size() < cmd->minArgs || ctx.args.size() > cmd->maxArgs) {
      std::cerr << "Использование: tilorm-cli " << cmd->usage << "\n";
      return 2;
    }
    return cmd->run(ctx);
  } catch (const EAbort&) {
    return 2;  // the message was shown already
  } catch (const std::exception& e) {
    std::cerr << DisplayMessage(e.what()) << "\n";
    return 2;
  }
}

}  // namespace tilorm::cli
