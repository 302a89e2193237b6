// The desktop program's previews walk of a 2,000-photo album against the local replica, under
// offscreen Qt, as a user starts it: the link in the main window's link box, a click on Start,
// the walk on the thread the window starts, its rows through the Qt walk host. Beside it, in
// the same run, velmorin-cli's previews walk of the same album and the same 1000 listing
// pages (its console host, rows to /dev/null). Figures:
//  - each walk's wall time over the time it spent in its own pauses (50 ms a photo), timed
//    where the walk waits: a sleep on a virtual machine now and then wakes late, and that is
//    the machine's, not the walk's;
//  - the window thread's worst stall: the longest gap between two ticks of a 2 ms timer on
//    the window thread, less the 2 ms, and the gaps over 16 ms; the same during the CLI's walk
//    (the window idle) tells what the machine itself adds.
// VELMORIN_BENCH_SIZE=quick walks 400 photos instead.
//   build/release/bench/bench_desktop_walk
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "album/album_walks.h"
#include "album/archive/download_record.h"
#include "album/archive/owner_folder.h"
#include "album/linked_walk.h"
#include "app/main_window.h"
#include "app/qt_walk_host.h"
#include "base/codepage.h"
#include "cli/console_runtime.h"
#include "support/album_setup.h"

namespace {

using namespace velmorin;

int photosToWalk() {
  const char* size = std::getenv("VELMORIN_BENCH_SIZE");
  return size != nullptr && std::strcmp(size, "quick") == 0 ? 400 : 2000;
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Adds the time a pause took to `slept`.
template <typename Host>
class Timed : public Host {
 public:
  using Host::Host;
  void pause(int ms) override {
    const auto start = std::chrono::steady_clock::now();
    Host::pause(ms);
    slept = slept + seconds(std::chrono::steady_clock::now() - start);
  }
  std::atomic<double> slept{0};
};

// The window thread's stalls: the longest gap between two ticks of a 2 ms timer, less the
// 2 ms, and how many gaps were over 16 ms (a frame at 60 Hz). For the gaps over 16 ms, where
// their time went: the window thread's own CPU, its wait to be scheduled while runnable (the
// kernel's run delay), and the CPU the process's other threads used meanwhile.
struct Stalls {
  double worstMs = 0;
  int over16Ms = 0;
  double longGapsMs = 0, windowCpuMs = 0, windowWaitMs = 0, otherThreadsCpuMs = 0;
  double windowCpuTotalMs = 0;  // over the whole watch
};

// The calling thread's CPU time and run delay so far, and the process's CPU time, in ns.
struct ThreadClock {
  double cpuNs = 0, waitNs = 0, processNs = 0;

  static ThreadClock now(int schedstat) {
    ThreadClock c;
    char text[96] = {};
    if (schedstat >= 0 && ::pread(schedstat, text, sizeof text - 1, 0) > 0)
      std::sscanf(text, "%lf %lf", &c.cpuNs, &c.waitNs);
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    c.processNs = static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
    return c;
  }
};

// VELMORIN_BENCH_GAPS=1 lists every gap over 16 ms on stderr.
bool listGaps() {
  const char* list = std::getenv("VELMORIN_BENCH_GAPS");
  return list != nullptr && std::strcmp(list, "1") == 0;
}

// Runs the window thread's event loop from start() until finished() holds, watching its ticks.
Stalls watchWindow(const std::function<void()>& start, const std::function<bool()>& finished) {
  QEventLoop loop;
  QElapsedTimer clock;
  qint64 last = 0;
  Stalls stalls;
  const int schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  const bool list = listGaps();
  ThreadClock before;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    const ThreadClock at = ThreadClock::now(schedstat);
    const double gapMs = static_cast<double>(now - last) / 1e6 - 2.0;
    stalls.worstMs = std::max(stalls.worstMs, gapMs);
    if (gapMs > 16.0) {
      const double cpu = (at.cpuNs - before.cpuNs) / 1e6, wait = (at.waitNs - before.waitNs) / 1e6;
      const double others = (at.processNs - before.processNs) / 1e6 - cpu;
      ++stalls.over16Ms;
      stalls.longGapsMs += gapMs + 2.0;
      stalls.windowCpuMs += cpu;
      stalls.windowWaitMs += wait;
      stalls.otherThreadsCpuMs += others;
      if (list)
        std::fprintf(stderr,
                     "gap %.1f ms at %.3f s: window cpu %.1f, run delay %.1f, others cpu %.1f\n",
                     gapMs + 2.0, static_cast<double>(now) / 1e9, cpu, wait, others);
    }
    last = now;
    before = at;
    if (finished()) loop.quit();
  });
  clock.start();
  before = ThreadClock::now(schedstat);
  const double cpuAtStart = before.cpuNs;
  tick.start(2);
  start();
  loop.exec();
  stalls.windowCpuTotalMs = (ThreadClock::now(schedstat).cpuNs - cpuAtStart) / 1e6;
  if (schedstat >= 0) ::close(schedstat);
  return stalls;
}

struct WalkFigures {
  double wall = 0, slept = 0;
  Stalls stalls;
  int listingPages = 0, images = 0;
  int saved = 0;  // photos the walk's host was told were saved
};

void countRequests(testing::Replica& replica, WalkFigures& figures) {
  for (const auto& r : replica.requests()) {
    figures.listingPages += r.target.rfind("/photos/get_all", 0) == 0;
    figures.images += r.target.rfind("/mw690/", 0) == 0;
  }
  replica.clearRequests();
}

