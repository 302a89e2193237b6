#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <thread>

#include "platform/photo_files.h"

namespace velmorin {

void watchForTermination() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    stopPhotoWrites();
    static const char message[] = "\nvelmorin-cli: interrupted\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
    _exit(128 + signal);
  }).detach();
}

}  // namespace velmorin
