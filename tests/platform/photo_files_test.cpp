// Photo files on disk: whole files or none, temporary files that a later walk may remove only
// when no writer holds them, and the clean-up of a process that is about to end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/photo_files.h"
#include "support/held_file.h"
#include "support/recording_host.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::readFileOr;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PhotoFiles, TemporaryNamesAreOursOnly) {
  // The one place the tests spell the pattern; the other tests ask temporaryPhotoName.
  EXPECT_EQ(temporaryPhotoName("1.jpg", 123456789), ".1.jpg.123456789.part");
  const struct {
    std::string name;
    bool ours;
  } cases[] = {
      {temporaryPhotoName("1.jpg", 123456789), true},
      {temporaryPhotoName("31.jpg", 7), true},
      {temporaryPhotoName("x.jpg", 0), true},
      {temporaryPhotoName("新.jpg", 999999999), true},
      {".x.part", false},         // a browser's partial download
      {"1.jpg.123.part", false},  // not hidden
      {".1.jpg.part", false},     // no number
      {".1.jpg.12a.part", false},
      {"..123.part", false},  // no photo name
      {".1.jpg.123456789.part~", false},
      {".1.jpg.123.crdownload", false},
      {"1.jpg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isTemporaryPhotoName(c.name), c.ours) << c.name;
}

TEST(PhotoFiles, WriteReplacesTheFileWholeAndLeavesNothingElse) {
  TempDir dir;
  const std::string target = dir.path() + "/1.jpg";
  std::ofstream(target) << "old photo";
  const mode_t mask = ::umask(022);
  const bool written = writePhotoFile(target, bytesOf("new photo"));
  ::umask(mask);
  ASSERT_TRUE(written);
  EXPECT_EQ(readFileOr(target), "new photo");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"1.jpg"});
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0644u) << "a photo is readable by others, as any download";

  // A folder that is gone: nothing written, nothing left.
  EXPECT_FALSE(writePhotoFile(dir.path() + "/missing/2.jpg", bytesOf("x")));
  // A folder that is a file now.
  std::ofstream(dir.path() + "/plain") << "a file";
  EXPECT_FALSE(writePhotoFile(dir.path() + "/plain/3.jpg", bytesOf("x")));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"1.jpg", "plain"}));
}

using testing::HeldFile;

TEST(PhotoFiles, CleanerRemovesOnlyStaleTemporaryFiles) {
  TempDir dir;
  const std::string& d = dir.path();
  for (const std::string& name :
       {temporaryPhotoName("1.jpg", 111), temporaryPhotoName("2.jpg", 222222222),
        std::string(".x.part"), std::string("notes.txt"), std::string("3.jpg"),
        std::string("1.jpg.444.part")})
    std::ofstream(fs::path(d) / name) << "left here";
  const std::string live = temporaryPhotoName("5.jpg", 555);
  const std::string folder = temporaryPhotoName("6.jpg", 666);
  const std::string link = temporaryPhotoName("7.jpg", 777);
  HeldFile held(d + "/" + live);
  fs::create_directory(d + "/" + folder);            // not a file
  fs::create_symlink(d + "/3.jpg", d + "/" + link);  // not followed

  removeStaleTemporaryPhotos(d);
  std::vector<std::string> left = {live,    folder,     link, ".x.part", "1.jpg.444.part",
                                   "3.jpg", "notes.txt"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(namesIn(d), left);
  EXPECT_EQ(readFileOr(d + "/3.jpg"), "left here");
  removeStaleTemporaryPhotos(d + "/no such folder");  // nothing to do, no failure
}

// A writer stopped while its temporary file has a name: the file is locked the whole time,
// so a cleaner leaves it alone, and the writer's photo lands once it goes on.
int observerPipe[2];
int resumePipe[2];
void stopHere(const std::string& temp) {
  [[maybe_unused]] auto w = ::write(observerPipe[1], temp.data(), temp.size());
  char go = 0;
  [[maybe_unused]] auto r = ::read(resumePipe[0], &go, 1);
}

TEST(PhotoFiles, CleanerNeverTakesTheFileOfARunningWriter) {
  TempDir dir;
  ASSERT_EQ(::pipe(observerPipe), 0);
  ASSERT_EQ(::pipe(resumePipe), 0);
  setTemporaryPhotoObserver(stopHere);
  bool written = false;
  std::thread writer([&] { written = writePhotoFile(dir.path() + "/4.jpg", bytesOf("photo 4")); });
  char path[4096] = {};
  ASSERT_GT(::read(observerPipe[0], path, sizeof path - 1), 0);
  setTemporaryPhotoObserver(nullptr);
  EXPECT_TRUE(isTemporaryPhotoName(fs::path(path).filename().string())) << path;
  EXPECT_EQ(readFileOr(path), "photo 4") << "flushed before it got its name";

  removeStaleTemporaryPhotos(dir.path());
  EXPECT_TRUE(fs::exists(path)) << "a live writer's file was removed";

  ASSERT_EQ(::write(resumePipe[1], "g", 1), 1);
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"4.jpg"});
  EXPECT_EQ(readFileOr(dir.path() + "/4.jpg"), "photo 4");
  for (int fd : {observerPipe[0], observerPipe[1], resumePipe[0], resumePipe[1]}) ::close(fd);
}

// stopPhotoWrites in a process whose walk stands between naming and rename: that file goes,
// the earlier photo stays, and temporary files of other programs (or other runs) stay too.
TEST(PhotoFiles, StoppingRemovesOnlyThisProcesssTemporaryFiles) {
  TempDir dir;
  const std::string& d = dir.path();
  std::ofstream(d + "/8.jpg") << "earlier photo";
  std::ofstream(d + "/.x.part") << "a browser's";
  const std::string otherRun = temporaryPhotoName("9.jpg", 999);
  std::ofstream(d + "/" + otherRun) << "another run's";
  ASSERT_EQ(::pipe(observerPipe), 0);
  ASSERT_EQ(::pipe(resumePipe), 0);

  const pid_t child = ::fork();
  if (child == 0) {
    setTemporaryPhotoObserver(stopHere);
    std::thread([&] { writePhotoFile(d + "/8.jpg", bytesOf("new photo")); }).detach();
    char path[4096] = {};
    if (::read(observerPipe[0], path, sizeof path - 1) <= 0) _exit(3);
    if (!fs::exists(path)) _exit(4);
    stopPhotoWrites();
    _exit(fs::exists(path) ? 5 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<std::string> left = {otherRun, ".x.part", "8.jpg"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(namesIn(d), left);
  EXPECT_EQ(readFileOr(d + "/8.jpg"), "earlier photo");
  for (int fd : {observerPipe[0], observerPipe[1], resumePipe[0], resumePipe[1]}) ::close(fd);
}

}  // namespace
}  // namespace velmorin
