// Fixes the program's clock for the life of a scope; back to the system
// clock however the scope is left (a failed ASSERT returns early).
#pragma once
#include "core/clock.h"

namespace tilorm::test {

class FixedClock {
 public:
  explicit FixedClock(TDateTime moment) { clock::SetFixed(moment); }
  ~FixedClock() { clock::Reset(); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;
};

}  // namespace tilorm::test
