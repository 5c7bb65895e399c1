// Fonts need an application object; the preview needs widgets.
#include <QApplication>
#include <clocale>

#include "support/qt_env.h"

namespace {

[[maybe_unused]] const bool env =
    tilorm::test::AddQtTestEnvironment("test_report", [](int& argc, char** argv) {
      auto* app = new QApplication(argc, argv);
      std::setlocale(LC_NUMERIC, "C");
      return app;
    });

}  // namespace
