#include "platform/window_runtime.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/codepage.h"
#include "platform/photo_files.h"

extern char** environ;

namespace velmorin {
namespace {

std::atomic<WindowRuntime*> installed{nullptr};

bool startsWithNoCase(const Text& t, const char* prefix) {
  for (size_t i = 0; prefix[i] != '\0'; ++i) {
    if (i >= t.size()) return false;
    char c = t[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

WindowRuntime& windowRuntime() {
  WindowRuntime* r = installed.load();
  if (r == nullptr) std::abort();  // a front end installs its runtime before any walk
  return *r;
}

void setWindowRuntime(WindowRuntime* runtime) { installed.store(runtime); }

bool isWebAddress(const Text& address) {
  return startsWithNoCase(address, "http://") || startsWithNoCase(address, "https://");
}

void WindowRuntime::setPhotoStatus(int row, PhotoStatus status) {
  setCell(row, kStatusColumn, photoStatusText(status));
}

void WindowRuntime::pauseWithEvents(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void WindowRuntime::openUrl(const Text& address) {
  if (!isWebAddress(address)) return;
  std::string url = toUtf8(address);
  char program[] = "xdg-open";
  char* argv[] = {program, url.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) == 0) {
    // Reap it on the side so no zombie is left behind.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  }
}

Text WindowRuntime::runDirectory() {
  if (const char* dir = std::getenv("VELMORIN_RUN_DIRECTORY"); dir != nullptr && *dir != '\0') {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return fromUtf8(d);
  }
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fromUtf8(std::filesystem::current_path(ec).string());
  return fromUtf8(usableRunDirectory(exe.parent_path().string(), picturesFolder()));
}

std::string usableRunDirectory(const std::string& programFolder,
                               const std::string& desktopPictures) {
  if (::access(programFolder.c_str(), W_OK | X_OK) == 0) return programFolder;
  std::string pictures;
  if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg != nullptr && xdg[0] == '/') {
    pictures = xdg;
  } else if (!desktopPictures.empty() && desktopPictures[0] == '/') {
    pictures = desktopPictures;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    pictures = std::string(home) + "/Pictures";
  } else {
    return programFolder;  // nowhere better to go; the photo rows will say what failed
  }
  while (pictures.size() > 1 && pictures.back() == '/') pictures.pop_back();
  const std::string folder = pictures + "/velmorin";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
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
