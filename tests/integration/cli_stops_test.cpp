// Where velmorin-cli's walk stops and what it says then: a page that failed after its
// retries or held nothing is said as what it was, and the walk asks nothing after it; a
// large-image page that failed fails its photo with its address; a full disk stops the walk
// (an album's or a photo wall's) at once, and every photo said to be saved is on disk and in
// the record.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "album/archive/download_record.h"
#include "album/archive/sha256.h"
#include "cli_fixture.h"
#include "raw_album.h"
#include "support/child_process.h"
#include "support/photo_paths.h"
#include "support/test_paths.h"

#include <nlohmann/json.hpp>

namespace velmorin {
namespace {

using testing::ChildOutcome;
using testing::RawAlbum;
using testing::RawConnection;
using testing::RawRequest;

using testing::jsonAnswer;
using testing::statusAnswer;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The record of folder, opened from a copy in copyFolder: the full disk leaves it no room.
std::unique_ptr<DownloadRecord> recordCopiedFrom(const std::string& folder,
                                                 const std::string& copyFolder,
                                                 std::string* error) {
  for (const char* suffix : {"", "-wal"}) {
    const std::string name = std::string(DownloadRecord::fileName()) + suffix;
    std::error_code ec;
    std::filesystem::copy_file(std::filesystem::path(folder) / name,
                               std::filesystem::path(copyFolder) / name, ec);
  }
  return DownloadRecord::open(copyFolder, error);
}

class CliStops : public ::testing::Test {
 protected:
  ChildOutcome download(const RawAlbum& album, std::vector<std::string> extra = {}) {
    extra.insert(extra.end(), {"--dest", dest_.path(), album.link()});
    return testing::runCli(extra, {"XDG_DATA_HOME=" + home_.path(),
                                   "VELMORIN_ALBUM_BASE=" + album.base(), "VELMORIN_BACKOFF_MS=5"});
  }
  void emptyDest() const {
    for (const auto& entry : std::filesystem::directory_iterator(dest_.path()))
      std::filesystem::remove_all(entry.path());
  }
  bool destIsEmpty() const { return std::filesystem::is_empty(dest_.path()); }

