/*
 * Tests the Qt window runtime, which lets code on any thread work the report list and open web
 * links through calls that land on the window thread. The fixture attaches a recording runtime to
 * a three-column table. Helpers run the calls from worker threads while the test thread keeps
 * serving events. The tests check that out-of-range or detached use gives empty values, that calls
 * keep their order, and that only http and https addresses reach the opener.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "base/codepage.h"
#include "gui_fixture.h"

namespace velmorin {
namespace {

using testing::GuiRecordingRuntime;
using testing::waitUntil;

class QtWindowRuntimeTest : public ::testing::Test {
 protected:
  // The table starts with no rows and three columns, so column 3 is already out of range.
  // Attaching it first lets every test's runtime calls act on this table.
  QtWindowRuntimeTest() : list(0, 3) { runtime.attach(&list); }

  // Runs body on a worker while this (the window) thread keeps its event loop going.
  void onWorker(const std::function<void()>& body) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      body();
      done = true;
    });
    // waitUntil keeps this thread serving events, so the worker's calls can get their answers
    // while this thread waits.
    const bool finished = waitUntil([&] { return done.load(); });
    if (!finished) {
      // Joining a stuck worker would hang the whole test run, so the test reports a failure
      // instead.
      worker.detach();  // it is stuck waiting for the window thread
      FAIL() << "worker did not finish";
    }
    worker.join();
  }

  GuiRecordingRuntime runtime;
  QTableWidget list;
};

// The text goes in as code page 936 Text and must come back out both as the widget's QString and
// as the same Text.
TEST_F(QtWindowRuntimeTest, TextCrossesBetweenCodePage936AndTheWidgets) {
  const int row = runtime.appendRow();
  runtime.setCell(row, 2, fromUtf8("下载成功"));
  ASSERT_NE(list.item(row, 2), nullptr);
  EXPECT_EQ(list.item(row, 2)->text(), QString::fromUtf8("下载成功"));
  EXPECT_EQ(runtime.cellText(row, 2), fromUtf8("下载成功"));
}

TEST_F(QtWindowRuntimeTest, ListOperationsOutsideTheRowsChangeNothing) {
  EXPECT_EQ(runtime.appendRow(), 0);
  EXPECT_EQ(runtime.appendRow(), 1);
  runtime.setCell(1, 0, Text("2"));
  runtime.setCell(1, 0, Text("3"));  // overwrites the same cell
  // Rows 0 and 1 exist, so row 2 and row -1 are out of range, and these writes must leave the
  // table unchanged.
  runtime.setCell(2, 0, Text("x"));  // no such row
  runtime.setCell(-1, 0, Text("x"));
  runtime.setCell(0, 3, Text("x"));  // no such column
  EXPECT_EQ(runtime.rowCount(), 2);
  EXPECT_EQ(runtime.cellText(1, 0), Text("3"));
  EXPECT_EQ(runtime.cellText(0, 0), Text(""));  // a row's cells start empty
  EXPECT_EQ(runtime.cellText(5, 1), Text(""));
  EXPECT_EQ(runtime.selectedRow(), -1);
  list.selectRow(1);
  EXPECT_EQ(runtime.selectedRow(), 1);
}

TEST_F(QtWindowRuntimeTest, DetachedOrDestroyedControlsGiveEmptyValues) {
  GuiRecordingRuntime bare;
  // With no table attached, appendRow answers -1 and rowCount answers 0.
  EXPECT_EQ(bare.appendRow(), -1);
  EXPECT_EQ(bare.rowCount(), 0);

  auto* gone = new QTableWidget(0, 3);
  bare.attach(gone);
  EXPECT_EQ(bare.appendRow(), 0);
  // Once the attached table is destroyed, the runtime must answer as though it were detached, and
  // the setCell below must return without effect.
  delete gone;
  EXPECT_EQ(bare.rowCount(), 0);
  bare.setCell(0, 0, Text("x"));
}

TEST_F(QtWindowRuntimeTest, WorkerCallsRunOnTheWindowThreadInTheWorkersOrder) {
  std::set<QThread*> touchingThreads;
  // DirectConnection runs the slot on the thread that changed the model, so the set records every
  // thread that touched the table.
  QObject::connect(
      list.model(), &QAbstractItemModel::rowsInserted, &list,
      [&] { touchingThreads.insert(QThread::currentThread()); }, Qt::DirectConnection);
  QObject::connect(
      list.model(), &QAbstractItemModel::dataChanged, &list,
      [&] { touchingThreads.insert(QThread::currentThread()); }, Qt::DirectConnection);
  std::vector<Text> readBack;
  onWorker([&] {
    for (int i = 0; i < 20; ++i) {
      const int row = runtime.appendRow();
      runtime.setCell(row, 0, Text::fromBytes(std::to_string(i)));
      runtime.setCell(row, 1, Text::fromBytes(std::to_string(i * 10)));
      // Reading cell 1 right after two writes shows whether the worker's calls run in the order it
      // made them.
      runtime.setCell(row, 1, Text::fromBytes("u" + std::to_string(i)));  // the later write wins
      readBack.push_back(runtime.cellText(row, 1));
    }
  });

  EXPECT_EQ(touchingThreads, std::set<QThread*>{QThread::currentThread()});
  ASSERT_EQ(list.rowCount(), 20);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(list.item(i, 0)->text().toStdString(), std::to_string(i));
    EXPECT_EQ(readBack[i], Text::fromBytes("u" + std::to_string(i)));
  }
}

TEST_F(QtWindowRuntimeTest, TwoWorkersAndTheWindowThreadFillTheListTogether) {
  constexpr int kRowsEach = 150;
  std::atomic<int> finished{0};
  auto fill = [&](const std::string& tag) {
    for (int i = 0; i < kRowsEach; ++i) {
      const int row = runtime.appendRow();
      runtime.setCell(row, 0, Text::fromBytes(tag));
      runtime.setCell(row, 1, Text::fromBytes(std::to_string(i)));
    }
    ++finished;
  };
  std::thread a(fill, "a");
  std::thread b(fill, "b");
  // The window thread uses the runtime directly meanwhile; it must neither block itself
  // nor starve the workers.
  bool ok = waitUntil([&] {
    // The window thread stops adding rows once there are 450, so it adds at most about as many as
    // the two workers together.
    if (runtime.rowCount() < 3 * kRowsEach) {
      const int row = runtime.appendRow();
      runtime.setCell(row, 0, Text("w"));
    }
    return finished.load() == 2;
  });
  if (!ok) {
    a.detach();
    b.detach();
    FAIL() << "workers did not finish";
  }
  a.join();
  b.join();

  std::map<std::string, int> nextOf{{"a", 0}, {"b", 0}};
  // Each worker's rows must read 0 to 149 in order, which shows that its setCell calls landed on
  // the row its own appendRow returned.
  for (int row = 0; row < list.rowCount(); ++row) {
    const std::string tag = runtime.cellText(row, 0).bytes();
    if (tag == "w") continue;
    ASSERT_TRUE(tag == "a" || tag == "b") << "row " << row << " holds '" << tag << "'";
    EXPECT_EQ(runtime.cellText(row, 1), Text::fromBytes(std::to_string(nextOf[tag]++)))
        << "row " << row;
  }
  EXPECT_EQ(nextOf["a"], kRowsEach);
  EXPECT_EQ(nextOf["b"], kRowsEach);
}

TEST_F(QtWindowRuntimeTest, PauseOnTheWindowThreadKeepsServingEvents) {
  bool timerFired = false;
  QTimer::singleShot(0, [&] { timerFired = true; });
  runtime.pauseWithEvents(20);
  EXPECT_TRUE(timerFired);

  // A worker blocked on a list call gets its answer while the window thread pauses.
  std::atomic<int> row{-2};
  std::thread worker([&] { row = runtime.appendRow(); });
  // Up to 500 pauses of 10 ms, about five seconds, give the window thread time to answer the
  // worker's appendRow.
  for (int i = 0; i < 500 && row.load() == -2; ++i) runtime.pauseWithEvents(10);
  EXPECT_EQ(row.load(), 0);
  if (row.load() == -2) {
    worker.detach();
    return;
  }
  worker.join();
}

TEST_F(QtWindowRuntimeTest, OnlyWebAddressesReachTheOpener) {
  struct Case {
    const char* address;
    bool opened;
  };
  // The scheme must be http or https, in any letter case, with nothing before it.
  const Case cases[] = {
      {"http://wx1.sinaimg.cn/large/abc.jpg", true},
      {"HTTPS://Host/Path?q=1", true},
      {"Http://host/", true},
      {"", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://host/a.jpg", false},
      {"weibo://open", false},
      {" http://leading.space/", false},
      {"httpx://host/", false},
  };
  for (const Case& c : cases) {
    runtime.opened.clear();
    runtime.openUrl(Text::fromBytes(c.address));
    if (c.opened) {
      ASSERT_EQ(runtime.opened.size(), 1u) << c.address;
      // Both sides are compared as QUrl, so the opener's form of the address matches even where it
      // differs in text.
      EXPECT_EQ(QUrl(QString::fromStdString(runtime.opened[0])), QUrl(QString::fromUtf8(c.address)))
          << c.address;
    } else {
      EXPECT_TRUE(runtime.opened.empty()) << c.address;
    }
  }
}

TEST_F(QtWindowRuntimeTest, OpenFromAWorkerRunsTheOpenerOnTheWindowThread) {
  QThread* openerThread = nullptr;
  // This separate runtime's opener records the thread it runs on.
  QtWindowRuntime opening([&](const QUrl&) { openerThread = QThread::currentThread(); });
  onWorker([&] { opening.openUrl(Text("http://a/b.jpg")); });
  EXPECT_EQ(openerThread, QThread::currentThread());
}

}  // namespace
}  // namespace velmorin
