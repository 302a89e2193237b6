#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "platform/photo_files.h"

namespace velmorin {
namespace {

std::mutex farewellMutex;
std::function<std::string()> currentFarewell;

}  // namespace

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
    std::string message = "\nvelmorin-cli: interrupted\n";
    {
      std::lock_guard lock(farewellMutex);
      if (currentFarewell) message += currentFarewell();
    }
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, message.data(), message.size());
    _exit(128 + signal);
  }).detach();
}

void setTerminationFarewell(std::function<std::string()> farewell) {
  std::lock_guard lock(farewellMutex);
  currentFarewell = std::move(farewell);
}

}  // namespace velmorin
