#pragma once
// The desktop program's walk host: the link as the link box shows it, the photos in the
// run directory's picture folders (with their download record), and every photo one row of
// the report list. A walk thread never waits for the window: a job's row and a result's
// status cell are queued, and the window thread applies what one frame gathered, a few
// milliseconds at a time, so a backlog (two walks, a window that was busy) never stalls it.
#include <QLineEdit>
#include <QTableWidget>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "album/walk_host.h"
#include "platform/gui/qt_window_runtime.h"

namespace velmorin {

class QtWalkHost : public WalkHost {
 public:
  // runtime: carries the rows to the window thread and knows the run directory.
  explicit QtWalkHost(QtWindowRuntime& runtime);
  ~QtWalkHost() override;

  // The link box the walks read; its text is followed as it changes. Call on the window
  // thread. Until attached, the link is empty.
  void attach(QLineEdit* linkEdit);

  Text link() override;
  // <run directory>/新浪图片/原图 or .../预览图, as the main window made them.
  std::filesystem::path photoFolder(WalkKind kind) override;
  // The folder's record, a connection of the walk's own; nullptr when it cannot be opened
  // (the photos are saved all the same).
  std::shared_ptr<DownloadRecord> openRecord(const std::filesystem::path& folder) override;
  // A new last row with the number and the address.
  void photoStarted(const PhotoJob& job) override;
  // The status words in the job's row, then the list scrolls to its last row.
  void photoEnded(const PhotoJob& job, const PhotoResult& result) override;
  void pause(int ms) override;

  // Whether every job and result handed over so far shows in the list.
  bool listUpToDate();

  // At most this many queued rows and status cells go into the list per window turn.
  static constexpr int kBatch = 64;

 private:
  // One queued change of the report list: a new row (the job's number and address) or the
  // status cell of the row that was made for the same photo.
  struct ListChange {
    std::shared_ptr<int> row;  // set by the window thread when the row is made
    bool newRow = false;
    QString first, second;  // number and address, or status and cause
  };
  // Queues a change; on the window thread it is applied at once, after the queue.
  void queue(ListChange change);
  void applyQueued();  // on the window thread
  void apply(QTableWidget& list, const std::deque<ListChange>& batch);

  QtWindowRuntime& runtime_;
  // Lives on the window thread: ends the link's tracking and drops queued work with the host.
  std::unique_ptr<QObject> follower_;
  std::mutex mutex_;
  std::deque<ListChange> queued_;
  bool applyPosted_ = false;
  Text link_;
  // The row of each walk thread's photo in progress, known once the window thread made it.
  std::map<std::thread::id, std::shared_ptr<int>> rowOfWalk_;
};

}  // namespace velmorin
