// The top level of every user action: a failure ends the action, its message
// is shown in an error box (with the "." display rule), and the program goes
// on. The silent abort is shown never.
#pragma once
#include <exception>
#include <functional>

namespace tilorm {

// Shows the message of a caught exception (nothing for EAbort).
void ShowException(std::exception_ptr e);
// Runs `op`; false when it failed (the failure has been shown).
bool RunGuarded(const std::function<void()>& op);

}  // namespace tilorm
