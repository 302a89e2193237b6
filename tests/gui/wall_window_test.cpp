// The desktop program with a profile link: typed into the link box, Start walks the user's
// photo wall into the run directory's folder through the window's own walk entry; a link
// that names no user is one failed row; an old album link walks as it always did.
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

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

constexpr int kPictures = 6;

using testing::cell;

class WallWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
    for (const char* name : {"VELMORIN_ALBUM_BASE", "VELMORIN_WEB_BASE", "VELMORIN_PASSPORT_BASE",
                             "VELMORIN_IMAGE_BASE"})
      ::setenv(name, replica_.baseUrl().c_str(), 1);
    sessionCookie().replace("");
    setWindowRuntime(&runtime_);
    setWalkHost(&walks_);
    // The window's own entries, with a flag for the test once the walk's thread is done.
    const MainWindowRoutines defaults;
    MainWindowRoutines routines;
    routines.originals = [this, entry = defaults.originals] {
      entry();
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
    for (const char* name : {"VELMORIN_ALBUM_BASE", "VELMORIN_WEB_BASE", "VELMORIN_PASSPORT_BASE",
                             "VELMORIN_IMAGE_BASE"})
      ::unsetenv(name);
  }

  bool walk(const std::string& link) {
    walkDone_ = false;
    window_->linkEdit()->clear();
    QTest::keyClicks(window_->linkEdit(), QString::fromStdString(link));
    window_->originalCheck()->setChecked(true);
    QTest::mouseClick(window_->startButton(), Qt::LeftButton);
    if (!waitUntil([&] { return walkDone_.load(); }, 60000)) return false;
    return waitUntil([&] { return walks_.listUpToDate(); });
  }
  std::string folder() const { return testing::originalsPath(runDirectory_.path()); }

  TempDir home_;
  TempRunDirectory runDirectory_;
  Replica replica_{{.wallPictures = kPictures, .wallPageSize = 4, .wallAlbums = 0}};
  GuiRecordingRuntime runtime_;
  QtWalkHost walks_{runtime_};
  std::atomic<bool> walkDone_{false};
  std::unique_ptr<MainWindow> window_;
};

TEST_F(WallWindow, AProfileLinkWalksTheWallIntoTheRunDirectory) {
  QTableWidget* list = window_->photoList();
  ASSERT_TRUE(walk(replica_.baseUrl() + "u/" + Replica::Options().uid)) << list->rowCount();
  // Pictures 1..6 in wall order, the live photo's video right after its still.
  std::vector<std::string> expected;
  for (int n = 1; n <= kPictures; ++n) {
    expected.push_back(Replica::wallPid(n) + "." + Replica::wallExtension(n));
    if (n == 5) expected.push_back(Replica::wallPid(n) + ".mov");
  }
  ASSERT_EQ(list->rowCount(), static_cast<int>(expected.size()));
  for (int row = 0; row < list->rowCount(); ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(cell(list, row, 0), std::to_string(row + 1));
    const std::string address = cell(list, row, 1);
    EXPECT_EQ(address.substr(address.rfind('/') + 1, expected[row].size()), expected[row]);
    EXPECT_EQ(cell(list, row, 2), "下载成功");
    EXPECT_TRUE(std::filesystem::exists(folder() + "/" + expected[row]));
  }
  EXPECT_TRUE(readFileOr(folder() + "/" + expected[0]) == Replica::wallImage(1, true));
  if (const char* shot = std::getenv("VELMORIN_TEST_SCREENSHOT")) window_->grab().save(shot);
}

TEST_F(WallWindow, ALinkThatNamesNoUserIsOneFailedRow) {
  for (const std::string path : {"p/1008088f3e1b7a9c2d4e6f", "nosuchname"}) {
    SCOPED_TRACE(path);
    window_->photoList()->setRowCount(0);
    const std::string link = replica_.baseUrl() + path;
    ASSERT_TRUE(walk(link));
    QTableWidget* list = window_->photoList();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(cell(list, 0, 1), link);
    EXPECT_EQ(cell(list, 0, 2), "下载失败");
  }
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(folder(), ec));
}

TEST_F(WallWindow, AnOldAlbumLinkKeepsItsWalk) {
  ASSERT_TRUE(walk(replica_.albumLink()));
  QTableWidget* list = window_->photoList();
  ASSERT_EQ(list->rowCount(), Replica::Options().photos);
  EXPECT_EQ(cell(list, 0, 1), replica_.url("/large/1.jpg"));
  for (const auto& request : replica_.requests())
    EXPECT_EQ(request.target.rfind("/ajax/", 0), std::string::npos) << request.target;
}

}  // namespace
}  // namespace velmorin
