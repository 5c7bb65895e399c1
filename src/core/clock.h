// The one source of "now". Tests and `tilorm-cli --today` fix it; no rule
// reads the system clock directly.
#pragma once
#include "core/dates.h"

namespace tilorm::clock {

// Current local date and time as days from 30.12.1899 plus the day fraction.
TDateTime Now();
// Today's day number.
int Date();
// Fixes the clock at a moment (tests, --today). The fixed clock does not run.
void SetFixed(TDateTime moment);
// Back to the system clock.
void Reset();
bool IsFixed();

}  // namespace tilorm::clock
