#pragma once
// velmorin-cli as a user runs it: a child process against the replica, with its own data
// folder (no login stored unless the test puts one there) and destination folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/photo_paths.h"
#include "support/recording_host.h"
#include "support/replica.h"
#include "support/test_paths.h"

extern char** environ;

namespace velmorin::testing {

inline const std::string kOk = "下载成功";
inline const std::string kFailed = "下载失败";
inline const std::string kKept = "已存在";

inline std::vector<std::string> lines(const std::string& text) {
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
  void start(const Replica::Options& options) {
    replica_ = std::make_unique<Replica>(options);
    ::setenv("VELMORIN_ALBUM_BASE", replica_->baseUrl().c_str(), 1);
  }
  // start, with the photo wall's web, passport and image hosts pointed at the replica too.
  void startWall(const Replica::Options& options) {
    start(options);
    for (const char* name : {"VELMORIN_WEB_BASE", "VELMORIN_PASSPORT_BASE", "VELMORIN_IMAGE_BASE"})
      ::setenv(name, replica_->baseUrl().c_str(), 1);
  }
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (home_.path() + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_.path() + "/config").c_str(), 1);
    ::unsetenv("VELMORIN_COOKIE_DOMAIN");
  }

  // Starts program (velmorin-cli unless given) with args, stdin from stdinPath_, stdout and
  // stderr going to files of the test (stderr to stderrPath when given).
  pid_t spawn(const std::vector<std::string>& args, const std::string& program = "",
              const std::string& stderrPath = "") {
    std::vector<std::string> all{program.empty() ? cliPath() : program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, stdinPath_.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, outFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&files, 2,
                                     (stderrPath.empty() ? errFile() : stderrPath).c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ), 0);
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
  // The photo folders of the replica's owner (another owner's when given).
  std::string originalsFolder(const std::string& uid = Replica::Options().uid) const {
    return testing::originalsPath(dest(), uid);
  }
  std::string previewsFolder(const std::string& uid = Replica::Options().uid) const {
    return testing::previewsPath(dest(), uid);
  }
  std::string originals(int n) const {
    return originalsFolder() + "/" + std::to_string(n) + ".jpg";
  }
  std::string previews(int n) const { return previewsFolder() + "/" + std::to_string(n) + ".jpg"; }
  std::string row(int n, const std::string& folder, const std::string& status) const {
    return std::to_string(n) + "\t" + replica_->baseUrl() + folder + std::to_string(n) + ".jpg\t" +
           status;
  }
  std::vector<std::string> imageRequests() const {
    std::vector<std::string> out;
    for (auto& r : replica_->requests())
      if (r.target.rfind("/large/", 0) == 0) out.push_back(r.target);
    return out;
  }
  int listingRequests() const {
    int listings = 0;
    for (auto& r : replica_->requests()) listings += r.target.rfind("/photos/get_all?", 0) == 0;
    return listings;
  }
  std::string storeFile() const { return home_.path() + "/data/velmorin/cookies.txt"; }
  // A cookies.txt that holds the replica's login in its first line and is over 16 MiB.
  std::string bigCookieFile() const {
    std::string file = home_.path() + "/big-cookies.txt";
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
  std::string stdinPath_ = "/dev/null";
};

}  // namespace velmorin::testing
