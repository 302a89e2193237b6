#pragma once
// The command that resumes an interrupted run, for the farewell of Ctrl-C.
#include <string>
#include <vector>

namespace velmorin {

// arg as one word of a POSIX shell: unchanged when it holds only characters that need no
// quoting, else in single quotes.
std::string shellWord(const std::string& arg);

// The run's own command line (argv[0] first) without --overwrite (before a "--"), as shell
// words joined by spaces: the same command keeps what the run saved.
std::string resumeCommand(const std::vector<std::string>& argv);

}  // namespace velmorin
