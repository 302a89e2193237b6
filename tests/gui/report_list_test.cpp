// The report list paints only what appended rows change: after every turn of the window
// thread, what the window shows is what a full repaint of the same rows draws.
#include "app/report_list.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/qt_walk_host.h"
#include "gui_fixture.h"

namespace velmorin {
namespace {

using testing::GuiRecordingRuntime;

// Lets the window thread lay the list out and paint what that marked for repainting into
// the window's store. The window paints when its update request arrives, an event posted
// by the turn of the event loop that marked something: a turn slower than the wait (one
// took 80-160 ms under ThreadSanitizer) leaves it undelivered, so it is delivered here.
// That paints only what is marked; a row that nothing marked stays as it was.
void letTheWindowPaint(QWidget& window) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 40) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  QEvent updateRequest(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(&window, &updateRequest);
}

// What the window shows where the list is (its store), and the list drawn afresh.
QImage asShown(QWidget& list) {
  const QPoint at = list.mapTo(list.window(), QPoint(0, 0));
  return list.screen()
      ->grabWindow(list.window()->winId(), at.x(), at.y(), list.width(), list.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

QImage asFullyRepainted(QWidget& list) {
  return list.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A walk's own thread. A turn's photos are handed over while the window thread waits for
// them, as when it is busy: the host applies them to the list as one batch.
class WalkTurns {
 public:
  WalkTurns() : thread_([this] { serve(); }) {}
  ~WalkTurns() {
    hand({});
    thread_.join();
  }
  // Runs work on the walk thread and returns once it is done; empty work ends the thread.
  void hand(std::function<void()> work) {
    std::unique_lock lock(mutex_);
    work_ = std::move(work);
    pending_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !pending_; });
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return pending_; });
      const bool last = !work_;
      if (work_) work_();
      pending_ = false;
      changed_.notify_all();
      if (last) return;
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> work_;
  bool pending_ = false;
  std::thread thread_;  // last: it serves once the members above exist
};

// How many pixels differ, and the box around them (list coordinates).
std::string pixelDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return "sizes differ";
  int count = 0;
  QRect box;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) {
        ++count;
        box |= QRect(x, y, 1, 1);
      }
  if (count == 0) return {};
  return std::to_string(count) + " pixels differ in x " + std::to_string(box.left()) + ".." +
         std::to_string(box.right()) + ", y " + std::to_string(box.top()) + ".." +
         std::to_string(box.bottom());
}

TEST(ReportListTest, AfterEveryTurnItShowsWhatAFullRepaintDraws) {
  struct Case {
    const char* name;
    int photos;
    int photosPerTurn;
    bool resultNextTurn;  // a photo's status comes in the turn after its row
    bool mainWindow;      // the main window's own list, else a small list of its own
    bool walkThread;      // a turn comes from a walk thread as one batch, else from the window
  };
  // The small list shows about four rows, the main window's fifteen: the cases fill them,
  // pass their bottom (the scroll bar appears, then every row scrolls in) and change a row
  // above the new one.
  const Case cases[] = {
      {"a few rows, no scroll bar", 3, 1, false, false, false},
      {"rows past the bottom, one a turn", 14, 1, false, false, false},
      {"several rows a turn", 17, 5, false, false, false},
      {"each status a turn after its row", 12, 1, true, false, false},
      {"the main window's list, one a turn", 22, 1, false, true, false},
      {"the main window's list, statuses a turn late", 20, 1, true, true, false},
      {"the main window's list, several a turn", 40, 7, false, true, false},
      // The host applies a batch's new rows first: the status of an older row then changes
      // while the list waits for its layout.
      {"a walk's batches, statuses a turn late", 14, 1, true, false, true},
      {"a walk's batches, several a turn", 17, 3, true, false, true},
      {"the main window's list, a walk's batches", 22, 1, true, true, true},
  };
  GuiRecordingRuntime runtime;
  setWindowRuntime(&runtime);
  const testing::TempRunDirectory runDirectory;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QtWalkHost host(runtime);
    MainWindowRoutines routines;
    routines.openLoginWindow = {};
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<ReportList> own;
    if (c.mainWindow) {
      window = std::make_unique<MainWindow>(routines);
      window->show();
    } else {
      own = std::make_unique<ReportList>(0, 3);
      own->resize(300, 130);
      own->show();
    }
    QTableWidget& list = c.mainWindow ? *window->photoList() : *own;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.window()));
    runtime.attach(&list);
    letTheWindowPaint(*list.window());
    const auto job = [](int n) {
      return PhotoJob{.number = n, .address = "http://h/large/" + std::to_string(n) + ".jpg"};
    };
    const auto result = [](int n) {
      return n % 4 == 0 ? PhotoResult{.status = PhotoStatus::failed,
                                      .cause = "http 404",
                                      .causeShown = true}
                        : PhotoResult{.status = PhotoStatus::saved};
    };
    // Each turn hands over some photos, on the window thread (each applied at once) or from a
    // walk thread (applied together), then the window paints.
    std::vector<std::function<void()>> turns;
    for (int n = 1; n <= c.photos; n += c.photosPerTurn) {
      const int last = std::min(c.photos, n + c.photosPerTurn - 1);
      turns.push_back([&, n, last] {
        for (int m = n; m <= last; ++m) {
          if (c.resultNextTurn && m > 1) host.photoEnded(job(m - 1), result(m - 1));
          host.photoStarted(job(m));
          if (!c.resultNextTurn) host.photoEnded(job(m), result(m));
        }
      });
    }
    if (c.resultNextTurn)
      turns.push_back([&] { host.photoEnded(job(c.photos), result(c.photos)); });
    WalkTurns walk;
    for (std::size_t turn = 0; turn < turns.size(); ++turn) {
      if (c.walkThread) {
        walk.hand(turns[turn]);
        ASSERT_TRUE(testing::waitUntil([&] { return host.listUpToDate(); }));
      } else {
        turns[turn]();
      }
      letTheWindowPaint(*list.window());
      EXPECT_EQ(pixelDifference(asShown(list), asFullyRepainted(list)), "") << "turn " << turn;
    }
    EXPECT_EQ(list.rowCount(), c.photos);
    runtime.attach(nullptr);
  }
  setWindowRuntime(nullptr);
}

}  // namespace
}  // namespace velmorin