// velmorin-cli's previews walk of every listing page into a folder of its own, its rows and
// messages to /dev/null, on a thread while the window thread idles.
WalkFigures cliWalk(testing::AlbumSetup& album, const std::filesystem::path& root) {
  const AlbumFolders folders = albumFolders(root, fromUtf8(album.replica().albumLink()),
                                            FolderLayout::perOwner);
  std::filesystem::create_directories(folders.of(WalkKind::previews));
  std::string error;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> sink(std::fopen("/dev/null", "w"),
                                                             &std::fclose);
  Timed<ConsoleRuntime> host(ConsoleRuntime::Settings{
      .link = fromUtf8(album.replica().albumLink()),
      .originals = false,
      .folders = folders,
      .allPages = true,
      .record = DownloadRecord::open(folders.of(WalkKind::previews), &error),
      .rows = sink.get(),
      .messages = sink.get()});
  setWalkHost(&host);
  WalkFigures figures;
  std::atomic<bool> done{false};
  std::thread walk;
  const auto start = std::chrono::steady_clock::now();
  figures.stalls = watchWindow(
      [&] {
        walk = std::thread([&] {
          downloadPreviews();
          done = true;
        });
      },
      [&] { return done.load(); });
  figures.wall = seconds(std::chrono::steady_clock::now() - start);
  walk.join();
  figures.slept = host.slept;
  setWalkHost(nullptr);
  figures.saved = host.tally().saved;
  return figures;
}

void DesktopPreviewsWalkBesideCli(benchmark::State& state) {
  const int photos = photosToWalk();
  testing::AlbumSetup album({.photos = photos});
  ::setenv("VELMORIN_RUN_DIRECTORY", album.runDirectory().c_str(), 1);
  QtWindowRuntime runtime([](const QUrl&) {});
  setWindowRuntime(&runtime);
  Timed<QtWalkHost> host(runtime);
  setWalkHost(&host);
  std::atomic<bool> walked{false};
  MainWindowRoutines routines;
  routines.openLoginWindow = {};
  // The window's own previews entry, told when it returns.
  routines.previews = [&] {
    walkLinked(WalkKind::previews);
    walked = true;
  };
  MainWindow window(routines);
  runtime.attach(window.photoList());
  host.attach(window.linkEdit());
  window.linkEdit()->setText(QString::fromStdString(album.replica().albumLink()));
  window.originalCheck()->setChecked(false);
  window.show();
  album.replica().clearRequests();

  for (auto _ : state) {
    WalkFigures desk;
    const auto start = std::chrono::steady_clock::now();
    desk.stalls = watchWindow([&] { window.startButton()->click(); },
                              [&] { return walked.load() && host.listUpToDate(); });
    desk.wall = seconds(std::chrono::steady_clock::now() - start);
    desk.slept = host.slept;
    countRequests(album.replica(), desk);
    setWalkHost(nullptr);

    const testing::TempDir cliRoot;
    WalkFigures cli = cliWalk(album, cliRoot.path());
    countRequests(album.replica(), cli);
    setWalkHost(&host);

    state.SetIterationTime(desk.wall);
    state.counters["photos"] = photos;
    state.counters["pauses_s"] = photos * 0.050;
    state.counters["desktop_wall_s"] = desk.wall;
    state.counters["desktop_slept_s"] = desk.slept;
    state.counters["desktop_ratio"] = desk.wall / desk.slept;
    state.counters["desktop_listing_pages"] = desk.listingPages;
    state.counters["desktop_images"] = desk.images;
    state.counters["worst_window_stall_ms"] = desk.stalls.worstMs;
    state.counters["window_stalls_over_16ms"] = desk.stalls.over16Ms;
    state.counters["window_cpu_ms_per_photo"] = desk.stalls.windowCpuTotalMs / photos;
    state.counters["long_gaps_ms"] = desk.stalls.longGapsMs;
    state.counters["long_gaps_window_cpu_ms"] = desk.stalls.windowCpuMs;
    state.counters["long_gaps_window_run_delay_ms"] = desk.stalls.windowWaitMs;
    state.counters["long_gaps_other_threads_cpu_ms"] = desk.stalls.otherThreadsCpuMs;
    state.counters["cli_wall_s"] = cli.wall;
    state.counters["cli_slept_s"] = cli.slept;
    state.counters["cli_ratio"] = cli.wall / cli.slept;
    state.counters["cli_listing_pages"] = cli.listingPages;
    state.counters["cli_images"] = cli.images;
    state.counters["worst_window_stall_idle_ms"] = cli.stalls.worstMs;
    state.counters["window_stalls_over_16ms_idle"] = cli.stalls.over16Ms;
    state.counters["long_gaps_idle_ms"] = cli.stalls.longGapsMs;
    state.counters["long_gaps_idle_window_cpu_ms"] = cli.stalls.windowCpuMs;
    state.counters["long_gaps_idle_window_run_delay_ms"] = cli.stalls.windowWaitMs;
    state.counters["long_gaps_idle_other_threads_cpu_ms"] = cli.stalls.otherThreadsCpuMs;
    if (window.photoList()->rowCount() != photos || desk.images != photos)
      state.SkipWithError("the desktop walk did not list and save every photo");
    else if (cli.saved != photos || cli.images != photos || cli.listingPages != desk.listingPages)
      state.SkipWithError("the CLI's walk did not save every photo from the same listing pages");
  }
  setWalkHost(nullptr);
  setWindowRuntime(nullptr);
}
BENCHMARK(DesktopPreviewsWalkBesideCli)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // No display is needed: the window draws offscreen unless a platform is chosen.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
