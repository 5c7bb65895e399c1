// The message of what a step throws, for tests that compare messages.
#pragma once
#include <functional>
#include <string>

namespace tilorm::test {

// What ErrorOf gives when the step throws nothing.
inline constexpr const char* kNoError = "(no error)";

// The what() of the exception `step` throws, or kNoError.
std::string ErrorOf(const std::function<void()>& step);

}  // namespace tilorm::test
