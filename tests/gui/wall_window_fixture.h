#pragma once
// The desktop program's window with the replica behind it, for the photo wall's tests: a
// link typed into the link box and Start walk through the window's own walk entry; the walk
// host records every page asked and every pause, and waits none of them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QTest>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/qt_walk_host.h"
#include "cookies/shared_cookie_text.h"
#include "gui/table_cell.h"
#include "gui_fixture.h"
#include "support/photo_paths.h"
#include "support/recording_host.h"
#include "support/replica.h"

namespace velmorin::testing {

// What the walk asked of its host, in order: a page's address and status, or a pause.
struct HostEvent {
  std::string page{};  // "" for a pause
  long status = 0;
  int pauseMs = -1;  // -1 for a page
};

class PauseRecordingHost : public QtWalkHost {
 public:
  using QtWalkHost::QtWalkHost;
  void pageEnded(const std::string& address, const TransferOutcome& outcome) override {
    std::lock_guard lock(mutex_);
    events_.push_back({.page = address, .status = outcome.status});
  }
  // Recorded, not waited: the pacing stays visible and the tests stay quick.
  void pause(int ms) override {
    std::lock_guard lock(mutex_);
    events_.push_back({.pauseMs = ms});
  }
  std::vector<HostEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void clearEvents() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<HostEvent> events_;
};

class WallWindowFixture : public ::testing::Test {
 protected:
  static constexpr int kPictures = 6;
  static constexpr const char* kBases[] = {"VELMORIN_ALBUM_BASE", "VELMORIN_WEB_BASE",
                                           "VELMORIN_PASSPORT_BASE", "VELMORIN_IMAGE_BASE"};

  void SetUp() override {
    ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
    for (const char* name : kBases) ::setenv(name, replica_.baseUrl().c_str(), 1);
    sessionCookie().replace(Text(""));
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
    for (const char* name : kBases) ::unsetenv(name);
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
  std::string profileLink() const { return replica_.baseUrl() + "u/" + Replica::Options().uid; }

  TempDir home_;
  TempRunDirectory runDirectory_;
  Replica replica_{{.wallPictures = kPictures, .wallPageSize = 4, .wallAlbums = 0}};
  GuiRecordingRuntime runtime_;
  PauseRecordingHost walks_{runtime_};
  std::atomic<bool> walkDone_{false};
  std::unique_ptr<MainWindow> window_;
};

}  // namespace velmorin::testing
