/*
 * Routes user messages and yes/no questions through one replaceable backend held in a
 * function-local shared pointer. By default that backend writes to stderr and answers every
 * question no. ErrorBox, InfoBox and YesNo all use the current backend under the application
 * title; ScriptedMessages logs each call and answers from a queue, then from a default.
 * ShowException and RunGuarded turn an exception into an error message, with EAbort kept silent.
 */
#include "core/messages.h"

#include <cstdio>
#include <iostream>
#include <new>

#include "core/errors.h"
#include "core/text.h"

namespace tilorm {
namespace {

class StderrMessages : public MessageBackend {
 public:
  void Show(MessageKind, const std::string&, const std::string& text) override {
    std::cerr << text << std::endl;
  }
  bool Ask(const std::string&, const std::string& text) override {
    std::cerr << text << " (Нет)" << std::endl;
    return false;
  }
};

std::shared_ptr<MessageBackend>& Backend() {
  static std::shared_ptr<MessageBackend> backend = std::make_shared<StderrMessages>();
  return backend;
}

}  // namespace

// Returns the previous backend so the caller can put it back; passing null installs a new stderr
// backend, so the pointer is never empty.
std::shared_ptr<MessageBackend> SetMessageBackend(std::shared_ptr<MessageBackend> backend) {
  auto old = Backend();
  Backend() = backend ? std::move(backend) : std::make_shared<StderrMessages>();
  return old;
}

MessageBackend& CurrentMessageBackend() { return *Backend(); }

void ErrorBox(const std::string& text) { Backend()->Show(MessageKind::Error, kAppTitle, text); }

// Shows the error first, then throws EAbort; ShowException lets EAbort pass silently, so the user
// sees one message.
void ErrorAbort(const std::string& text) {
  ErrorBox(text);
  throw EAbort();
}

bool YesNo(const std::string& text) { return Backend()->Ask(kAppTitle, text); }

bool YesNoCaption(const std::string& caption, const std::string& text) {
  return Backend()->Ask(caption, text);
}

void InfoBox(const std::string& text) { Backend()->Show(MessageKind::Information, kAppTitle, text); }

void ScriptedMessages::Show(MessageKind kind, const std::string& caption, const std::string& text) {
  log_.push_back({kind, caption, text});
  if (echo_) std::cerr << text << std::endl;
}

bool ScriptedMessages::Ask(const std::string& caption, const std::string& text) {
  log_.push_back({MessageKind::Question, caption, text});
  // Queued answers are used in order, each once; when the queue is empty every question gets
  // defaultAnswer_.
  bool answer = defaultAnswer_;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  if (echo_) std::cerr << text << (answer ? " (Да)" : " (Нет)") << std::endl;
  return answer;
}

std::vector<std::string> ScriptedMessages::Texts() const {
  std::vector<std::string> out;
  for (const auto& e : log_) out.push_back(e.text);
  return out;
}

void ShowException(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const EAbort&) {
    // The silent abort: whoever raised it has already told the user.
  } catch (const std::bad_alloc&) {
    ErrorBox("Недостаточно памяти.");
  } catch (const std::exception& ex) {
    // DisplayMessage adds a final period when the last character sorts after '.'.
    ErrorBox(DisplayMessage(ex.what()));
  } catch (...) {
    ErrorBox("Неизвестная ошибка.");
  }
}

// Catches everything op throws, shows it, and returns false so the caller can tell a failure from
// success.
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
