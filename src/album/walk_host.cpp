#include "album/walk_host.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "album/archive/download_record.h"

namespace velmorin {
namespace {

std::atomic<WalkHost*> installed{nullptr};

}  // namespace

WalkHost& walkHost() {
  WalkHost* host = installed.load();
  if (host == nullptr) std::abort();  // a front end installs its host before any walk
  return *host;
}

void setWalkHost(WalkHost* host) { installed.store(host); }

std::shared_ptr<DownloadRecord> WalkHost::openRecord(const std::filesystem::path&) {
  return nullptr;
}

void WalkHost::pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace velmorin
