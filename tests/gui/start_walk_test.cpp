// The whole road from the window: a link typed into the edit box, Start clicked, and the
// real walk filling the list and the folder while the window keeps running.
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "album/album_walks.h"
#include "app/main_window.h"
#include "app/qt_walk_host.h"
#include "cookies/shared_cookie_text.h"
#include "gui/table_cell.h"
#include "gui_fixture.h"
#include "support/photo_paths.h"
#include "support/recording_host.h"
#include "support/replica.h"

namespace velmorin {
namespace {

using testing::GuiRecordingRuntime;
using testing::Replica;
using testing::TempDir;
using testing::TempRunDirectory;
using testing::readFileOr;
using testing::waitUntil;

using testing::cell;

// The main window with the real originals walk behind Start; walkDone turns true when the
// walk's thread has finished (the walk still pauses after it has written the last row).
class StartWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
    sessionCookie().replace(Text(""));
    setWindowRuntime(&runtime_);
    setWalkHost(&walks_);
    MainWindowRoutines routines;
    routines.originals = [this] {
      downloadOriginals();
      walkDone_ = true;
    };
    routines.openLoginWindow = {};
    window_ = std::make_unique<MainWindow>(routines);
    runtime_.attach(window_->photoList());
    walks_.attach(window_->linkEdit());
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    setWalkHost(nullptr);
    setWindowRuntime(nullptr);
    ::unsetenv("VELMORIN_ALBUM_BASE");
  }

  // Types link into the empty link box, checks originals, clicks Start and waits for the walk.
  bool walk(const std::string& link) {
    walkDone_ = false;
    window_->linkEdit()->clear();
    QTest::keyClicks(window_->linkEdit(), QString::fromStdString(link));
    window_->originalCheck()->setChecked(true);
    QTest::mouseClick(window_->startButton(), Qt::LeftButton);
    if (!waitUntil([&] { return walkDone_.load(); }, 30000)) return false;
    // The last photos' rows and statuses were queued before the walk ended.
    return waitUntil([&] { return walks_.listUpToDate(); });
  }

  TempDir home_;
  TempRunDirectory runDirectory_;
  GuiRecordingRuntime runtime_;
  QtWalkHost walks_{runtime_};
  std::atomic<bool> walkDone_{false};
  std::unique_ptr<MainWindow> window_;
};

TEST_F(StartWalk, TypedLinkAndStartFillTheListAndTheFolder) {
  Replica replica({.photos = 4});
  ::setenv("VELMORIN_ALBUM_BASE", replica.baseUrl().c_str(), 1);
  QTableWidget* list = window_->photoList();
  ASSERT_TRUE(walk(replica.albumLink())) << "rows: " << list->rowCount();
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(cell(list, n - 1, 0), std::to_string(n));
    EXPECT_EQ(cell(list, n - 1, 1), replica.url("/large/" + std::to_string(n) + ".jpg"));
    EXPECT_EQ(
        readFileOr(testing::originalsPath(runDirectory_.path()) + "/" + std::to_string(n) + ".jpg"),
        replica.largeImage(n));
  }
}

// Links as people paste them: https, capitals in scheme and host, blanks, a query and a
// fragment. Each walks the album; the requests still go to the configured base.
TEST_F(StartWalk, EveryPastedFormOfTheLinkWalksTheAlbum) {
  Replica replica({.photos = 2});
  const std::string port = std::to_string(replica.port());
  // A host name with letters, so that its case can differ.
  ::setenv("VELMORIN_ALBUM_BASE", ("http://localhost:" + port + "/").c_str(), 1);
  const std::string album = ":" + port + "/1234567890/talbum/index";
  const std::string forms[] = {
      "http://localhost" + album,
      "https://localhost" + album,
      "HTTP://LOCALHOST" + album,
      "HtTpS://LocalHost" + album + "?from=page_100505&mod=TAB#place",
      "  https://localhost" + album + "?from=page_100505  ",
  };
  QTableWidget* list = window_->photoList();
  for (const std::string& form : forms) {
    SCOPED_TRACE(form);
    replica.clearRequests();
    const int rowsBefore = list->rowCount();
    ASSERT_TRUE(walk(form));
    const auto requests = replica.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].target.rfind("/photos/get_all?uid=1234567890/&album_id=&", 0), 0u)
        << requests[0].target;
    EXPECT_EQ(requests[0].header("Host"), "localhost:" + port);
    ASSERT_EQ(list->rowCount(), rowsBefore + 2);
    for (int n = 1; n <= 2; ++n) EXPECT_EQ(cell(list, rowsBefore + n - 1, 2), "下载成功") << n;
  }
}

}  // namespace
}  // namespace velmorin
