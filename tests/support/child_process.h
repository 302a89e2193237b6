#pragma once
// A program started for one test in a process group of its own, its stdout and stderr
// going to files. Whatever of the group still runs at the end is stopped: a browser's
// helper processes go with it.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace velmorin::testing {

class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> args{};  // the program's path first
    std::vector<std::string> env{};   // "NAME=value" entries that replace or add to ours
    std::string in = "/dev/null";   // files for stdin, stdout and stderr
    std::string out = "/dev/null";
    std::string err = "/dev/null";
    std::vector<std::pair<int, int>> fds{};  // (descriptor of ours, number it gets in the child)
  };

  explicit ChildProcess(Options options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Waits up to ms for the program to end: its exit status, or -1 (still running, killed
  // by a signal, or never started).
  int wait(int ms);
  // SIGTERM to the group, SIGKILL to what is left after 5 s; reaps the program.
  void stop();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = -1;
};

// Runs velmorin-cli with args (and env entries as above) to its end: exit status (-1 when
// it did not exit normally within 60 s), stdout, stderr.
struct CliOutcome {
  int exitCode = -1;
  std::string out, err;
};
CliOutcome runCli(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// The full path of program found on PATH, or "" when it is not installed.
std::string findProgram(const std::string& program);

}  // namespace velmorin::testing
