#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/recording_runtime.h"
#include "support/test_paths.h"

extern char** environ;

namespace velmorin::testing {
namespace {

std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    const std::string name = entry.substr(0, eq == std::string::npos ? entry.size() : eq + 1);
    bool replaced = false;
    for (const std::string& c : changes) replaced = replaced || c.rfind(name, 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), changes.begin(), changes.end());
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::ChildProcess(Options options) {
  std::vector<std::string> env = environmentWith(options.env);
  std::vector<char*> argv = pointers(options.args), envp = pointers(env);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, options.in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, options.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, options.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (const auto& [ours, theirs] : options.fds) posix_spawn_file_actions_adddup2(&files, ours, theirs);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  if (posix_spawn(&pid_, argv[0], &files, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::running() {
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

int ChildProcess::wait(int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return reaped_ ? status_ : -1;
}

void ChildProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);  // the group: helpers the program started go too
  if (wait(5000) == -1 && running()) ::kill(-pid_, SIGKILL);
  if (!reaped_) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
  }
  // Helpers that outlived their parent in the group.
  ::kill(-pid_, SIGKILL);
  pid_ = -1;
}

CliOutcome runCli(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  TempDir outputs;
  std::vector<std::string> all{cliPath()};
  all.insert(all.end(), args.begin(), args.end());
  ChildProcess cli({.args = all, .env = env, .out = outputs.path() + "/out",
                    .err = outputs.path() + "/err"});
  CliOutcome outcome;
  outcome.exitCode = cli.wait(60000);
  cli.stop();
  outcome.out = readFileOr(outputs.path() + "/out", "");
  outcome.err = readFileOr(outputs.path() + "/err", "");
  return outcome;
}

std::string findProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

}  // namespace velmorin::testing
