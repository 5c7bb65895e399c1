// Qt's warnings fail the Qt test programs: a model tester, a bad connection
// or a widget misuse reports through them, and a warning nobody reads is a
// fault nobody sees. Only the offscreen platform's own notes are let through.
#pragma once
#include <QtGlobal>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>

namespace tilorm::test {

inline bool IsPlatformNoise(const QString& text) {
  return text.startsWith(QLatin1String("This plugin does not support")) || text.startsWith(QLatin1String("QStandardPaths:"));
}

inline void FailOnQtWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  if (type == QtDebugMsg || type == QtInfoMsg || IsPlatformNoise(text)) {
    std::fprintf(stderr, "%s\n", utf8.constData());
    return;
  }
  ADD_FAILURE() << "Qt warning: " << utf8.constData();
}

inline void InstallQtWarningCheck() { qInstallMessageHandler(FailOnQtWarnings); }

}  // namespace tilorm::test
