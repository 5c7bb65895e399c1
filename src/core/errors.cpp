#include "core/errors.h"

#include <cstring>

namespace tilorm {

EOSError OSError(int err) {
  char buf[256];
  const char* text = strerror_r(err, buf, sizeof buf);
  return EOSError(err, text);
}

EConvertError InvalidInteger(const std::string& text) {
  return EConvertError("'" + text + "' - неверное целое значение");
}

std::string DisplayMessage(const std::string& message) {
  if (message.empty()) return message;
  // The code order is that of the 8-bit code page: every non-ASCII character
  // (Cyrillic letters) sorts after ".".
  auto last = static_cast<unsigned char>(message.back());
  if (last >= 0x80 || last > '.') return message + ".";
  return message;
}

}  // namespace tilorm
