#include "app/qt_walk_host.h"

#include <QMetaObject>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>

#include "album/archive/download_record.h"
#include "album/archive/owner_folder.h"
#include "base/codepage.h"
#include "platform/gui/qt_text.h"
#include "platform/photo_status.h"

namespace velmorin {
namespace {

constexpr int kFrameMs = 10;  // how long queued rows wait for more before they are applied

}  // namespace

QtWalkHost::QtWalkHost(QtWindowRuntime& runtime)
    : runtime_(runtime), follower_(std::make_unique<QObject>()) {}

QtWalkHost::~QtWalkHost() = default;

void QtWalkHost::attach(QLineEdit* linkEdit) {
  {
    std::lock_guard lock(mutex_);
    link_ = linkEdit != nullptr ? fromQString(linkEdit->text()) : Text();
  }
  if (linkEdit == nullptr) return;
  // A walk reads the link without a trip to the window thread: the box's every change is
  // copied here as it happens.
  QObject::connect(linkEdit, &QLineEdit::textChanged, follower_.get(), [this](const QString& text) {
    const Text link = fromQString(text);
    std::lock_guard lock(mutex_);
    link_ = link;
  });
  QObject::connect(linkEdit, &QObject::destroyed, follower_.get(), [this] {
    std::lock_guard lock(mutex_);
    link_.clear();
  });
}

Text QtWalkHost::link() {
  std::lock_guard lock(mutex_);
  return link_;
}

std::filesystem::path QtWalkHost::photoFolder(WalkKind kind) {
  // The desktop layout has no owner folder, so the link does not change the folders.
  return albumFolders(runtime_.runDirectory(), Text(), FolderLayout::flat).of(kind);
}

std::shared_ptr<DownloadRecord> QtWalkHost::openRecord(const std::filesystem::path& folder) {
  std::string error;
  return DownloadRecord::open(folder, &error);
}

void QtWalkHost::queue(ListChange change) {
  bool post = false;
  {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(change));
    post = !applyPosted_;
    applyPosted_ = true;
  }
  if (!post) return;
  if (runtime_.onWindowThread()) {
    applyQueued();
    return;
  }
  // What arrives within one frame is applied (and painted) together: a photo's row and its
  // status usually come milliseconds apart.
  QMetaObject::invokeMethod(
      follower_.get(),
      [this] { QTimer::singleShot(kFrameMs, follower_.get(), [this] { applyQueued(); }); },
      Qt::QueuedConnection);
}

void QtWalkHost::applyQueued() {
  // A turn of the window thread applies one batch; what is left goes after the events that
  // wait meanwhile (painting, input, timers). The batch stays queued while it is applied, so
  // listUpToDate() turns true only once the list shows it.
  std::deque<ListChange> batch;
  {
    std::lock_guard lock(mutex_);
    const auto size = std::min<std::size_t>(queued_.size(), kBatch);
    batch.assign(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(size));
  }
  if (QTableWidget* list = runtime_.photoList(); list != nullptr && !batch.empty())
    apply(*list, batch);
  bool more = false;
  {
    std::lock_guard lock(mutex_);
    queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(batch.size()));
    more = !queued_.empty();
    applyPosted_ = more;
  }
  if (more)
    QMetaObject::invokeMethod(
        follower_.get(), [this] { applyQueued(); }, Qt::QueuedConnection);
}

void QtWalkHost::apply(QTableWidget& list, const std::deque<ListChange>& batch) {
  const auto cellItem = [](const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
  };
  // The batch's rows are added with one change of the row count. Updates stay on: the list
  // repaints only the cells that changed and the row scrolled in, where turning updates off
  // and on again would repaint all of it every turn.
  int next = list.rowCount();
  const auto newRows = std::count_if(batch.begin(), batch.end(),
                                     [](const ListChange& change) { return change.newRow; });
  if (newRows > 0) list.setRowCount(next + static_cast<int>(newRows));
  bool ended = false;
  for (const ListChange& change : batch) {
    if (change.newRow) {
      *change.row = next;
      list.setItem(next, kNumberColumn, cellItem(change.first));
      list.setItem(next, kAddressColumn, cellItem(change.second));
      ++next;
      continue;
    }
    const int row = *change.row;
    if (row < 0 || row >= list.rowCount()) continue;
    QTableWidgetItem* status = cellItem(change.first);
    if (!change.second.isEmpty()) status->setToolTip(change.second);
    list.setItem(row, kStatusColumn, status);
    ended = true;
  }
  // The list shows its last row after every result; once per batch is enough to end there.
  // scrollToBottom lays the new rows out first; a scroll to the last row's index would stop
  // short of rows the list has not laid out yet.
  if (ended) list.scrollToBottom();
}

void QtWalkHost::photoStarted(const PhotoJob& job) {
  auto row = std::make_shared<int>(-1);
  {
    std::lock_guard lock(mutex_);
    rowOfWalk_[std::this_thread::get_id()] = row;
  }
  queue({.row = std::move(row),
         .newRow = true,
         .first = QString::number(job.number),
         .second = QString::fromStdString(job.address)});
}

void QtWalkHost::photoEnded(const PhotoJob&, const PhotoResult& result) {
  std::shared_ptr<int> row;
  {
    std::lock_guard lock(mutex_);
    const auto found = rowOfWalk_.find(std::this_thread::get_id());
    if (found == rowOfWalk_.end()) return;
    row = std::move(found->second);
    rowOfWalk_.erase(found);
  }
  QString status = toQString(photoStatusText(result.status));
  const QString cause = result.causeShown ? QString::fromStdString(result.cause) : QString();
  if (!cause.isEmpty()) status += QString::fromUtf8("：") + cause;
  queue({.row = std::move(row), .newRow = false, .first = status, .second = cause});
}

void QtWalkHost::pause(int ms) { runtime_.pauseWithEvents(ms); }

bool QtWalkHost::listUpToDate() {
  std::lock_guard lock(mutex_);
  return queued_.empty();
}

}  // namespace velmorin
