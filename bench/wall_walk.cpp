// The photo wall walk against the local replica:
//  - a 2,000-picture wall (100 pages of 20) through a relay that makes every round trip
//    20 ms, with the default pacing of its API calls (a random 1-2 s each, drawn by the
//    transfer policy, which tells the bench each draw) and its images on 4 connections:
//    the walk's wall time beside its own API pauses plus one round trip per API call;
//  - velmorin-cli --update over the same wall unchanged: the wall pages and images it asks;
//  - peak memory of a walk saving one 200 MB image from an image host, beside the same walk
//    saving a 10 KB image, each in a child process of its own.
// VELMORIN_BENCH_SIZE=quick makes both walls 200 pictures (10 pages).
//   build/release/bench/bench_wall_walk
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "album/wall_session.h"
#include "album/wall_walk.h"
#include "platform/transfer_policy.h"
#include "support/child_process.h"
#include "support/delay_relay.h"
#include "support/peak_memory.h"
#include "support/raw_server.h"
#include "support/recording_host.h"
#include "support/replica.h"

namespace {

using namespace velmorin;
using testing::RawConnection;
using testing::RawRequest;
using testing::RawServer;
using testing::Replica;

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
const std::string kUid = Replica::Options().uid;

int wallPictures() {
  const char* size = std::getenv("VELMORIN_BENCH_SIZE");
  return size != nullptr && std::strcmp(size, "quick") == 0 ? 200 : 2000;
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

bool isMedia(const std::string& url) {
  return url.find("/large/") != std::string::npos || url.find("/mw690/") != std::string::npos ||
         url.find("/video/") != std::string::npos;
}

// The web, passport and image bases of the walk, for this process and its children.
void pointBasesAt(const std::string& base) {
  for (const char* name : {"VELMORIN_WEB_BASE", "VELMORIN_PASSPORT_BASE", "VELMORIN_IMAGE_BASE"})
    ::setenv(name, base.c_str(), 1);
}

// The desktop program's entry to the wall, on the walk's own thread: uid's wall into root.
WallEnd walkInto(const std::string& root, int connections) {
  testing::RecordingHost host(root);
  std::filesystem::create_directories(host.photoFolder(WalkKind::originals));
  setWalkHost(&host);
  WallSession session(root + "/guest-session.txt");
  const WallEnd end = walkWall(session, kUid, {}, {.connections = connections});
  setWalkHost(nullptr);
  return end;
}

void WallOverPausesAndRoundTrips(benchmark::State& state) {
  bench::DelayRelay relay(std::chrono::milliseconds(10));  // 20 ms there and back
  const std::string relayBase = "http://127.0.0.1:" + std::to_string(relay.port()) + "/";
  Replica replica({.imageOrigin = "http://127.0.0.1:" + std::to_string(relay.port()),
                   .wallPictures = wallPictures(),
                   .wallPageSize = 20,
                   .wallAlbums = 0});
  relay.start(replica.port());
  replica.setWall("midOnlyEvery=0");
  pointBasesAt(relayBase);
  testing::TempDir dir;

  std::mutex mutex;
  double paused = 0;
  std::atomic<int> apiCalls{0}, mediaCalls{0};
  // The command line's default pacing of the wall's API calls (1-2 s), told of each draw.
  TransferPolicy policy{.retries = 3, .requestSleepMin = 1, .requestSleepMax = 2};
  policy.onRequestPause = [&](double s) {
    std::lock_guard lock(mutex);
    paused += s;
  };
  policy.onTry = [&](const TryNotice& t) { (isMedia(t.url) ? mediaCalls : apiCalls)++; };
  setTransferPolicy(policy);

  WallEnd end;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    end = walkInto(dir.path(), 4);
    const double wall = seconds(std::chrono::steady_clock::now() - start);
    const double baseline = paused + apiCalls * 0.020;
    state.SetIterationTime(wall);
    state.counters["wall_s"] = wall;
    state.counters["api_pauses_s"] = paused;
    state.counters["api_calls"] = apiCalls.load();
    state.counters["image_requests"] = mediaCalls.load();
    state.counters["baseline_s"] = baseline;
    state.counters["ratio"] = wall / baseline;
    state.counters["wall_pages"] = end.wallPages;
    state.counters["pictures"] = wallPictures();
  }
  setTransferPolicy(std::nullopt);
  if (!end.trouble.empty()) state.SkipWithError(end.trouble.c_str());
}
BENCHMARK(WallOverPausesAndRoundTrips)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// velmorin-cli downloads the wall, then walks it again with --update.
void UpdateOfUnchangedWall(benchmark::State& state) {
  Replica replica({.wallPictures = wallPictures(), .wallPageSize = 20, .wallAlbums = 0});
  replica.setWall("midOnlyEvery=0");
  testing::TempDir dir;
  const std::vector<std::string> env = {
      "XDG_DATA_HOME=" + dir.path() + "/data", "XDG_CONFIG_HOME=" + dir.path() + "/config",
      "VELMORIN_WEB_BASE=" + replica.baseUrl(), "VELMORIN_PASSPORT_BASE=" + replica.baseUrl(),
      "VELMORIN_IMAGE_BASE=" + replica.baseUrl()};
  const std::vector<std::string> args = {"--sleep-request", "0", "--dest", dir.path() + "/out",
                                         replica.baseUrl() + "u/" + kUid};
  const testing::ChildOutcome first = testing::runCli(args, env);
  if (first.exitCode != 0) {
    state.SkipWithError(("the first walk failed: " + first.err).c_str());
    return;
  }
  for (auto _ : state) {
    replica.clearRequests();
    std::vector<std::string> update = args;
    update.insert(update.begin(), "--update");
    const testing::ChildOutcome again = testing::runCli(update, env);
    int pages = 0, images = 0;
    for (const auto& r : replica.requests()) {
      pages += r.target.rfind("/ajax/profile/getImageWall", 0) == 0;
      images += isMedia(r.target);
    }
    state.counters["exit_code"] = again.exitCode;
    state.counters["pictures"] = wallPictures();
    state.counters["wall_pages"] = pages;
    state.counters["image_requests"] = images;
  }
}
BENCHMARK(UpdateOfUnchangedWall)->Iterations(1)->Unit(benchmark::kSecond);

// Sends `bytes` generated bytes (a JPEG's first and last markers around them) in 1 MiB
// pieces with their Content-Length, until all are out or the client has gone.
void serveGenerated(RawConnection& connection, std::uint64_t bytes) {
  if (!connection.send(testing::answerHead(
          200, {{"Content-Type", "image/jpeg"}, {"Content-Length", std::to_string(bytes)}})))
    return;
  const std::string piece(kMiB, '\x5a');
  for (std::uint64_t sent = 0; sent < bytes; sent += piece.size()) {
    std::string data = piece.substr(0, std::min<std::uint64_t>(piece.size(), bytes - sent));
    if (sent == 0) data.replace(0, 4, "\xff\xd8\xff\xe0");
    if (sent + data.size() == bytes) data.replace(data.size() - 2, 2, "\xff\xd9");
    if (!connection.send(data)) return;
  }
}

// Peak resident set in MB of a walk of a one-picture wall whose image is `bytes` long.
double peakOfWallImage(std::uint64_t bytes) {
  return bench::peakMegabytesInChild([&] {
    RawServer images([&](const RawRequest&, RawConnection& c) { serveGenerated(c, bytes); });
    Replica replica({.imageOrigin = images.url(""), .wallPictures = 1, .wallAlbums = 0});
    replica.setWall("midOnlyEvery=0");
    pointBasesAt(replica.baseUrl());
    ::setenv("VELMORIN_IMAGE_BASE", images.url("/").c_str(), 1);  // the wall gives ids only
    testing::TempDir dir;
    const WallEnd end = walkInto(dir.path(), 1);
    std::uint64_t saved = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      if (entry.is_regular_file() && entry.path().extension() == ".jpg") saved = entry.file_size();
    if (!end.trouble.empty() || saved != bytes)
      std::fprintf(stderr, "bench_wall_walk: %s (%llu of %llu bytes saved, %zu image requests)\n",
                   end.trouble.c_str(), static_cast<unsigned long long>(saved),
                   static_cast<unsigned long long>(bytes), images.requests().size());
    return end.trouble.empty() && saved == bytes;
  });
}

void PeakMemoryOfWallImage(benchmark::State& state) {
  for (auto _ : state) {
    state.counters["image_200mb_mb"] = peakOfWallImage(200 * kMiB);
    state.counters["image_10kb_mb"] = peakOfWallImage(10 * std::uint64_t{1024});
  }
}
BENCHMARK(PeakMemoryOfWallImage)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
