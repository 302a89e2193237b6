// Connections and TLS handshakes of whole walks, through a relay that delays each direction
// by 50 ms (a round trip of 100 ms) in front of the replica, whose pages name the images on
// the relay too. Both engines run on the walk's thread: its pages and images of the album host
// should share one connection, so one TLS handshake, per walk; a second walk (a new thread,
// as every Start click makes) resumes the TLS session of the first.
//   build/release/bench/bench_walk_connections
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "album/album_walks.h"
#include "base/codepage.h"
#include "support/album_setup.h"
#include "support/delay_relay.h"
#include "support/recording_host.h"

namespace {

using namespace velmorin;
using namespace std::chrono_literals;

struct RelayedAlbum {
  RelayedAlbum(bool https, std::chrono::milliseconds oneWay, int photos)
      : relay(oneWay),
        base(std::string(https ? "https" : "http") +
             "://127.0.0.1:" + std::to_string(relay.port())),
        album({.photos = photos, .https = https, .imageOrigin = base}),
        runtime(album.runDirectory()) {
    relay.start(album.replica().port());
    setenv("VELMORIN_ALBUM_BASE", (base + "/").c_str(), 1);
    setenv("VELMORIN_CA_FILE", testing::Replica::testCertificatePath().c_str(), 1);
    runtime.setLink(fromUtf8(base + "/1234567890/talbum/index"));
    setWalkHost(&runtime);
  }
  ~RelayedAlbum() { setWalkHost(nullptr); }

  bench::DelayRelay relay;
  std::string base;
  testing::AlbumSetup album;
  testing::RecordingHost runtime;
};

// One walk on a thread of its own, as the program runs it; the relay's counts for it.
void walk(RelayedAlbum& setup, void (*routine)(), benchmark::State& state,
          const std::string& prefix) {
  setup.relay.resetCounts();
  setup.album.replica().clearRequests();
  const auto start = std::chrono::steady_clock::now();
  std::thread(routine).join();
  state.counters[prefix + "wall_s"] =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters[prefix + "requests"] = static_cast<double>(
      setup.album.replica().requests().size());
  state.counters[prefix + "connections"] = setup.relay.connections();
  state.counters[prefix + "tls_handshakes"] = setup.relay.tlsHandshakes();
  state.counters[prefix + "tls_resumed"] = setup.relay.tlsResumptions();
}

// range(0): 1 = https. An originals walk of 10 photos, then a second one.
void OriginalsWalkOver100msRoundTrip(benchmark::State& state) {
  RelayedAlbum setup(state.range(0) != 0, 50ms, 10);
  for (auto _ : state) {
    walk(setup, &downloadOriginals, state, "first_");
    walk(setup, &downloadOriginals, state, "second_");
  }
  if (setup.runtime.rows().size() != 20) state.SkipWithError("not every photo was saved");
}
BENCHMARK(OriginalsWalkOver100msRoundTrip)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("https")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The previews walk asks for 1000 listing pages: counted without the delay.
void PreviewsWalkOverHttps(benchmark::State& state) {
  RelayedAlbum setup(true, 0ms, 30);
  for (auto _ : state) walk(setup, &downloadPreviews, state, "");
  if (setup.runtime.rows().size() != 30) state.SkipWithError("not every photo was saved");
}
BENCHMARK(PreviewsWalkOverHttps)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
