/*
 * Hands http and https addresses to xdg-open as a separate process, leaving every other text
 * untouched.
 */
#include "platform/open_address.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>

#include "base/ascii_case.h"
#include "base/codepage.h"

extern char** environ;

namespace velmorin {

bool isWebAddress(const Text& address) {
  return startsWithNoCase(address.view(), "http://") ||
         startsWithNoCase(address.view(), "https://");
}

void openWebAddress(const Text& address) {
  if (!isWebAddress(address)) return;
  std::string url = toUtf8(address);
  char program[] = "xdg-open";
  char* argv[] = {program, url.data(), nullptr};
  pid_t pid = 0;
  // The URL is passed as a single argument with no shell, and PATH is searched. Only a successful
  // spawn gets a detached thread that waits on it.
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) == 0) {
    // Reap it on the side so no zombie is left behind.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  }
}

}  // namespace velmorin
