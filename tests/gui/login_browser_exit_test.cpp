// The desktop program as a user starts it: once its login window has captured the login
// and closed, the embedded browser's helper processes end while the program goes on, and
// the captured cookies stay in the store.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/recording_host.h"
#include "support/replica.h"
#include "support/test_paths.h"

namespace velmorin {
namespace {

using Clock = std::chrono::steady_clock;

// Processes of process group group whose command name is the browser's helper program
// (the kernel cuts names to 15 characters).
int helpersInGroup(pid_t group) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    char state = 0;
    int parent = 0, pgrp = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d %d", &state, &parent, &pgrp) != 3) continue;
    if (pgrp == group && state != 'Z' &&
        line.compare(open + 1, close - open - 1, "QtWebEngineProc") == 0)
      ++count;
  }
  return count;
}

bool waitFor(const std::function<bool()>& done, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TEST(LoginBrowserExit, HelperProcessesEndOnceTheLoginWindowHasClosed) {
  testing::TempDir home;
  testing::Replica replica({.requireLogin = true});
  std::filesystem::create_directories(home.path() + "/run");
  testing::ChildProcess program(
      {testing::guiPath()},
      {"QT_QPA_PLATFORM=offscreen", "HOME=" + home.path(), "XDG_DATA_HOME=" + home.path() + "/data",
       "XDG_CONFIG_HOME=" + home.path() + "/config", "XDG_CACHE_HOME=" + home.path() + "/cache",
       "VELMORIN_RUN_DIRECTORY=" + home.path() + "/run",
       "VELMORIN_LOGIN_HOME=" + replica.url("login"), "VELMORIN_COOKIE_DOMAIN=127.0.0.1/",
       "VELMORIN_ALBUM_BASE=" + replica.baseUrl()},
      home.path());
  ASSERT_TRUE(program.started());

  // The login page is shown by the browser's helpers...
  int most = 0;
  const bool loaded = waitFor(
      [&] {
        most = std::max(most, helpersInGroup(program.pid()));
        for (const auto& r : replica.requests())
          if (r.target == "/login") return true;
        return false;
      },
      20);
  ASSERT_TRUE(loaded) << testing::readFileOr(home.path() + "/stderr");
  EXPECT_GT(most, 0) << "no helper process seen while the login page was shown";

  // ... which are gone once the login has been captured, while the program keeps running.
  EXPECT_TRUE(waitFor([&] { return helpersInGroup(program.pid()) == 0; }, 15))
      << helpersInGroup(program.pid()) << " helper processes left";
  EXPECT_TRUE(program.running());
  const std::string store = testing::readFileOr(home.path() + "/data/velmorin/cookies.txt");
  EXPECT_NE(store.find("\tSINAGLOBAL\t"), std::string::npos) << store;
  program.stop();
}

}  // namespace
}  // namespace velmorin
