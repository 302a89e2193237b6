#include "platform/window_runtime.h"

#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "base/installed.h"
#include "platform/open_address.h"
#include "platform/run_directory.h"

namespace velmorin {
namespace {

Installed<WindowRuntime> installedRuntime;

}  // namespace

WindowRuntime& windowRuntime() { return installedRuntime.get(); }

void setWindowRuntime(WindowRuntime* runtime) { installedRuntime.set(runtime); }

// The defaults of a runtime without windows; each hands the work to the file that owns it.

void WindowRuntime::pauseWithEvents(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void WindowRuntime::openUrl(const Text& address) { openWebAddress(address); }

std::filesystem::path WindowRuntime::runDirectory() {
  std::call_once(runDirectoryFound_,
                 [this] { runDirectory_ = programRunDirectory(picturesFolder()); });
  return runDirectory_;
}

bool WindowRuntime::makeDirectory(const std::filesystem::path& path) {
  return ::mkdir(path.c_str(), 0777) == 0;
}

void WindowRuntime::startThread(std::function<void()> routine) {
  try {
    std::thread(std::move(routine)).detach();
  } catch (...) {
    // A thread that cannot be started leaves no trace.
  }
}

}  // namespace velmorin
