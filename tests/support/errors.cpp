/*
 * Runs a step and returns the message of the std::exception it throws, or kNoError if it throws
 * none.
 */
#include "support/errors.h"

#include <exception>

namespace tilorm::test {

std::string ErrorOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    return e.what();
  }
  return kNoError;
}

}  // namespace tilorm::test
