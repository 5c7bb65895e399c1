// Runs the built tilorm-cli as a separate process, as the user runs it.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace cli_test {

struct Result {
  int code = -1;
  std::string out, err;
};

// Runs a program in a working directory ("" keeps the test's own).
inline Result RunIn(const std::string& program, const std::string& cwd,
                    const std::vector<std::string>& args) {
  const std::string base = "/tmp/tilorm_cli_" + std::to_string(getpid());
  std::string cmd = cwd.empty() ? std::string() : "cd '" + cwd + "' && ";
  cmd += "'" + program + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " >" + base + ".out 2>" + base + ".err";
  Result r;
  int status = std::system(cmd.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = tilorm::test::ReadFileBytes(base + ".out");
  r.err = tilorm::test::ReadFileBytes(base + ".err");
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return r;
}

inline Result RunCli(const std::vector<std::string>& args) {
  return RunIn(TILORM_APP_DIR "/tilorm-cli", "", args);
}

}  // namespace cli_test
