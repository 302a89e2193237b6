#pragma once
// A program of the build run the way a user runs it: a child process with its own
// environment changes and its output in files, waited for with a deadline.
#include <sys/types.h>

#include <string>
#include <vector>

namespace velmorin::testing {

struct ChildOutcome {
  bool exited = false;  // ended by itself through exit (not by a signal, not killed by us)
  int exitCode = -1;    // when exited
  int signal = 0;       // the signal that ended it, if one did
  std::string out, err;
};

class ChildProcess {
 public:
  // env entries "NAME=value" set a variable, a bare "NAME" removes it; the rest of this
  // process's environment is passed on. stdout and stderr go to files in outputDir.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& outputDir);
  ~ChildProcess();  // kills a child that is still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  void sendSignal(int signal) const;
  // Waits until the child ends, at most deadlineMs; one still running then is killed and
  // reported as not exited.
  ChildOutcome wait(int deadlineMs);

 private:
  pid_t pid_ = -1;
  std::string outFile_, errFile_;
};

}  // namespace velmorin::testing
