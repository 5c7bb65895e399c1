// tilorm-cli: the program's coupon logic without windows. Each command lives in
// a file of its own and registers itself here.
#pragma once
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace tilorm::cli {

struct Context {
  std::string settingsPath;       // --settings FILE, or the default beside the executable
  std::vector<std::string> args;  // the command's arguments
  std::ostream* out = nullptr;    // stdout
};

struct Command {
  std::string name;
  std::string usage;    // e.g. "digest FILE"
  std::string summary;  // one line, Russian
  std::size_t minArgs = 0;
  std::size_t maxArgs = 0;
  std::function<int(Context&)> run;  // throws on failure
};

// Registers a command (called from a static object in the command's file).
bool RegisterCommand(Command c);
const std::vector<Command>& Commands();

// The directory that holds the running executable.
std::string ExecutableDir();

// The program: options, the command and its arguments as main() gets them;
// prints a failure's message on stderr. Returns the exit code.
int Main(int argc, char** argv);

}  // namespace tilorm::cli
