#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "album/save_photo.h"
#include "cookies/import/database_copy.h"
#include "platform/photo_files.h"

namespace velmorin {
namespace {

// A write that takes longer (a stalled disk) is left to stopPhotoWrites: Ctrl-C still ends
// the run.
constexpr int kLongestWriteWaitMs = 5000;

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
    // The photo being written ends in place and is heard of (a few milliseconds of disk);
    // then no other photo gets its name.
    holdPhotoWrites(kLongestWriteWaitMs);
    stopPhotoWrites();
    // A browser's whole cookie database copied for an import stays in no temporary folder.
    removeDatabaseCopies();
    // On a terminal the line break ends the progress line (and the echoed ^C).
    std::string message = std::string(::isatty(STDERR_FILENO) ? "\n" : "") +
                          "velmorin-cli: interrupted\n";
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
