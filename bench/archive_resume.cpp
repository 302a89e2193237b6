// The command line's archive across runs, against the local replica:
//  - a resume of a fully downloaded 1,000-photo album (the pages are asked, no image is)
//    next to the fresh run that downloaded it, with the checksum check and with --fast-skip;
//  - the keep check per photo: SHA-256 of the file, its size alone, and a plain read of the
//    file as the baseline.
// The walks' pauses (100 ms per downloaded photo) are skipped in every run, so the fresh
// run's figure is its work alone.
//   build/release/bench/bench_archive_resume
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "album/album_walks.h"
#include "album/archive/download_record.h"
#include "album/archive/resume_check.h"
#include "base/codepage.h"
#include "cli/console_runtime.h"
#include "support/album_setup.h"

namespace {

using namespace velmorin;
using testing::AlbumSetup;

constexpr int kPhotos = 1000;
constexpr int kImageBytes = 256 * 1024;  // a large image of the service is 100 KB to 1 MB

class UnpausedRuntime : public ConsoleRuntime {
 public:
  using ConsoleRuntime::ConsoleRuntime;
  void pause(int) override {}
};

struct Archive {
  Archive() : album({.photos = kPhotos, .imageBytes = kImageBytes}) {}

  // One originals walk of the album in the flat layout; its wall time in seconds.
  double walk(bool skipExisting, bool sizeOnly) {
    std::string error;
    const std::shared_ptr<DownloadRecord> record = DownloadRecord::open(album.originalsFolder(),
                                                                        &error);
    if (!record) return -1;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> sink(std::fopen("/dev/null", "w"),
                                                               &std::fclose);
    std::FILE* rows = sink.get();
    UnpausedRuntime runtime(
        {.link = fromUtf8(album.replica().albumLink()),
         .folders = albumFolders(album.runDirectory(), fromUtf8(album.replica().albumLink()),
                                 FolderLayout::flat),
         .skipExisting = skipExisting,
         .sizeOnly = sizeOnly,
         .record = record,
         .rows = rows,
         .messages = rows});
    setWalkHost(&runtime);
    album.replica().clearRequests();
    const auto start = std::chrono::steady_clock::now();
    downloadOriginals();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    setWalkHost(nullptr);
    tally = runtime.tally();
    imageRequests = 0;
    for (const auto& r : album.replica().requests())
      imageRequests += r.target.rfind("/large/", 0) == 0;
    return wall;
  }

  AlbumSetup album;
  ConsoleRuntime::Tally tally;
  int imageRequests = 0;
};

// Each figure is the fastest of a few runs: the machine is shared, and a run is only ever
// slowed down by others.
void ResumeNextToFreshRun(benchmark::State& state) {
  Archive archive;
  for (auto _ : state) {
    double fresh = 1e9, checked = 1e9, sized = 1e9;
    int resumeImages = 0;
    for (int run = 0; run < 2; ++run) {
      std::filesystem::remove_all(archive.album.originalsFolder());
      std::filesystem::create_directory(archive.album.originalsFolder());
      fresh = std::min(fresh, archive.walk(false, false));
      if (archive.tally.saved != kPhotos)
        state.SkipWithError("the fresh run did not save every photo");
    }
    for (int run = 0; run < 3; ++run) {
      checked = std::min(checked, archive.walk(true, false));
      resumeImages += archive.imageRequests;
      if (archive.tally.kept != kPhotos) state.SkipWithError("the resume did not keep every photo");
      sized = std::min(sized, archive.walk(true, true));
      resumeImages += archive.imageRequests;
      if (archive.tally.kept != kPhotos)
        state.SkipWithError("--fast-skip did not keep every photo");
    }
    state.SetIterationTime(checked);
    state.counters["fresh_s"] = fresh;
    state.counters["resume_checksum_s"] = checked;
    state.counters["resume_size_only_s"] = sized;
    state.counters["resume_image_requests"] = resumeImages;
  }
}
BENCHMARK(ResumeNextToFreshRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The recorded, downloaded album the keep checks run over; made once.
Archive& downloaded() {
  static Archive* archive = [] {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): made once, kept to the end of the process
    auto* a = new Archive;
    a->walk(false, false);
    return a;
  }();
  return *archive;
}

// range(0): 0 reads each file (the baseline), 1 checks the size only, 2 the checksum.
void KeepCheckPerPhoto(benchmark::State& state) {
  Archive& archive = downloaded();
  std::string error;
  const auto record = DownloadRecord::open(archive.album.originalsFolder(), &error);
  if (!record) return state.SkipWithError(error.c_str());
  const int kind = static_cast<int>(state.range(0));
  static char buffer[1 << 16];
  int kept = 0;
  for (auto _ : state) {
    for (int n = 1; n <= kPhotos; ++n) {
      const std::string path = archive.album.original(n);
      if (kind == 0) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        ::close(fd);
        continue;
      }
      RecordRow row;
      kept += recordVouchesFor(*record,
                               {.path = path,
                                .number = n,
                                .imageName = std::to_string(n) + ".jpg",
                                .sizeOnly = kind == 1},
                               &row);
    }
  }
  if (kind != 0 && kept != kPhotos * static_cast<int>(state.iterations()))
    state.SkipWithError("a photo was not kept");
  state.SetItemsProcessed(state.iterations() * kPhotos);
  state.counters["us_per_photo"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPhotos,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(KeepCheckPerPhoto)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
