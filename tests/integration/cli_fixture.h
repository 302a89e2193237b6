#pragma once
// Runs velmorin-cli as a user does: a child process against the replica, with its own data
// folder (no login stored unless the test puts one there) and destination folder.
#include <fcntl.h>
#include <sys/file.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/recording_runtime.h"
#include "support/replica.h"
#include "support/test_paths.h"

extern char** environ;

namespace velmorin {
namespace {  // each test file has its own copy

namespace fs = std::filesystem;
using testing::Replica;
using testing::TempDir;
using testing::readFileOr;

const std::string kOk = "下载成功";
const std::string kFailed = "下载失败";
const std::string kKept = "已存在";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

struct Outcome {
  int exitCode = -1;  // -1 when the child did not exit normally
  int signal = 0;     // the signal that ended it, if one did
  std::string out, err;
};

class Cli : public ::testing::Test {
 protected:
  void start(Replica::Options options) {
    replica_ = std::make_unique<Replica>(options);
    ::setenv("VELMORIN_ALBUM_BASE", replica_->baseUrl().c_str(), 1);
  }
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (home_.path() + "/data").c_str(), 1);
    ::unsetenv("VELMORIN_COOKIE_DOMAIN");
  }

  // Starts velmorin-cli with args, stdout and stderr going to files of the test.
  pid_t spawn(const std::vector<std::string>& args) {
    std::vector<std::string> all{testing::cliPath()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, outFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, errFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    return pid;
  }
  Outcome wait(pid_t pid) {
    int status = 0;
    Outcome o;
    if (waitpid(pid, &status, 0) == pid) {
      if (WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    }
    o.out = readFileOr(outFile(), "");
    o.err = readFileOr(errFile(), "");
    return o;
  }
  Outcome run(const std::vector<std::string>& args) { return wait(spawn(args)); }
  Outcome download(std::vector<std::string> extra = {}) {
    extra.insert(extra.end(), {"--dest", dest(), replica_->albumLink()});
    return run(extra);
  }

  std::string dest() const { return runDir_.path() + "/album"; }
  std::string originals(int n) const { return dest() + "/新浪图片/原图/" + std::to_string(n) + ".jpg"; }
  std::string previews(int n) const { return dest() + "/新浪图片/预览图/" + std::to_string(n) + ".jpg"; }
  std::string row(int n, const std::string& folder, const std::string& status) const {
    return std::to_string(n) + "\t" + replica_->baseUrl() + folder + std::to_string(n) + ".jpg\t" + status;
  }
  std::vector<std::string> imageRequests() const {
    std::vector<std::string> out;
    for (auto& r : replica_->requests())
      if (r.target.rfind("/large/", 0) == 0) out.push_back(r.target);
    return out;
  }
  std::string storeFile() const { return home_.path() + "/data/velmorin/cookies.txt"; }
  // A cookies.txt that holds the replica's login in its first line and is over 16 MiB.
  std::string bigCookieFile() const {
    const std::string file = home_.path() + "/big-cookies.txt";
    std::ofstream(file) << loginLine(4102444800) << std::string(16 << 20, '#') << "\n";
    return file;
  }
  static std::string loginLine(long long expires) {
    return "127.0.0.1\tFALSE\t/\tFALSE\t" + std::to_string(expires) + "\t" +
           Replica::loginCookieName() + "\t" + Replica::loginCookieValue() + "\n";
  }
  std::string outFile() const { return home_.path() + "/stdout"; }
  std::string errFile() const { return home_.path() + "/stderr"; }

  TempDir home_, runDir_;
  std::unique_ptr<Replica> replica_;
};

}  // namespace
}  // namespace velmorin
