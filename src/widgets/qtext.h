// Small bridges between the program's UTF-8 std::string and Qt, and the
// widget layer's top level for user actions.
#pragma once
#include <QApplication>
#include <QString>
#include <functional>
#include <string>

#include "core/messages.h"

namespace tilorm {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline QString Q(const char* s) { return QString::fromUtf8(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// The busy cursor for as long as the object lives.
class TBusyCursor {
 public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// The plain cursor while a box waits for the clerk inside a busy stretch.
class TIdleCursor {
 public:
  TIdleCursor() { QApplication::restoreOverrideCursor(); }
  ~TIdleCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  TIdleCursor(const TIdleCursor&) = delete;
  TIdleCursor& operator=(const TIdleCursor&) = delete;
};

}  // namespace tilorm
