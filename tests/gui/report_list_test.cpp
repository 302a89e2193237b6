// The report list paints only what appended rows change: after every turn of the window
// thread, what the window shows is what a full repaint of the same rows draws.
#include "app/report_list.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/qt_walk_host.h"
#include "gui_fixture.h"

namespace velmorin {
namespace {

using testing::GuiRecordingRuntime;

// Lets the window thread paint what was marked for repainting into the window's store.
void letTheReportListPaint() {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 40) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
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

int differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
  return count;
}

TEST(ReportListTest, AfterEveryTurnItShowsWhatAFullRepaintDraws) {
  struct Case {
    const char* name;
    int photos;
    int photosPerTurn;
    bool resultNextTurn;  // a photo's status comes in the turn after its row
    bool mainWindow;      // the main window's own list, else a small list of its own
  };
  // The small list shows about four rows, the main window's fifteen: the cases fill them,
  // pass their bottom (the scroll bar appears, then every row scrolls in) and change a row
  // above the new one.
  const Case cases[] = {
      {"a few rows, no scroll bar", 3, 1, false, false},
      {"rows past the bottom, one a turn", 14, 1, false, false},
      {"several rows a turn", 17, 5, false, false},
      {"each status a turn after its row", 12, 1, true, false},
      {"the main window's list, one a turn", 22, 1, false, true},
      {"the main window's list, statuses a turn late", 20, 1, true, true},
      {"the main window's list, several a turn", 40, 7, false, true},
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
    letTheReportListPaint();
    const auto job = [](int n) {
      return PhotoJob{.number = n, .address = "http://h/large/" + std::to_string(n) + ".jpg"};
    };
    const auto result = [](int n) {
      return n % 4 == 0 ? PhotoResult{.status = PhotoStatus::failed,
                                      .cause = "http 404",
                                      .causeShown = true}
                        : PhotoResult{.status = PhotoStatus::saved};
    };
    // Each turn hands over some photos on the window thread (applied at once), then the
    // window paints.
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
    for (std::size_t turn = 0; turn < turns.size(); ++turn) {
      turns[turn]();
      letTheReportListPaint();
      EXPECT_EQ(differingPixels(asShown(list), asFullyRepainted(list)), 0) << "turn " << turn;
    }
    EXPECT_EQ(list.rowCount(), c.photos);
    runtime.attach(nullptr);
  }
  setWindowRuntime(nullptr);
}

}  // namespace
}  // namespace velmorin
