// The desktop program's walk host: the link read without a trip to the window thread, each
// photo's job and result turned into its own row there, and a walk thread that never waits
// for the window.
#include "app/qt_walk_host.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableWidget>
#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "base/codepage.h"
#include "gui/table_cell.h"
#include "gui_fixture.h"

namespace velmorin {
namespace {

using testing::GuiRecordingRuntime;
using testing::waitUntil;

using testing::cell;

class QtWalkHostTest : public ::testing::Test {
 protected:
  QtWalkHostTest() : list(0, 3) {
    runtime.attach(&list);
    host.attach(&edit);
  }

  GuiRecordingRuntime runtime;
  QtWalkHost host{runtime};
  QLineEdit edit;
  QTableWidget list;
};

TEST_F(QtWalkHostTest, TheLinkIsTheBoxsTextAsItStandsAlsoWhileTheWindowThreadIsBusy) {
  edit.setText(QString::fromUtf8("相册 http://a/"));
  EXPECT_EQ(host.link(), fromUtf8("相册 http://a/"));
  // The window thread does not run its loop here: a read that needed it would never return.
  Text seen = "unread";
  std::thread worker([&] { seen = host.link(); });
  worker.join();
  EXPECT_EQ(seen, fromUtf8("相册 http://a/"));
  edit.clear();
  EXPECT_EQ(host.link(), "");
}

TEST_F(QtWalkHostTest, AWalkThreadNeverWaitsAndEveryPhotoFillsItsOwnRowInOrder) {
  std::set<QThread*> touchingThreads;
  QObject::connect(
      list.model(), &QAbstractItemModel::rowsInserted, &list,
      [&] { touchingThreads.insert(QThread::currentThread()); }, Qt::DirectConnection);
  QObject::connect(
      list.model(), &QAbstractItemModel::dataChanged, &list,
      [&] { touchingThreads.insert(QThread::currentThread()); }, Qt::DirectConnection);
  // Two walks at once, their photos interleaved: each result lands in its own job's row.
  // Both threads end while the window thread runs no event: nothing of theirs waited for it.
  auto walk = [&](int first, PhotoStatus status) {
    for (int n = first; n < first + 50; ++n) {
      const PhotoJob job{.number = n, .address = "http://h/" + std::to_string(n) + ".jpg"};
      host.photoStarted(job);
      host.photoEnded(job, {.status = status});
    }
  };
  std::thread a(walk, 1, PhotoStatus::saved);
  std::thread b(walk, 101, PhotoStatus::failed);
  a.join();
  b.join();
  EXPECT_EQ(list.rowCount(), 0);
  EXPECT_FALSE(host.listUpToDate());

  ASSERT_TRUE(waitUntil([&] { return host.listUpToDate(); }));
  ASSERT_EQ(list.rowCount(), 100);
  EXPECT_EQ(touchingThreads, std::set<QThread*>{QThread::currentThread()});
  int nextA = 1, nextB = 101;
  for (int row = 0; row < 100; ++row) {
    const int n = std::stoi(cell(list, row, 0));
    EXPECT_EQ(n, n < 100 ? nextA++ : nextB++) << "row " << row;
    EXPECT_EQ(cell(list, row, 1), "http://h/" + std::to_string(n) + ".jpg");
    EXPECT_EQ(cell(list, row, 2), n < 100 ? "下载成功" : "下载失败") << "row " << row;
    EXPECT_EQ(list.item(row, 0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  }
}

TEST_F(QtWalkHostTest, PhotosGoUnderTheRunDirectoryWithoutAnOwnerFolder) {
  testing::TempRunDirectory runDirectory;
  GuiRecordingRuntime fresh;  // works the run directory out anew
  QtWalkHost freshHost(fresh);
  edit.setText("http://photo.weibo.com/1234567890/talbum/index");
  EXPECT_EQ(freshHost.photoFolder(WalkKind::originals).string(),
            runDirectory.path() + "/新浪图片/原图");
  EXPECT_EQ(freshHost.photoFolder(WalkKind::previews).string(),
            runDirectory.path() + "/新浪图片/预览图");
}

TEST_F(QtWalkHostTest, AResultWithoutItsJobOrAfterTheListIsGoneChangesNothing) {
  host.photoEnded({.number = 1}, {.status = PhotoStatus::saved});
  auto* gone = new QTableWidget(0, 3);
  runtime.attach(gone);
  host.photoStarted({.number = 2});
  delete gone;
  host.photoEnded({.number = 2}, {.status = PhotoStatus::saved});
  QCoreApplication::processEvents();
  EXPECT_EQ(list.rowCount(), 0);
}

}  // namespace
}  // namespace velmorin
