// The desktop program's previews walk of 2,000 photos against the local replica, under
// offscreen Qt: the main window, its Qt runtime and walk host, the walk on a thread of its
// own as Start runs it. Two figures:
//  - wall time of the walk against the same 2,000 pauses of 50 ms made alone in the same run
//    (the walk asks all 1000 listing pages, as the desktop program does);
//  - the window thread's worst stall while the walk fills the list: the longest gap between
//    two ticks of a 2 ms timer on the window thread, less the 2 ms, and the gaps over 16 ms;
//    the same while the pauses run alone tells what the machine itself adds.
//   build/release/bench/bench_desktop_walk
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "album/album_walks.h"
#include "app/main_window.h"
#include "app/qt_walk_host.h"
#include "base/codepage.h"
#include "support/album_setup.h"

namespace {

using namespace velmorin;

constexpr int kPhotos = 2000;
constexpr int kPauseMs = 50;  // the previews walk's pause per photo

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The desktop program's host with the walk's pauses timed: on a virtual machine a sleep now
// and then wakes late, which is the machine's, not the walk's.
class TimedHost : public QtWalkHost {
 public:
  using QtWalkHost::QtWalkHost;
  void pause(int ms) override {
    const auto start = std::chrono::steady_clock::now();
    QtWalkHost::pause(ms);
    slept += seconds(std::chrono::steady_clock::now() - start);
  }
  std::atomic<double> slept{0};
};

// The window thread's stalls while work ran: the longest gap between two ticks of a 2 ms
// timer, less the 2 ms, and how many gaps were over 16 ms (a frame at 60 Hz).
struct Stalls {
  double worstMs = 0;
  int over16Ms = 0;
};

// Runs work on a thread of its own while the window thread runs its event loop, until work
// has ended and settled() holds.
Stalls runWhileWatchingTheWindow(const std::function<void()>& work,
                                 const std::function<bool()>& settled) {
  std::atomic<bool> done{false};
  QEventLoop loop;
  QElapsedTimer clock;
  qint64 last = 0;
  Stalls stalls;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    const double gapMs = static_cast<double>(now - last) / 1e6 - 2.0;
    stalls.worstMs = std::max(stalls.worstMs, gapMs);
    stalls.over16Ms += gapMs > 16.0;
    last = now;
    if (done.load() && settled()) loop.quit();
  });
  clock.start();
  tick.start(2);
  std::thread worker([&] {
    work();
    done = true;
  });
  loop.exec();
  worker.join();
  return stalls;
}

void DesktopPreviewsWalkOverPauses(benchmark::State& state) {
  testing::AlbumSetup album({.photos = kPhotos});
  ::setenv("VELMORIN_RUN_DIRECTORY", album.runDirectory().c_str(), 1);
  QtWindowRuntime runtime([](const QUrl&) {});
  setWindowRuntime(&runtime);
  TimedHost host(runtime);
  setWalkHost(&host);
  MainWindowRoutines routines;
  routines.openLoginWindow = {};
  MainWindow window(routines);
  runtime.attach(window.photoList());
  host.attach(window.linkEdit());
  window.linkEdit()->setText(QString::fromStdString(album.replica().albumLink()));
  window.show();

  for (auto _ : state) {
    // The baseline: the same pauses through the same wait on a thread, nothing between them.
    const auto aloneStart = std::chrono::steady_clock::now();
    const Stalls aloneStalls = runWhileWatchingTheWindow(
        [&] {
          for (int n = 0; n < kPhotos; ++n)
            std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
        },
        [] { return true; });
    const double alone = seconds(std::chrono::steady_clock::now() - aloneStart);

    host.slept = 0;
    const auto start = std::chrono::steady_clock::now();
    const Stalls stalls = runWhileWatchingTheWindow(downloadPreviews,
                                                    [&] { return host.listUpToDate(); });
    const double wall = seconds(std::chrono::steady_clock::now() - start);
    state.SetIterationTime(wall);
    state.counters["pauses_s"] = kPhotos * kPauseMs / 1000.0;
    state.counters["pauses_alone_s"] = alone;
    state.counters["wall_s"] = wall;
    state.counters["slept_s"] = host.slept.load();
    state.counters["wall_over_pauses_alone"] = wall / alone;
    state.counters["worst_window_stall_ms"] = stalls.worstMs;
    state.counters["window_stalls_over_16ms"] = stalls.over16Ms;
    state.counters["worst_window_stall_alone_ms"] = aloneStalls.worstMs;
    state.counters["window_stalls_over_16ms_alone"] = aloneStalls.over16Ms;
  }
  if (window.photoList()->rowCount() != kPhotos) state.SkipWithError("not every photo was listed");
  setWalkHost(nullptr);
  setWindowRuntime(nullptr);
}
BENCHMARK(DesktopPreviewsWalkOverPauses)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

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
