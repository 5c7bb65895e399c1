// Failures carry a Russian message (UTF-8). Lower layers throw; the top level
// (the Qt event loop's handler, the CLI's main) shows the message.
#pragma once
#include <stdexcept>
#include <string>

namespace tilorm {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// The silent abort: ends the current operation; no handler reports it.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

class EConvertError : public Exception {
  using Exception::Exception;
};
class EDatabaseError : public Exception {
  using Exception::Exception;
};

class ERangeError : public Exception {
 public:
  ERangeError() : Exception(kText) {}
  static constexpr const char* kText = "Ошибка выхода за границы (Range check)";
};

class EReadError : public Exception {
 public:
  EReadError() : Exception(kText) {}
  static constexpr const char* kText = "Ошибка чтения потока";
};

class EWriteError : public Exception {
 public:
  EWriteError() : Exception(kText) {}
  static constexpr const char* kText = "Ошибка записи потока";
};

// A system call failed; the message is the system's text.
class EOSError : public Exception {
 public:
  EOSError(int err, const std::string& message) : Exception(message), error_(err) {}
  int Error() const { return error_; }

 private:
  int error_;
};

// Builds an EOSError from errno with the system's text.
EOSError OSError(int err);

// "'%s' - неверное целое значение"
EConvertError InvalidInteger(const std::string& text);

// The text shown for a message: a "." is appended when its last character
// sorts after "." in code order (a letter or a digit, for instance).
std::string DisplayMessage(const std::string& message);

}  // namespace tilorm
