#include "app/qt_walk_host.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTableWidget>
#include <QTimer>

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

void QtWalkHost::queue(ListWork work) {
  bool post = false;
  {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(work));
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
  // A turn of the window thread takes at most a few milliseconds of rows; what is left goes
  // after the events that wait meanwhile (painting, input, timers).
  constexpr qint64 kTurnMs = 4;
  QElapsedTimer turn;
  turn.start();
  QTableWidget* list = runtime_.photoList();
  for (;;) {
    ListWork work;
    {
      std::lock_guard lock(mutex_);
      if (queued_.empty()) {
        applyPosted_ = false;
        break;
      }
      if (turn.elapsed() >= kTurnMs) {
        QMetaObject::invokeMethod(
            follower_.get(), [this] { applyQueued(); }, Qt::QueuedConnection);
        break;
      }
      work = std::move(queued_.front());
      queued_.pop_front();
    }
    if (list != nullptr) work(*list);
  }
  // The list shows its last row after every result; once per turn is enough to end there.
  if (scrollPending_ && list != nullptr && list->rowCount() > 0) {
    list->scrollTo(list->model()->index(list->rowCount() - 1, 0), QAbstractItemView::EnsureVisible);
  }
  scrollPending_ = false;
}

void QtWalkHost::photoStarted(const PhotoJob& job) {
  auto row = std::make_shared<int>(-1);
  {
    std::lock_guard lock(mutex_);
    rowOfWalk_[std::this_thread::get_id()] = row;
  }
  const QString number = QString::number(job.number);
  const QString address = QString::fromStdString(job.address);
  queue([row, number, address](QTableWidget& list) {
    *row = list.rowCount();
    list.insertRow(*row);
    int column = 0;
    for (const QString& text : {number, address}) {
      auto* item = new QTableWidgetItem(text);
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      list.setItem(*row, column++, item);
    }
  });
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
  queue([this, row, status, cause](QTableWidget& list) {
    if (*row < 0 || *row >= list.rowCount()) return;
    auto* item = new QTableWidgetItem(status);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (!cause.isEmpty()) item->setToolTip(cause);
    list.setItem(*row, kStatusColumn, item);
    scrollPending_ = true;
  });
}

void QtWalkHost::pause(int ms) { runtime_.pauseWithEvents(ms); }

bool QtWalkHost::listUpToDate() {
  std::lock_guard lock(mutex_);
  return queued_.empty();
}

}  // namespace velmorin
