#pragma once
// A program run the way a user runs it: a child process in a process group of its own,
// with its own environment changes and its output in files, waited for with a deadline.
// Whatever of its group still runs at the end is stopped: a browser's helpers go with it.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace velmorin::testing {

struct ChildOutcome {
  bool exited = false;  // ended by itself through exit (not by a signal, not killed by us)
  int exitCode = -1;    // when exited
  int signal = 0;       // the signal that ended it, if one did
  std::string out, err;
};

// What a child may get besides its arguments and environment.
struct ChildExtras {
  std::string input = "/dev/null";         // the file stdin reads
  std::vector<std::pair<int, int>> fds{};  // (descriptor of ours, number it gets in the child)
};

class ChildProcess {
 public:
  // env entries "NAME=value" set a variable, a bare "NAME" removes it; the rest of this
  // process's environment is passed on. stdout and stderr go to files in outputDir.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& outputDir, const ChildExtras& extras = ChildExtras());
  ~ChildProcess();  // stops a child that is still running, with its group
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void sendSignal(int signal) const;
  // Whether the child has not ended yet.
  bool running();
  // Waits until the child ends, at most deadlineMs; one still running then is killed and
  // reported as not exited.
  ChildOutcome wait(int deadlineMs);
  // SIGTERM to the group, SIGKILL to what is left of it after 5 s; the child is reaped.
  void stop();

 private:
  bool reap(int options);  // true once the child has been reaped

  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string outFile_, errFile_;
};

// Runs velmorin-cli with args (and env changes as above) to its end, at most 60 s.
ChildOutcome runCli(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// The full path of program found on PATH, or "" when it is not installed.
std::string findProgram(const std::string& program);

}  // namespace velmorin::testing
