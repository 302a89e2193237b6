// The desktop program as a user starts it: the built velmorin in a child process.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "gui_fixture.h"
#include "support/child_process.h"
#include "support/recording_host.h"
#include "support/replica.h"
#include "support/test_paths.h"

namespace velmorin {
namespace {

using testing::ChildProcess;
using testing::ChildOutcome;
using testing::TempDir;

TEST(DesktopProgram, HelpAndVersionAnswerWithoutADisplay) {
  const std::string usage = "Usage: velmorin [OPTION]...\n";
  const std::string version = "velmorin " VELMORIN_VERSION "\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;  // what stdout starts with; empty: the program must not answer
    bool whole;       // stdout is exactly out
  };
  const Case cases[] = {
      {{"--help"}, usage, false},
      {{"-h"}, usage, false},
      {{"--version"}, version, true},
      {{"-platform", "offscreen", "--help"}, usage, false},  // a Qt option before ours
      // What follows --webEngineArgs is the browser engine's: the program goes on to open
      // its windows, which it cannot do without a display.
      {{"--webEngineArgs", "--help"}, "", false},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += " " + a;
    SCOPED_TRACE("velmorin" + name);
    TempDir dir;
    std::vector<std::string> argv{testing::guiPath()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // With no display at all, a program that makes its windows fails.
    ChildProcess program(argv, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, dir.path());
    ASSERT_TRUE(program.started());
    const ChildOutcome outcome = program.wait(20000);
    if (c.out.empty()) {
      EXPECT_FALSE(outcome.exited && outcome.exitCode == 0) << outcome.out;
      EXPECT_EQ(outcome.out.find("Usage:"), std::string::npos) << outcome.out;
      continue;
    }
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal << "\n" << outcome.err;
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    if (c.whole) {
      EXPECT_EQ(outcome.out, c.out);
    } else {
      EXPECT_EQ(outcome.out.rfind(c.out, 0), 0u) << outcome.out;
      EXPECT_NE(outcome.out.find("--version"), std::string::npos) << outcome.out;
    }
    EXPECT_EQ(outcome.err, "");
  }
}

TEST(DesktopProgram, TerminationSignalEndsItWithZeroWhileTheLoginBrowserRuns) {
  testing::Replica replica;
  TempDir home;
  // A visitor's cookies never make a login, so the login window stays open with its
  // browser engine running: the state in which the engine could have taken the signal over.
  ChildProcess program(
      {testing::guiPath()},
      {"QT_QPA_PLATFORM=offscreen", "XDG_DATA_HOME=" + home.path() + "/data",
       "VELMORIN_RUN_DIRECTORY=" + home.path(), "VELMORIN_ALBUM_BASE=" + replica.baseUrl(),
       "VELMORIN_COOKIE_DOMAIN=127.0.0.1/",
       "VELMORIN_LOGIN_HOME=" + replica.url("/login?anonymous=1")},
      home.path());
  ASSERT_TRUE(program.started());
  const bool loginPageAsked = testing::waitUntil(
      [&] {
        for (const auto& request : replica.requests())
          if (request.target == "/login?anonymous=1") return true;
        return false;
      },
      30000);
  ASSERT_TRUE(loginPageAsked);

  program.sendSignal(SIGTERM);
  const ChildOutcome outcome = program.wait(10000);
  EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal << "\n" << outcome.err;
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
}

}  // namespace
}  // namespace velmorin
