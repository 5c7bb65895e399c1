/*
 * Makes a fresh directory under /tmp with mkdtemp, aborting if that fails, and removes it
 * recursively on destruction, ignoring any error.
 */
#include "support/scratch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tilorm::test {

TempDir::TempDir() {
  char tmpl[] = "/tmp/tilorm-test-XXXXXX";
  const char* d = mkdtemp(tmpl);
  if (!d) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = d;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace tilorm::test
