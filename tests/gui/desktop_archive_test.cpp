// The desktop program's walks keep the download record beside their photos, wherever the
// run directory is: velmorin-cli --skip-existing --flat over the same folder then keeps every
// photo and asks no image. Two desktop walks at once share one record.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QLineEdit>
#include <QTableWidget>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "album/album_walks.h"
#include "album/photo_folders.h"
#include "app/qt_walk_host.h"
#include "gui/table_cell.h"
#include "gui_fixture.h"
#include "support/child_process.h"
#include "support/photo_paths.h"
#include "support/recording_host.h"
#include "support/replica.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using testing::ChildOutcome;
using testing::GuiRecordingRuntime;
using testing::Replica;
using testing::readFileOr;
using testing::waitUntil;

using testing::cell;

// The report lines of photos kept because the folder's record vouched for them.
int recordedKeeps(const std::string& report) {
  const std::string text = readFileOr(report);
  const std::string mark =
      R"("outcome":"kept","cause":"same image, size and checksum as recorded")";
  int count = 0;
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) ++count;
  return count;
}

// The desktop program's window pieces over a run directory whose names lie outside code
// page 936 and hold a backslash and a space, with HOME under it.
class DesktopArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    root = temp.path() + "/zoë Łukasz/x\\y";
    fs::create_directories(root + "/home");
    ::setenv("VELMORIN_RUN_DIRECTORY", root.c_str(), 1);
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);
    for (const auto& level : photoFolderLevels(runtime.runDirectory())) fs::create_directory(level);
    runtime.attach(&list);
    host.attach(&edit);
    setWalkHost(&host);
  }
  void TearDown() override {
    setWalkHost(nullptr);
    ::unsetenv("VELMORIN_RUN_DIRECTORY");
    ::unsetenv("VELMORIN_ALBUM_BASE");
    ::setenv("HOME", home.c_str(), 1);
  }

  // Runs the walks on threads of their own, as Start does, while the window thread runs.
  bool walk(const std::vector<void (*)()>& walks) {
    std::atomic<int> done{0};
    for (auto* w : walks)
      std::thread([w, &done] {
        w();
        ++done;
      }).detach();
    const bool ended = waitUntil([&] { return done.load() == static_cast<int>(walks.size()); },
                                 60000);
    // The last photos' rows and statuses were queued before the walks ended.
    return ended && waitUntil([&] { return host.listUpToDate(); });
  }

  std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/root";
  testing::TempDir temp;
  std::string root;
  GuiRecordingRuntime runtime;
  QtWalkHost host{runtime};
  QLineEdit edit;
  QTableWidget list{0, 3};
};

TEST_F(DesktopArchive, TheCliResumesADesktopFolderWithoutAskingAnImage) {
  const struct {
    const char* name;
    void (*walk)();
    const char* cliKind;  // "" for originals
    std::string (*folder)(const std::string&, const std::string&);
    const char* imagePrefix;
  } cases[] = {
      {"originals", downloadOriginals, "", testing::originalsPath, "/large/"},
      {"previews", downloadPreviews, "--previews", testing::previewsPath, "/mw690/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Replica replica({.photos = 4});
    ::setenv("VELMORIN_ALBUM_BASE", replica.baseUrl().c_str(), 1);
    edit.setText(QString::fromStdString(replica.albumLink()));
    list.setRowCount(0);
    ASSERT_TRUE(walk({c.walk}));

    const std::string folder = c.folder(root, "");
    ASSERT_EQ(list.rowCount(), 4);
    for (int n = 1; n <= 4; ++n) {
      EXPECT_EQ(cell(list, n - 1, 0), std::to_string(n));
      EXPECT_EQ(cell(list, n - 1, 2), "下载成功");
      EXPECT_TRUE(fs::is_regular_file(folder + "/" + std::to_string(n) + ".jpg")) << n;
    }
    EXPECT_TRUE(fs::is_regular_file(folder + "/download-record.sqlite"));

    replica.clearRequests();
    const std::string report = temp.path() + "/" + c.name + ".jsonl";
    std::vector<std::string> args = {"--skip-existing", "--flat", "--report", report,
                                     "--dest",          root};
    if (*c.cliKind != '\0') args.push_back(c.cliKind);
    args.push_back(replica.albumLink());
    const ChildOutcome o = testing::runCli(args);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.err.find("4 photos: 0 saved, 4 kept, 0 failed; files in " + folder + "\n"),
              std::string::npos)
        << o.err;
    int images = 0;
    for (const auto& r : replica.requests()) images += r.target.rfind(c.imagePrefix, 0) == 0;
    EXPECT_EQ(images, 0);
    // Kept on the record's word, not by the rule for folders without one.
    EXPECT_EQ(recordedKeeps(report), 4) << readFileOr(report);
  }
}

TEST_F(DesktopArchive, TwoWalksAtOnceBothSaveAndRecordEveryPhoto) {
  Replica replica({.photos = 20});
  ::setenv("VELMORIN_ALBUM_BASE", replica.baseUrl().c_str(), 1);
  edit.setText(QString::fromStdString(replica.albumLink()));
  ASSERT_TRUE(walk({downloadOriginals, downloadOriginals}));
  ASSERT_EQ(list.rowCount(), 40);
  for (int row = 0; row < 40; ++row) EXPECT_EQ(cell(list, row, 2), "下载成功") << row;
  // The record vouches for every file: a resume keeps them all.
  replica.clearRequests();
  const std::string report = temp.path() + "/resume.jsonl";
  const ChildOutcome o = testing::runCli(
      {"--skip-existing", "--flat", "--report", report, "--dest", root, replica.albumLink()});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_NE(o.err.find("20 photos: 0 saved, 20 kept, 0 failed"), std::string::npos) << o.err;
  EXPECT_EQ(recordedKeeps(report), 20) << readFileOr(report);
  for (int n = 1; n <= 20; ++n)
    EXPECT_EQ(readFileOr(testing::originalsPath(root) + "/" + std::to_string(n) + ".jpg"),
              replica.largeImage(n));
}

}  // namespace
}  // namespace velmorin
