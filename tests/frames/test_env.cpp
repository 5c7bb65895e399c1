// One application object for all frame tests: the program's own, with the
// program's text settings and frame classes.
#include "shell/shell_app.h"
#include "shell/uLstFrame.h"
#include "support/qt_env.h"

namespace {

[[maybe_unused]] const bool env =
    tilorm::test::AddQtTestEnvironment("test_frames", [](int& argc, char** argv) -> QApplication* {
      auto* app = new tilorm::TApplication(argc, argv);
      tilorm::ApplyGlobalTextSettings();
      tilorm::RegisterStandardFrames();
      return app;
    });

}  // namespace
