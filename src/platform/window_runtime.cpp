#include "platform/window_runtime.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/open_address.h"
#include "platform/photo_files.h"
#include "platform/run_directory.h"

namespace velmorin {
namespace {

std::atomic<WindowRuntime*> installed{nullptr};

}  // namespace

WindowRuntime& windowRuntime() {
  WindowRuntime* r = installed.load();
  if (r == nullptr) std::abort();  // a front end installs its runtime before any walk
  return *r;
}

void setWindowRuntime(WindowRuntime* runtime) { installed.store(runtime); }

// The defaults of a runtime without windows; each hands the work to the file that owns it.

void WindowRuntime::setPhotoStatus(int row, PhotoStatus status) {
  setCell(row, kStatusColumn, photoStatusText(status));
}

void WindowRuntime::pauseWithEvents(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void WindowRuntime::openUrl(const Text& address) { openWebAddress(address); }

Text WindowRuntime::runDirectory() {
  std::call_once(runDirectoryFound_,
                 [this] { runDirectory_ = programRunDirectory(picturesFolder()); });
  return runDirectory_;
}

bool WindowRuntime::makeDirectory(const Text& path) {
  return ::mkdir(nativePath(path).c_str(), 0777) == 0;
}

bool WindowRuntime::writeFile(const Text& path, const Bytes& data) {
  return writePhotoFile(nativePath(path), data);
}

bool WindowRuntime::keepExisting(const Text&) { return false; }

void WindowRuntime::removeStaleTemporaryFiles(const Text& folder) {
  removeStaleTemporaryPhotos(nativePath(folder));
}

void WindowRuntime::startThread(std::function<void()> routine) {
  try {
    std::thread(std::move(routine)).detach();
  } catch (...) {
    // A thread that cannot be started leaves no trace.
  }
}

}  // namespace velmorin
