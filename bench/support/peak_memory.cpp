/*
 * Runs work in a forked child and sends the child's ru_maxrss (kilobytes on Linux, divided to MB)
 * to the parent through a pipe.
 */
#include "support/peak_memory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmorin::bench {

double peakMegabytesInChild(const std::function<bool()>& work) {
  int channel[2];
  if (pipe(channel) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const bool ok = work();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double mb = ok ? usage.ru_maxrss / 1024.0 : -1;
    (void)!write(channel[1], &mb, sizeof mb);
    _exit(0);
  }
  close(channel[1]);
  double mb = -1;
  // A short read means the child died before writing, and gives -1.
  if (read(channel[0], &mb, sizeof mb) != sizeof mb) mb = -1;
  close(channel[0]);
  waitpid(child, nullptr, 0);
  return mb;
}

}  // namespace velmorin::bench
