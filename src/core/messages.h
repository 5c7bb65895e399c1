// The message-box helper family. Every user message goes through these, all
// captioned with the application title. The back end is replaceable: the GUI
// installs a message-box one, tests and the CLI a scripted one.
#pragma once
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tilorm {

inline constexpr const char* kAppTitle = "Тилорм";

enum class MessageKind { Error, Information, Question };

class MessageBackend {
 public:
  virtual ~MessageBackend() = default;
  // Shows an error or information box.
  virtual void Show(MessageKind kind, const std::string& caption, const std::string& text) = 0;
  // Asks a Yes/No question; true only for Yes.
  virtual bool Ask(const std::string& caption, const std::string& text) = 0;
};

// Installs a back end (the previous one is returned); nullptr restores the
// default, which writes to stderr and answers No.
std::shared_ptr<MessageBackend> SetMessageBackend(std::shared_ptr<MessageBackend> backend);
MessageBackend& CurrentMessageBackend();

// Error box (stop icon, OK).
void ErrorBox(const std::string& text);
// Error box, then the silent abort of the current operation (throws EAbort).
[[noreturn]] void ErrorAbort(const std::string& text);
// Yes/No question; true only for Yes.
bool YesNo(const std::string& text);
// Yes/No question with a caption of the caller's choice.
bool YesNoCaption(const std::string& caption, const std::string& text);
// Information box.
void InfoBox(const std::string& text);

// The top level of every user action, in the program and in the widgets: a
// failure ends the action, its message is shown in an error box (with the
// "." display rule), and the program goes on. The silent abort is never
// shown. ShowException shows a caught exception; RunGuarded runs `op` and
// answers false when it failed (the failure has been shown).
void ShowException(std::exception_ptr e);
bool RunGuarded(const std::function<void()>& op);

// Records every message and answers questions from a script (then with the
// default answer). Used by tests and by the CLI.
class ScriptedMessages : public MessageBackend {
 public:
  struct Entry {
    MessageKind kind;
    std::string caption;
    std::string text;
  };
  explicit ScriptedMessages(bool defaultAnswer = false) : defaultAnswer_(defaultAnswer) {}
  void Show(MessageKind kind, const std::string& caption, const std::string& text) override;
  bool Ask(const std::string& caption, const std::string& text) override;

  void QueueAnswer(bool yes) { answers_.push_back(yes); }
  void SetDefaultAnswer(bool yes) { defaultAnswer_ = yes; }
  const std::vector<Entry>& Log() const { return log_; }
  // Texts of the log in order.
  std::vector<std::string> Texts() const;
  std::string LastText() const { return log_.empty() ? std::string() : log_.back().text; }
  void Clear() {
    log_.clear();
    answers_.clear();
  }
  // When set, every shown message is also echoed (the CLI prints them).
  void SetEcho(bool on) { echo_ = on; }

 private:
  std::vector<Entry> log_;
  std::deque<bool> answers_;
  bool defaultAnswer_;
  bool echo_ = false;
};

}  // namespace tilorm
