#include "cookies/gui/browser_helpers.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace velmorin {
namespace {

struct Helper {
  pid_t pid;
  bool child;  // a direct child, ours to reap
};

// The parent of every process, from /proc/PID/stat.
std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');  // the command name may hold spaces and parentheses
    int ppid = 0;
    char state = 0;
    if (close == std::string::npos ||
        std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2)
      continue;
    out[static_cast<pid_t>(std::stol(name))] = ppid;
  }
  return out;
}

bool isBrowserHelper(pid_t pid) {
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
  std::string program;
  std::getline(cmdline, program, '\0');
  return program.size() >= 18 &&
         program.compare(program.size() - 18, 18, "QtWebEngineProcess") == 0;
}

std::vector<Helper> helpers() {
  const pid_t self = ::getpid();
  const std::map<pid_t, pid_t> parent = parents();
  std::vector<Helper> found;
  for (const auto& [pid, ppid] : parent) {
    bool below = false;
    for (pid_t up = ppid, hops = 0; up > 1 && hops < 64 && !below; ++hops) {
      below = up == self;
      const auto next = parent.find(up);
      up = next == parent.end() ? 0 : next->second;
    }
    if (below && isBrowserHelper(pid)) found.push_back({pid, ppid == self});
  }
  return found;
}

}  // namespace

void endBrowserHelpers() {
  std::vector<Helper> left = helpers();
  for (const Helper& h : left) ::kill(h.pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!left.empty()) {
    std::vector<Helper> still;
    for (const Helper& h : left) {
      const bool gone = h.child
                            ? ::waitpid(h.pid, nullptr, WNOHANG) == h.pid || (::kill(h.pid, 0) != 0)
                            : ::kill(h.pid, 0) != 0;
      if (!gone) still.push_back(h);
    }
    left.swap(still);
    if (left.empty()) break;
    if (std::chrono::steady_clock::now() > deadline) {
      for (const Helper& h : left) {
        ::kill(h.pid, SIGKILL);
        if (h.child) ::waitpid(h.pid, nullptr, 0);
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace velmorin
