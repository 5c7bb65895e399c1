/*
 * Turns any exception from a user action into an error box: EAbort shows nothing, bad_alloc and
 * non-standard exceptions get fixed texts, others their what() through DisplayMessage; RunGuarded
 * returns false after showing it.
 */
#include "shell/guard.h"

#include "core/errors.h"
#include "core/messages.h"

namespace tilorm {

void ShowException(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const EAbort&) {
  } catch (const std::bad_alloc&) {
    ErrorBox("Недостаточно памяти.");
  } catch (const std::exception& ex) {
    ErrorBox(DisplayMessage(ex.what()));
  } catch (...) {
    ErrorBox("Неизвестная ошибка.");
  }
}

bool RunGuarded(const std::function<void()>& op) {
  try {
    op();
    return true;
  } catch (...) {
    ShowException(std::current_exception());
    return false;
  }
}

}  // namespace tilorm
