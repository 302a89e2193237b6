// A previews walk over 1000 hostile listing pages of 1 MiB (the replica's "backtrack" fault:
// one line that opens a photo entry again and again without closing it), against a plain
// libcurl loop that fetches the same 1000 pages in the same run, and the page engine alone over
// them (what of the walk's time is not the pattern's). Goal: the walk takes at most 1.5x the
// loop.
//   build/release/bench/bench_hostile_listing
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

#include "album/album_walks.h"
#include "base/codepage.h"
#include "net/page/request_page.h"
#include "support/album_setup.h"
#include "support/recording_host.h"

namespace {

using namespace velmorin;

// One replica for the run, every listing page hostile.
testing::AlbumSetup& hostileAlbum() {
  static testing::AlbumSetup* setup = [] {
    auto* s = new testing::AlbumSetup({.photos = 0});
    s->replica().setFault("/photos/get_all", "backtrack");
    return s;
  }();
  return *setup;
}

void BM_PreviewsWalkHostileListings(benchmark::State& state) {
  testing::AlbumSetup& setup = hostileAlbum();
  testing::RecordingHost runtime(setup.runDirectory());
  runtime.setLink(fromUtf8(setup.replica().albumLink()));
  setWalkHost(&runtime);
  for (auto _ : state) {
    setup.replica().clearRequests();
    downloadPreviews();
  }
  setWalkHost(nullptr);
  if (!runtime.rows().empty()) state.SkipWithError("a hostile page yielded a photo");
  state.counters["pages"] = static_cast<double>(setup.replica().requests().size());
}

// The page engine alone over the same pages: what of the walk's time the engine takes.
void BM_RequestPageLoop(benchmark::State& state) {
  testing::AlbumSetup& setup = hostileAlbum();
  const Text base = fromUtf8(setup.replica().baseUrl() + "photos/get_all?uid=" +
                             testing::Replica::Options().uid + "/&album_id=&count=30&page=");
  for (auto _ : state) {
    for (int page = 1; page <= 1000; ++page) {
      const Text answer = requestPage(PageRequest{
          .url = base + Text::fromBytes(std::to_string(page)) + "&type=3&__rnd=1700000000000"});
      if (answer.size() < (1u << 20) - 64) state.SkipWithError("bad answer");
    }
  }
}

size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// The baseline: one reused easy handle that fetches the same 1000 listing pages.
void BM_PlainCurlLoop(benchmark::State& state) {
  testing::AlbumSetup& setup = hostileAlbum();
  const std::string base = setup.replica().baseUrl() +
                           "photos/get_all?uid=" + testing::Replica::Options().uid +
                           "/&album_id=&count=30&page=";
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    for (int page = 1; page <= 1000; ++page) {
      body.clear();
      const std::string url = base + std::to_string(page) + "&type=3&__rnd=1700000000000";
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      if (curl_easy_perform(curl) != CURLE_OK || body.size() < (1u << 20) - 64)
        state.SkipWithError("bad answer");
    }
  }
  curl_easy_cleanup(curl);
}

BENCHMARK(BM_PlainCurlLoop)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestPageLoop)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewsWalkHostileListings)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
