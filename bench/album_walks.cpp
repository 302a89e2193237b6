// Whole album walks against the local replica:
//  - originals, 300 photos: what the walk adds to the pauses it must make (300 x 100 ms),
//    beside the same 300 pauses made alone in the same run;
//  - previews of an empty album: the 1000 listing requests;
//  - peak memory of originals walks with 5 MB images, 50 and 300 photos (flat in the count).
//   build/release/bench/bench_album_walks
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>

#include "album/album_walks.h"
#include "base/codepage.h"
#include "cookies/shared_cookie_text.h"
#include "support/album_setup.h"
#include "support/peak_memory.h"
#include "support/replica.h"

namespace {

using namespace velmorin;
using testing::RecordingHost;
using testing::Replica;
using testing::AlbumSetup;

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The test runtime, but with the walk's pauses really waited, and timed: on a virtual
// machine a 100 ms sleep now and then wakes tens of milliseconds late, which is the
// machine's, not the walk's.
class PausingRuntime : public RecordingHost {
 public:
  using RecordingHost::RecordingHost;
  void pause(int ms) override {
    if (!waits) return;
    const auto start = std::chrono::steady_clock::now();
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): the real wait, not the recording one
    WalkHost::pause(ms);
    slept += seconds(std::chrono::steady_clock::now() - start);
  }
  bool waits = true;
  double slept = 0;  // seconds spent in the pauses, as the clock saw them
};

struct WalkSetup {
  explicit WalkSetup(Replica::Options options)
      : album(std::move(options)), runtime(album.runDirectory()) {
    runtime.setLink(fromUtf8(album.replica().albumLink()));
    setWalkHost(&runtime);
  }
  ~WalkSetup() { setWalkHost(nullptr); }
  Replica& replica() { return album.replica(); }

  AlbumSetup album;
  PausingRuntime runtime;
};

void OriginalsWalkOverPauses(benchmark::State& state) {
  const int photos = static_cast<int>(state.range(0));
  WalkSetup setup({.photos = photos});
  const double pauses = photos * 0.100;
  for (auto _ : state) {
    // The baseline: the same pauses through the same wait, with nothing between them.
    const auto aloneStart = std::chrono::steady_clock::now();
    for (int n = 0; n < photos; ++n) setup.runtime.pause(100);
    const double alone = seconds(std::chrono::steady_clock::now() - aloneStart);
    setup.runtime.slept = 0;

    const auto start = std::chrono::steady_clock::now();
    downloadOriginals();
    const double wall = seconds(std::chrono::steady_clock::now() - start);
    const double slept = setup.runtime.slept;
    state.SetIterationTime(wall);
    state.counters["pauses_s"] = pauses;
    state.counters["pauses_alone_s"] = alone;
    state.counters["wall_s"] = wall;
    state.counters["slept_s"] = slept;
    // The walk's own time: its wall time less the time it spent pausing.
    state.counters["overhead_pct"] = (wall - slept) / pauses * 100.0;
  }
  if (static_cast<int>(setup.runtime.rows().size()) != photos)
    state.SkipWithError("not every photo was saved");
}
BENCHMARK(OriginalsWalkOverPauses)
    ->Arg(300)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void PreviewsWalkEmptyAlbum(benchmark::State& state) {
  WalkSetup setup({.photos = 0});
  for (auto _ : state) downloadPreviews();
  state.counters["listing_requests"] = static_cast<double>(setup.replica().requests().size());
}
BENCHMARK(PreviewsWalkEmptyAlbum)->Iterations(3)->Unit(benchmark::kMillisecond);

// Peak resident set in MB of an originals walk of `photos` 5 MB images, in a child process.
double peakMegabytesOfWalk(int photos) {
  return bench::peakMegabytesInChild([&] {
    WalkSetup setup({.photos = photos, .imageBytes = 5 * 1024 * 1024});
    // Pauses do not change memory; skip them so the measurement stays short.
    setup.runtime.waits = false;
    downloadOriginals();
    return true;
  });
}

void OriginalsWalkPeakMemory(benchmark::State& state) {
  for (auto _ : state) {
    state.counters["peak_mb_50_photos"] = peakMegabytesOfWalk(50);
    state.counters["peak_mb_300_photos"] = peakMegabytesOfWalk(300);
  }
}
BENCHMARK(OriginalsWalkPeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
