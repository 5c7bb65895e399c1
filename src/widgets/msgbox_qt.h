// The message helpers' back end of the desktop program: modal message boxes
// captioned as asked, with Russian buttons whatever translation is loaded.
#pragma once
#include <QString>

#include "core/messages.h"

namespace tilorm {

class QtMessageBackend : public MessageBackend {
 public:
  void Show(MessageKind kind, const std::string& caption, const std::string& text) override;
  bool Ask(const std::string& caption, const std::string& text) override;
};

// Installs QtMessageBackend as the program's back end.
void InstallQtMessageBackend();

// A message text for a Qt box: UTF-8 to QString, CRLF line breaks to "\n".
QString MessageText(const std::string& text);

}  // namespace tilorm