  testing::TempDir home_, dest_;
};

TEST_F(CliStops, APageThatGaveNothingIsSaidAsWhatItWasAndEndsTheWalk) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string path;  // the page that fails
    RawAlbum::Fault fault;
    std::string reason;    // after "the album yielded no photo: "
    std::string notAsked;  // a page the walk must not ask after it
  } cases[] = {
      {"listing 503 after its retries",
       {},
       RawAlbum::listingPath(),
       statusAnswer(503),
       "the album listing answered HTTP 503 Service Unavailable 4 times",
       RawAlbum::detailPath()},
      {"listing 503 without retries",
       {"--retries", "0"},
       RawAlbum::listingPath(),
       statusAnswer(503),
       "the album listing answered HTTP 503 Service Unavailable once",
       RawAlbum::detailPath()},
      {"listing 404",
       {},
       RawAlbum::listingPath(),
       statusAnswer(404),
       "the album listing answered HTTP 404 Not Found once",
       RawAlbum::detailPath()},
      {"missing album",
       {},
       RawAlbum::listingPath(),
       jsonAnswer(R"({"result":true,"data":{"total":0,"photo_list":[]},"code":0})"),
       "the listing says the album of user 77 holds no photo: it is empty or does not exist",
       RawAlbum::detailPath()},
      {"listing refused",
       {},
       RawAlbum::listingPath(),
       jsonAnswer(R"({"result":false,"code":"100001","msg":"login required","data":[]})"),
       "there is no login (the service said \"login required\", code 100001)",
       RawAlbum::detailPath()},
      {"detail 503 after its retries",
       {"--retries", "2"},
       RawAlbum::detailPath(),
       statusAnswer(503),
       "the album's detail page answered HTTP 503 Service Unavailable 3 times",
       RawAlbum::largePagePath()},
      {"detail without ids",
       {},
       RawAlbum::detailPath(),
       statusAnswer(200),
       "the album's detail page " + std::string("http://") + "127.0.0.1",
       RawAlbum::largePagePath()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawAlbum album;
    for (int i = 0; i < 8; ++i) album.queue(c.path, c.fault);
    emptyDest();
    const ChildOutcome o = download(album, c.options);
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(contains(o.err, "velmorin-cli: the album yielded no photo: " + c.reason)) << o.err;
    EXPECT_FALSE(contains(o.err, "probably not valid")) << o.err;
    EXPECT_TRUE(album.requestsOf(c.notAsked).empty());
    EXPECT_TRUE(album.requestsOf(RawAlbum::imagePath()).empty());
    // A walk that yielded nothing leaves no photo folder behind, nor one for the other mode.
    EXPECT_TRUE(destIsEmpty()) << c.name;
  }
}

// The previews walk asks listing pages until the album ends: one that failed, or a first one
// that holds nothing, ends it with what it said instead of asking the pages after it.
TEST_F(CliStops, ThePreviewsWalkStopsAtAListingThatGaveNothing) {
  const struct {
    const char* name;
    RawAlbum::Fault fault;
    std::string reason;
    size_t listings;  // listing requests in all
  } cases[] = {
      {"503", statusAnswer(503), "the album listing answered HTTP 503 Service Unavailable 4 times",
       4},
      {"refused", jsonAnswer(R"({"result":false,"code":"100001","msg":"login required"})"),
       "there is no login (the service said \"login required\", code 100001)", 1},
      {"empty album", jsonAnswer(R"({"result":true,"data":{"total":0,"photo_list":[]}})"),
       "the listing says the album of user 77 holds no photo", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawAlbum album;
    for (int i = 0; i < 8; ++i) album.queue(RawAlbum::listingPath(), c.fault);
    emptyDest();
    const ChildOutcome o = download(album, {"--previews"});
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(contains(o.err, "velmorin-cli: the album yielded no photo: " + c.reason)) << o.err;
    EXPECT_EQ(album.requestsOf(RawAlbum::listingPath()).size(), c.listings);
    EXPECT_TRUE(destIsEmpty());
  }
}

TEST_F(CliStops, ALargeImagePageThatFailedFailsItsPhotoWithItsAddress) {
  const struct {
    const char* name;
    RawAlbum::Fault fault;
    std::string words;  // after the page's address
  } cases[] = {
      {"404", statusAnswer(404), " answered HTTP 404 Not Found once"},
      {"503 after its retries", statusAnswer(503),
       " answered HTTP 503 Service Unavailable 4 times"},
      {"no image address", statusAnswer(200), " holds no image address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawAlbum album;
    for (int i = 0; i < 8; ++i) album.queue(RawAlbum::largePagePath(), c.fault);
    emptyDest();
    const ChildOutcome o = download(album);
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_EQ(o.out, "1\t\t" + testing::kFailed + "\n");
    const std::string page = album.base() + RawAlbum::largePagePath().substr(1);
    EXPECT_TRUE(contains(o.err, "velmorin-cli: photo 1: the large-image page " + page + c.words))
        << o.err;
    EXPECT_FALSE(contains(o.err, "not sent")) << o.err;
    // A run with failures tells how to ask again, from any folder.
    EXPECT_TRUE(contains(o.err, "velmorin-cli: to resume: " + testing::cliPath() + " --dest " +
                                    dest_.path() + " " + album.link() + "\n"))
        << o.err;
    EXPECT_TRUE(album.requestsOf(RawAlbum::imagePath()).empty());
  }
}

// The previews walk saves into its own folder only; the originals folder is not made.
TEST_F(CliStops, AWalkMakesOnlyItsOwnPhotoFolder) {
  for (const bool previews : {false, true}) {
    SCOPED_TRACE(previews ? "previews" : "originals");
    testing::Replica replica({.photos = 2});
    emptyDest();
    std::vector<std::string> args{"--dest", dest_.path(), replica.albumLink()};
    if (previews) args.insert(args.begin(), "--previews");
    const ChildOutcome o = testing::runCli(
        args, {"XDG_DATA_HOME=" + home_.path(), "VELMORIN_ALBUM_BASE=" + replica.baseUrl()});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    const std::string uid = testing::Replica::Options().uid;
    EXPECT_EQ(std::filesystem::exists(testing::originalsPath(dest_.path(), uid)), !previews);
    EXPECT_EQ(std::filesystem::exists(testing::previewsPath(dest_.path(), uid)), previews);
  }
}

// A tmpfs of its own, unmounted at the end; empty when mounting is refused.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& folder, const std::string& size) : folder_(folder) {
    const std::string options = "size=" + size;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
      mounted_ = true;
    else
      why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string folder_, why_;
  bool mounted_ = false;
};

// The photo wall writes its images as they arrive: a disk that fills stops the wall walk as
// it stops an album's, with the cause, no temporary file left and the rest not asked.
TEST_F(CliStops, AFullDiskStopsTheWallWalk) {
  testing::TempDir mountPoint;
  SmallDisk disk(mountPoint.path(), "120k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
  // 45 pictures of up to 10 KiB: the disk holds a few of them and the record.
  testing::Replica replica({.wallPictures = 45, .wallAlbums = 0});
  const std::string base = replica.baseUrl();
  const ChildOutcome o = testing::runCli(
      {"--sleep-request", "0", "--dest", mountPoint.path(),
       base + "u/" + testing::Replica::Options().uid},
      {"XDG_DATA_HOME=" + home_.path(), "VELMORIN_WEB_BASE=" + base,
       "VELMORIN_PASSPORT_BASE=" + base, "VELMORIN_IMAGE_BASE=" + base});
  EXPECT_EQ(o.exitCode, 1) << o.err;
  EXPECT_TRUE(contains(o.err, "the walk stopped before the album's end: no space left on device"))
      << o.err;
  const auto rows = testing::lines(o.out);
  EXPECT_LT(rows.size(), 45u) << o.out;
  size_t imagesAsked = 0;
  for (const auto& r : replica.requests()) imagesAsked += r.target.rfind("/large/", 0) == 0;
  EXPECT_LT(imagesAsked, 45u);
  const std::string folder = testing::originalsPath(mountPoint.path(),
                                                    testing::Replica::Options().uid);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file stayed";
}

TEST_F(CliStops, AFullDiskStopsTheWalkAtOnceAndNothingUnsavedIsSaidSaved) {
  testing::TempDir mountPoint;
  SmallDisk disk(mountPoint.path(), "1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
  // 12 photos of 200 KB: the disk holds about four of them.
  testing::Replica replica({.photos = 12, .imageBytes = 200 * 1024});
  const std::string report = home_.path() + "/report.jsonl";
  const ChildOutcome o = testing::runCli(
      {"--dest", mountPoint.path(), "--report", report, replica.albumLink()},
      {"XDG_DATA_HOME=" + home_.path(), "VELMORIN_ALBUM_BASE=" + replica.baseUrl()});
  EXPECT_EQ(o.exitCode, 1) << o.err;
  EXPECT_TRUE(contains(o.err, "no space left on device")) << o.err;
  EXPECT_TRUE(contains(o.err, "the walk stopped before the album's end: no space left on device"))
      << o.err;
  const auto rows = testing::lines(o.out);
  ASSERT_GE(rows.size(), 2u) << o.out;
  ASSERT_LT(rows.size(), 12u) << o.out;
  // The last row is the photo the disk refused; no photo is asked after it.
  EXPECT_NE(rows.back().find(testing::kFailed), std::string::npos) << rows.back();
  size_t imagesAsked = 0;
  for (const auto& r : replica.requests()) imagesAsked += r.target.rfind("/large/", 0) == 0;
  EXPECT_EQ(imagesAsked, rows.size());
  const std::string folder = testing::originalsPath(mountPoint.path(),
                                                    testing::Replica::Options().uid);
  // The record, read from a copy off the full disk, vouches for every photo said saved.
  testing::TempDir copy;
  std::string error;
  const auto record = recordCopiedFrom(folder, copy.path(), &error);
  ASSERT_TRUE(record) << error;
  const auto reportLines = testing::lines(testing::readFileOr(report, ""));
  ASSERT_EQ(reportLines.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string file = folder + "/" + std::to_string(i + 1) + ".jpg";
    const bool saidSaved = rows[i].find(testing::kOk) != std::string::npos;
    EXPECT_EQ(saidSaved, contains(reportLines[i], "\"outcome\":\"saved\"")) << reportLines[i];
    EXPECT_EQ(record->find(static_cast<int>(i) + 1).has_value(), saidSaved) << rows[i];
    if (saidSaved) {
      EXPECT_EQ(testing::readFileOr(file, ""), replica.largeImage(static_cast<int>(i) + 1)) << file;
    }
  }
}

// A photo wall fetches its pictures on four connections: the picture the disk refused stops
// the walk, only the pictures already being fetched on the other connections end after it,
// no picture is asked after that, and every picture said saved is whole on disk and in the
// record.
TEST_F(CliStops, AFullDiskStopsAWallWalkAtOnce) {
  constexpr size_t kConnections = 4;
  testing::TempDir mountPoint;
  SmallDisk disk(mountPoint.path(), "1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
  // 400 pictures of 2-10 KiB and 80 videos: far more than the disk holds.
  testing::Replica replica({.photos = 1, .wallPictures = 400, .wallPageSize = 20, .wallAlbums = 0});
  const std::string uid = testing::Replica::Options().uid;
  const std::string report = home_.path() + "/report.jsonl";
  const ChildOutcome o = testing::runCli(
      {"--sleep-request", "0", "--dest", mountPoint.path(), "--report", report,
       replica.baseUrl() + "u/" + uid},
      {"XDG_DATA_HOME=" + home_.path(), "VELMORIN_WEB_BASE=" + replica.baseUrl(),
       "VELMORIN_PASSPORT_BASE=" + replica.baseUrl(), "VELMORIN_IMAGE_BASE=" + replica.baseUrl()});
  EXPECT_EQ(o.exitCode, 1) << o.err;
  EXPECT_TRUE(contains(o.err, "the walk stopped before the album's end: no space left on device"))
      << o.err;
  const auto rows = testing::lines(o.out);
  ASSERT_GE(rows.size(), 2u) << o.out;
  ASSERT_LT(rows.size(), 300u) << o.out;
  size_t firstFailed = rows.size();
  for (size_t i = 0; i < rows.size() && firstFailed == rows.size(); ++i)
    if (contains(rows[i], testing::kFailed)) firstFailed = i;
  ASSERT_LT(firstFailed, rows.size()) << o.out;
  EXPECT_LE(rows.size() - firstFailed - 1, kConnections - 1) << o.out;
  // Every picture asked has its row: nothing waiting was asked after the stop.
  size_t asked = 0;
  for (const auto& r : replica.requests())
    asked += r.target.rfind("/large/", 0) == 0 || r.target.rfind("/video/", 0) == 0;
  EXPECT_EQ(asked, rows.size());

  const std::string folder = mountPoint.path() + "/新浪图片/" + uid + "/原图";
  testing::TempDir copy;
  std::string error;
  const auto record = recordCopiedFrom(folder, copy.path(), &error);
  ASSERT_TRUE(record) << error;
  const auto reportLines = testing::lines(testing::readFileOr(report, ""));
  ASSERT_EQ(reportLines.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const nlohmann::json line = nlohmann::json::parse(reportLines[i]);
    const bool saidSaved = contains(rows[i], testing::kOk);
    EXPECT_EQ(saidSaved, line["outcome"] == "saved") << reportLines[i];
    if (!saidSaved) continue;
    const std::string file = line["file"].get<std::string>();
    const auto rowsOfImage = record->rowsOfImage(line["image_name"].get<std::string>(), 0);
    ASSERT_EQ(rowsOfImage.size(), 1u) << file;
    EXPECT_EQ(rowsOfImage[0].sha256, line["sha256"]) << file;
    const std::string bytes = testing::readFileOr(file, "");
    EXPECT_EQ(sha256Hex(bytes.data(), bytes.size()), line["sha256"]) << file;
  }
  // No temporary file stays on the full disk.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

}  // namespace
}  // namespace velmorin
