// One application object for all frame tests: the program's own, with the
// program's text settings and frame classes.
#include "shell/shell_app.h"
#include "shell/uLstFrame.h"

#include <gtest/gtest.h>

#include "../qt_warnings_fail.h"

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_frames";
    static char* argv[] = {name, nullptr};
    tilorm::test::InstallQtWarningCheck();
    app_ = new tilorm::TApplication(argc, argv);
    tilorm::ApplyGlobalTextSettings();
    tilorm::RegisterStandardFrames();
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  tilorm::TApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const env =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
