/*
 * Holds the one installed WalkHost that walkHost() returns, and gives WalkHost's defaults: no
 * download record for any folder, and a pause that sleeps.
 */
#include "album/walk_host.h"

#include <chrono>
#include <thread>

#include "album/archive/download_record.h"
#include "base/installed.h"

namespace velmorin {
namespace {

Installed<WalkHost> installedHost;

}  // namespace

WalkHost& walkHost() { return installedHost.get(); }

void setWalkHost(WalkHost* host) { installedHost.set(host); }

std::shared_ptr<DownloadRecord> WalkHost::openRecord(const std::filesystem::path&) {
  return nullptr;
}

void WalkHost::pause(int ms) {
  // A zero or negative wait returns at once.
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace velmorin
