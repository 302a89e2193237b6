// The desktop program's walk host: the link read without a trip to the window thread, each
// photo's job and result turned into its own row there, and a walk thread that never waits
// for the window.
#include "app/qt_walk_host.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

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
  QtWalkHostTest() : list_(0, 3) {
    runtime_.attach(&list_);
    host_.attach(&edit_);
  }

  GuiRecordingRuntime runtime_;
  QtWalkHost host_{runtime_};
  QLineEdit edit_;
  QTableWidget list_;
};

TEST_F(QtWalkHostTest, TheLinkIsTheBoxsTextAsItStandsAlsoWhileTheWindowThreadIsBusy) {
  edit_.setText(QString::fromUtf8("相册 http://a/"));
  EXPECT_EQ(host_.link(), fromUtf8("相册 http://a/"));
  // The window thread does not run its loop here: a read that needed it would never return.
  Text seen = Text("unread");
  std::thread worker([&] { seen = host_.link(); });
  worker.join();
  EXPECT_EQ(seen, fromUtf8("相册 http://a/"));
  edit_.clear();
  EXPECT_EQ(host_.link(), Text(""));
}

TEST_F(QtWalkHostTest, AWalkThreadNeverWaitsAndEveryPhotoFillsItsOwnRowInOrder) {
  std::set<QThread*> touchingThreads;
  QObject::connect(
      list_.model(), &QAbstractItemModel::rowsInserted, &list_,
      [&] { touchingThreads.insert(QThread::currentThread()); }, Qt::DirectConnection);
  QObject::connect(
      list_.model(), &QAbstractItemModel::dataChanged, &list_,
      [&] { touchingThreads.insert(QThread::currentThread()); }, Qt::DirectConnection);
  // Two walks at once, their photos interleaved: each result lands in its own job's row.
  // Both threads end while the window thread runs no event: nothing of theirs waited for it.
  auto walk = [&](int first, PhotoStatus status) {
    for (int n = first; n < first + 50; ++n) {
      const PhotoJob job{.number = n, .address = "http://h/" + std::to_string(n) + ".jpg"};
      host_.photoStarted(job);
      host_.photoEnded(job, {.status = status});
    }
  };
  std::thread a(walk, 1, PhotoStatus::saved);
  std::thread b(walk, 101, PhotoStatus::failed);
  a.join();
  b.join();
  EXPECT_EQ(list_.rowCount(), 0);
  EXPECT_FALSE(host_.listUpToDate());

  ASSERT_TRUE(waitUntil([&] { return host_.listUpToDate(); }));
  ASSERT_EQ(list_.rowCount(), 100);
  EXPECT_EQ(touchingThreads, std::set<QThread*>{QThread::currentThread()});
  int nextA = 1, nextB = 101;
  for (int row = 0; row < 100; ++row) {
    const int n = std::stoi(cell(list_, row, 0));
    EXPECT_EQ(n, n < 100 ? nextA++ : nextB++) << "row " << row;
    EXPECT_EQ(cell(list_, row, 1), "http://h/" + std::to_string(n) + ".jpg");
    EXPECT_EQ(cell(list_, row, 2), n < 100 ? "下载成功" : "下载失败") << "row " << row;
    EXPECT_EQ(list_.item(row, 0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  }
}

// A walk thread whose photos are handed over in stages: the window thread applies what one
// stage queued before the next stage starts.
class StagedWalk {
 public:
  using Stage = std::function<void()>;
  explicit StagedWalk(std::vector<Stage> stages) : stages_(std::move(stages)) {
    thread_ = std::thread([this] {
      for (std::size_t stage = 0; stage < stages_.size(); ++stage) {
        std::unique_lock lock(mutex_);
        turned_.wait(lock, [&] { return allowed_ > stage; });
        lock.unlock();
        stages_[stage]();
        lock.lock();
        done_ = stage + 1;
      }
    });
  }
  ~StagedWalk() {
    {
      std::lock_guard lock(mutex_);
      allowed_ = stages_.size();
    }
    turned_.notify_all();
    thread_.join();
  }
  // Runs the next stage on the walk thread and waits until it handed everything over.
  bool runNext() {
    std::size_t target = 0;
    {
      std::lock_guard lock(mutex_);
      target = ++allowed_;
    }
    turned_.notify_all();
    return waitUntil([&] {
      std::lock_guard lock(mutex_);
      return done_ >= target;
    });
  }

 private:
  std::vector<Stage> stages_;
  std::mutex mutex_;
  std::condition_variable turned_;
  std::size_t allowed_ = 0, done_ = 0;
  std::thread thread_;
};

TEST_F(QtWalkHostTest, RowsAndStatusCellsComeOutExactlyAcrossBatches) {
  constexpr int kBatch = QtWalkHost::kBatch;
  struct Row {
    const char* name;
    bool firstShownAlone;  // photo 1's row is in the list before its result is handed over
    int photos;
  };
  // With photo 1's row shown first, every later batch ends between a row and its result.
  const Row rows[] = {
      {"one photo", false, 1},
      {"fewer than a batch", false, 5},
      {"a batch to the entry", false, kBatch / 2},
      {"one entry past a batch", false, kBatch / 2 + 1},
      {"row and result in different batches", true, kBatch + 3},
      {"many batches", false, 3 * kBatch + 1},
      {"many batches, split pairs", true, 3 * kBatch + 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTableWidget shown(0, 3);
    shown.resize(300, 120);
    shown.show();
    runtime_.attach(&shown);
    auto jobOf = [](int n) {
      return PhotoJob{.number = n, .address = "http://h/" + std::to_string(n) + ".jpg"};
    };
    // Every third photo fails and says why.
    auto resultOf = [](int n) {
      return n % 3 == 0 ? PhotoResult{.status = PhotoStatus::failed,
                                      .cause = "http 50" + std::to_string(n % 10),
                                      .causeShown = true}
                        : PhotoResult{.status = PhotoStatus::saved};
    };
    std::vector<StagedWalk::Stage> stages;
    if (row.firstShownAlone) stages.push_back([&] { host_.photoStarted(jobOf(1)); });
    stages.push_back([&] {
      for (int n = 1; n <= row.photos; ++n) {
        if (n > 1 || !row.firstShownAlone) host_.photoStarted(jobOf(n));
        host_.photoEnded(jobOf(n), resultOf(n));
      }
    });
    {
      StagedWalk walk(stages);
      for (std::size_t stage = 0; stage < stages.size(); ++stage) {
        ASSERT_TRUE(walk.runNext());
        ASSERT_TRUE(waitUntil([&] { return host_.listUpToDate(); }));
      }
    }
    ASSERT_EQ(shown.rowCount(), row.photos);
    for (int r = 0; r < row.photos; ++r) {
      const int n = r + 1;
      const std::string cause = "http 50" + std::to_string(n % 10);
      EXPECT_EQ(cell(shown, r, 0), std::to_string(n)) << "row " << r;
      EXPECT_EQ(cell(shown, r, 1), jobOf(n).address) << "row " << r;
      EXPECT_EQ(cell(shown, r, 2), n % 3 == 0 ? "下载失败：" + cause : "下载成功") << "row " << r;
      ASSERT_NE(shown.item(r, 2), nullptr);
      EXPECT_EQ(shown.item(r, 2)->toolTip().toStdString(), n % 3 == 0 ? cause : "");
      for (int column = 0; column < 3; ++column)
        EXPECT_EQ(shown.item(r, column)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    // The list ends at its last row, once the window thread has laid the new rows out.
    QScrollBar* bar = shown.verticalScrollBar();
    EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }))
        << bar->value() << " of " << bar->maximum();
    if (row.photos > 10) {
      EXPECT_GT(bar->maximum(), 0);
    }
    runtime_.attach(&list_);
  }
}

TEST_F(QtWalkHostTest, PhotosGoUnderTheRunDirectoryWithoutAnOwnerFolder) {
  testing::TempRunDirectory runDirectory;
  GuiRecordingRuntime fresh;  // works the run directory out anew
  QtWalkHost freshHost(fresh);
  edit_.setText("http://photo.weibo.com/1234567890/talbum/index");
  EXPECT_EQ(freshHost.photoFolder(WalkKind::originals).string(),
            runDirectory.path() + "/新浪图片/原图");
  EXPECT_EQ(freshHost.photoFolder(WalkKind::previews).string(),
            runDirectory.path() + "/新浪图片/预览图");
}

TEST_F(QtWalkHostTest, AResultWithoutItsJobOrAfterTheListIsGoneChangesNothing) {
  host_.photoEnded({.number = 1}, {.status = PhotoStatus::saved});
  auto* gone = new QTableWidget(0, 3);
  runtime_.attach(gone);
  host_.photoStarted({.number = 2});
  delete gone;
  host_.photoEnded({.number = 2}, {.status = PhotoStatus::saved});
  QCoreApplication::processEvents();
  EXPECT_EQ(list_.rowCount(), 0);
}

}  // namespace
}  // namespace velmorin
