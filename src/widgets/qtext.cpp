/*
 * Runs a user action and answers true only if it returns without throwing.
 */
#include "widgets/qtext.h"

#include "core/errors.h"
#include "core/messages.h"

#include <new>

namespace tilorm {

bool RunUserAction(const std::function<void()>& op) {
  // EAbort ends the action with no box. bad_alloc is itself a std::exception, so it must be caught
  // first to get its fixed text.
  try {
    op();
    return true;
  } catch (const EAbort&) {
  } catch (const std::bad_alloc&) {
    ErrorBox("Недостаточно памяти.");
  } catch (const std::exception& e) {
    ErrorBox(DisplayMessage(e.what()));
  }
  return false;
}

}  // namespace tilorm
