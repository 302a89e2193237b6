/*
 * Starts a program with posix_spawn, with stdin from a file, stdout and stderr in files, extra
 * descriptors mapped and its own process group, in an environment made from this process's one
 * with changes applied. reap, running, wait and stop share the pid, reaped flag and status; once
 * the child is reaped or stopped the other calls do nothing. wait polls to a deadline, stops the
 * group, then reads the output files. runCli and findProgram are helpers on top for the CLI and
 * for programs on PATH.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/recording_host.h"
#include "support/test_paths.h"

extern char** environ;

namespace velmorin::testing {
namespace {

// A bare "NAME" has no '=', so the whole string is the name.
std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// This process's environment with the changes applied.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool changed = false;
    // Any change naming the same variable drops the inherited entry, whether that change sets the
    // variable or removes it.
    for (const auto& change : changes) changed = changed || nameOf(change) == nameOf(entry);
    if (!changed) out.push_back(entry);
  }
  // Only changes with '=' are added back, which is how a bare name removes a variable.
  for (const auto& change : changes)
    if (change.find('=') != std::string::npos) out.push_back(change);
  return out;
}

// The pointers point into strings, which must outlive them; the final null ends the list as argv
// and envp need.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, const std::string& outputDir,
                           const ChildExtras& extras)
    : outFile_(outputDir + "/stdout"), errFile_(outputDir + "/stderr") {
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = environmentWith(env);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, extras.input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in order, so these mappings come after the three opens and can replace them.
  for (const auto& [ours, theirs] : extras.fds)
    posix_spawn_file_actions_adddup2(&files, ours, theirs);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group id 0 puts the child in a new group numbered by its own pid, so kill(-pid) reaches it and
  // whatever it starts.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  // The pointer vectors are temporaries that last until posix_spawn returns; on failure pid_ stays
  // -1 and every other method does nothing.
  if (posix_spawn(&pid_, args[0].c_str(), &files, &attributes, pointers(args).data(),
                  pointers(environment).data()) != 0)
    pid_ = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
}

ChildProcess::~ChildProcess() { stop(); }

void ChildProcess::sendSignal(int signal) const {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

bool ChildProcess::reap(int options) {
  // With no child, or one already reaped, there is nothing to wait for, so this reports it as
  // reaped.
  if (pid_ <= 0 || reaped_) return true;
  if (::waitpid(pid_, &status_, options) == pid_) reaped_ = true;
  return reaped_;
}

bool ChildProcess::running() { return !reap(WNOHANG); }

ChildOutcome ChildProcess::wait(int deadlineMs) {
  ChildOutcome outcome;
  if (pid_ <= 0) return outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  while (!reap(WNOHANG) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Taken before stop, which reaps a killed child too; without this a child killed at the deadline
  // would look as though it ended by itself.
  const bool ended = reaped_;
  stop();  // a child still running now is killed; helpers left in its group go too
  if (ended && WIFEXITED(status_)) {
    outcome.exited = true;
    outcome.exitCode = WEXITSTATUS(status_);
  } else if (ended && WIFSIGNALED(status_)) {
    outcome.signal = WTERMSIG(status_);
  }
  outcome.out = readFileOr(outFile_, "");
  outcome.err = readFileOr(errFile_, "");
  return outcome;
}

void ChildProcess::stop() {
  if (pid_ <= 0) return;
  if (!reaped_) {
    ::kill(-pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!reap(WNOHANG) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!reaped_) ::kill(-pid_, SIGKILL);
    reap(0);
  }
  ::kill(-pid_, SIGKILL);  // helpers that outlived the child in its group
  // Clearing the pid makes a second stop, such as the destructor's after wait, a no-op.
  pid_ = -1;
}

ChildOutcome runCli(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // The output files live in a temporary folder that outlasts wait, which reads them before
  // returning.
  TempDir outputs;
  std::vector<std::string> argv{cliPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return ChildProcess(argv, env, outputs.path()).wait(60000);
}

std::string findProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  // The "<=" lets the last entry, after the final colon, be tried; empty entries are skipped by
  // the end > start check.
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
