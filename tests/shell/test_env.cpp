// One application object for all widget tests: the program's own, so the
// top-level failure handler is the one under test.
#include "shell/shell_app.h"
#include "shell/uLstFrame.h"
#include "support/qt_env.h"

namespace {

[[maybe_unused]] const bool env =
    tilorm::test::AddQtTestEnvironment("test_shell", [](int& argc, char** argv) -> QApplication* {
      auto* app = new tilorm::TApplication(argc, argv);
      tilorm::ApplyGlobalTextSettings();
      tilorm::RegisterStandardFrames();
      return app;
    });

}  // namespace
