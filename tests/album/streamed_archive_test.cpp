// A streamed photo put in place: its SHA-256 taken as the bytes are written (tries begun
// again leave no trace in it), and a file that cannot be written failing with the same causes
// as a photo written from memory, a full disk among them.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "album/archive/photo_archive.h"
#include "album/archive/sha256.h"
#include "album/streamed_answer.h"
#include "support/recording_host.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;

// Digests published with SHA-256 (FIPS 180-2 examples).
constexpr const char* kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr const char* kMillionA =
    "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";

TEST(Sha256Stream, GivesTheKnownDigestWhateverThePieces) {
  const std::string million(1000000, 'a');
  struct Case {
    const char* what;
    std::vector<std::string> before;  // added, then dropped by a restart ({} = no restart)
    std::vector<std::string> pieces;
    const char* digest;
  } cases[] = {
      {"nothing", {}, {}, kEmpty},
      {"one piece", {}, {"abc"}, kAbc},
      {"byte by byte", {}, {"a", "b", "c"}, kAbc},
      {"after a restart", {"a cut try's bytes"}, {"ab", "c"}, kAbc},
      {"large, in uneven pieces",
       {},
       {million.substr(0, 1), million.substr(1, 65535), million.substr(65536)},
       kMillionA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sha256Stream digest;
    for (const std::string& piece : c.before) digest.add(piece.data(), piece.size());
    if (!c.before.empty()) digest.restart();
    for (const std::string& piece : c.pieces) digest.add(piece.data(), piece.size());
    EXPECT_EQ(digest.hex(), c.digest);
    EXPECT_EQ(digest.hex(), c.digest) << "asked twice";
  }
}

// A streamed answer written over two tries: the file and its row hold the last try only,
// and the digest placed is that of the file's bytes.
TEST(PlaceArchived, TheDigestIsTakenAsTheFileIsWritten) {
  testing::TempDir dir;
  const PhotoJob job{.number = 1,
                     .address = "https://img.example/large/p1.jpg",
                     .photoId = "p1",
                     .file = fs::path(dir.path()) / "p1.jpg"};
  StreamedAnswer answer(job.file);
  ASSERT_TRUE(answer.restart());
  ASSERT_TRUE(answer.write("first try, cut", 14));
  ASSERT_TRUE(answer.restart());
  const std::string million(1000000, 'a');
  for (size_t at = 0; at < million.size(); at += 4096)
    ASSERT_TRUE(answer.write(million.data() + at, std::min<size_t>(4096, million.size() - at)));
  EXPECT_EQ(answer.sha256(), kMillionA);
  std::string warning;
  const PhotoResult placed = placeArchived(nullptr, job, answer.file(), answer.sha256(), &warning);
  EXPECT_EQ(placed.status, PhotoStatus::saved) << placed.cause;
  EXPECT_EQ(placed.sha256, kMillionA);
  EXPECT_EQ(placed.size, 1000000);
  EXPECT_TRUE(testing::readFileOr(job.file.string(), "") == million);
  EXPECT_EQ(warning, "");
}

// A tmpfs of its own, unmounted at the end; not mounted when mounting is refused.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const std::string& size) : folder_(folder) {
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string folder_, why_;
  bool mounted_ = false;
};

// Each way the file cannot be written: the streamed photo fails as the photo written from
// memory does, with the same words and the same full-disk flag.
TEST(PlaceArchived, WriteFailuresGiveWriteArchivedsCauses) {
  struct Case {
    const char* what;
    std::string folder;  // under the test's folder; "disk" is a 64 KiB tmpfs
    std::string name;    // the photo's file name; a folder of that name already there
    bool nameTaken;
    std::string cause;
    bool diskFull;
  } cases[] = {
      {"the folder is gone", "gone", "p.jpg", false,
       "cannot write the file: No such file or directory", false},
      {"a folder holds the photo's name", "here", "p.jpg", true,
       "cannot write the file: Is a directory", false},
      {"the disk is full", "disk", "p.jpg", false, "cannot write the file: no space left on device",
       true},
  };
  const Bytes data(256 * 1024, 0x5A);
  std::string unmounted;  // why the full-disk row could not run
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const fs::path folder = fs::path(dir.path()) / c.folder;
    std::optional<SmallDisk> disk;
    if (c.folder != "gone") fs::create_directory(folder);
    if (c.folder == "disk") {
      disk.emplace(folder.string(), "64k");
      if (!disk->mounted()) {
        unmounted = disk->why();
        continue;
      }
    }
    if (c.nameTaken) fs::create_directories(folder / c.name / "inside");
    const PhotoJob job{.number = 1,
                       .address = "https://img.example/large/" + c.name,
                       .photoId = "p",
                       .file = folder / c.name};

    std::string warning;
    const PhotoResult written = writeArchived(nullptr, job, data, &warning);
    StreamedAnswer answer(job.file);
    answer.restart();
    for (size_t at = 0; at < data.size(); at += 16384)
      if (!answer.write(reinterpret_cast<const char*>(data.data()) + at, 16384)) break;
    const PhotoResult placed = placeArchived(nullptr, job, answer.file(), answer.sha256(),
                                             &warning);

    for (const PhotoResult& r : {written, placed}) {
      EXPECT_EQ(r.status, PhotoStatus::failed);
      EXPECT_EQ(r.cause, c.cause);
      EXPECT_EQ(r.diskFull, c.diskFull);
    }
    EXPECT_EQ(warning, "");
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
      EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file stayed";
  }
  if (!unmounted.empty()) GTEST_SKIP() << "the full-disk row needs a tmpfs: " << unmounted;
}

}  // namespace
}  // namespace velmorin
