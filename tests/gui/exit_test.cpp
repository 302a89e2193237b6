#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/exit_routines.h"
#include "app/main_window.h"
#include "base/codepage.h"
#include "cookies/shared_cookie_text.h"
#include "gui_fixture.h"
#include "platform/photo_files.h"
#include "support/recording_host.h"

namespace velmorin {
namespace {

// Prints what the session cookie holds when the program ends, after exitHook has run.
void reportSessionCookie() {
  std::fprintf(stderr, "cookie at exit=[%s]\n", sessionCookie().read().bytes().c_str());
}

class ExitTest : public ::testing::Test {
 protected:
  // Each death test runs in a fresh copy of this program, so the Qt state is its own.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ExitTest, EndProgramRunsTheExitRoutinesAndExitsWithZero) {
  EXPECT_EXIT(
      {
        sessionCookie().replace(Text("SUB=abc; SUBP=def"));
        registerExitRoutine(exitHook);
        registerExitRoutine(reportSessionCookie);
        endProgram(0);
      },
      ::testing::ExitedWithCode(0), "cookie at exit=\\[\\]");
}

TEST_F(ExitTest, EndButtonEndsTheProgramWhileAWalkIsStillRunning) {
  EXPECT_EXIT(
      {
        testing::TempRunDirectory runDirectory;
        testing::GuiRecordingRuntime runtime;
        setWindowRuntime(&runtime);
        sessionCookie().replace(Text("SUB=abc"));
        registerExitRoutine(exitHook);
        registerExitRoutine(reportSessionCookie);
        std::atomic<bool> walking{false};
        MainWindowRoutines routines;  // the real End
        routines.previews = [&] {
          walking = true;
          for (;;) runtime.appendRow();  // a walk that never ends by itself
        };
        MainWindow window(routines);
        runtime.attach(window.photoList());
        window.show();
        window.startButton()->click();
        const bool running = testing::waitUntil(
            [&] { return walking.load() && runtime.rowCount() > 10; });
        std::fprintf(stderr, "walk running=%d\n", running ? 1 : 0);
        window.endButton()->click();
        std::fprintf(stderr, "End returned\n");
      },
      // The walk ran when End was pressed; End ended the program with the login cleared.
      ::testing::ExitedWithCode(0), "walk running=1\n(.|\n)*cookie at exit=\\[\\]");
}

// A walk's photo write that stops for good once its temporary file has a name.
std::atomic<bool> photoNamed{false};
void holdNamedPhoto(const std::string&) {
  photoNamed = true;
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST_F(ExitTest, EndRemovesTheTemporaryFilesOfRunningWalks) {
  // The folder is made by the test; the death test's child, a new run of this program,
  // finds it in the environment it inherits.
  const char* const variable = "VELMORIN_TEST_END_FOLDER";
  if (std::getenv(variable) == nullptr) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmorin-end-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    ::setenv(variable, pattern.c_str(), 1);
    std::ofstream(pattern + "/1.jpg") << "earlier photo";
  }
  const std::string folder = std::getenv(variable);
  EXPECT_EXIT(
      {
        testing::TempRunDirectory runDirectory;
        testing::GuiRecordingRuntime runtime;
        setWindowRuntime(&runtime);
        setTemporaryPhotoObserver(holdNamedPhoto);
        MainWindowRoutines routines;
        routines.previews = [&] { writePhotoFile(folder + "/1.jpg", Bytes{'n', 'e', 'w'}); };
        MainWindow window(routines);
        runtime.attach(window.photoList());
        window.show();
        window.startButton()->click();
        const bool named = testing::waitUntil([] { return photoNamed.load(); });
        std::fprintf(stderr, "named=%d\n", named ? 1 : 0);
        window.endButton()->click();
      },
      ::testing::ExitedWithCode(0), "named=1");

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"1.jpg"});
  EXPECT_EQ(testing::readFileOr(folder + "/1.jpg"), "earlier photo");
  ::unsetenv(variable);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velmorin
