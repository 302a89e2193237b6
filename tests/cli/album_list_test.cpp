// -i FILE: which lines of a list are album links.
#include "cli/album_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/recording_host.h"

namespace velmorin {
namespace {

using testing::TempDir;

TEST(AlbumList, OneLinkPerLineWithoutBlanksOrComments) {
  TempDir dir;
  const std::string path = dir.path() + "/albums.txt";
  // Binary mode writes each "\r\n" as those two bytes, so the reader itself has to handle the CRLF
  // endings and the UTF-8 byte-order mark before the first comment.
  std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF# albums to keep\r\n"
                                        << "http://photo.example/1/talbum/index\r\n"
                                        << "\r\n"
                                        << "   \t \n"
                                        << "  http://photo.example/2/talbum/index  \n"
                                        << "\t# http://photo.example/commented/talbum/index\n"
                                        << "not a link, still a line\n"
                                        << "http://photo.example/3/talbum/index#top";
  std::vector<ListedLink> links;
  std::string error;
  ASSERT_TRUE(readAlbumList(path, &links, &error)) << error;
  // Pairs are compared so that a failure shows each entry's 1-based line number beside its text.
  std::vector<std::pair<int, std::string>> read;
  for (const ListedLink& entry : links) read.emplace_back(entry.line, entry.link);
  EXPECT_EQ(read, (std::vector<std::pair<int, std::string>>{
                      {2, "http://photo.example/1/talbum/index"},
                      {5, "http://photo.example/2/talbum/index"},
                      {7, "not a link, still a line"},
                      {8, "http://photo.example/3/talbum/index#top"}}));
}

// A line is held up to the cap; the rest of a longer one is read past without being kept,
// and the lines after it are read as usual.
TEST(AlbumList, ALineOverTheCapIsMarkedAndTheRestReadOn) {
  TempDir dir;
  const std::string path = dir.path() + "/albums.txt";
  // Three lengths: exactly the cap is kept whole, one byte over is marked, and 50 << 20 bytes (50
  // MiB) shows that a huge line is never held in memory.
  const struct {
    size_t length;
    bool tooLong;
  } cases[] = {{kAlbumListLineCap, false}, {kAlbumListLineCap + 1, true}, {50 << 20, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // Each case reopens the file, which truncates it, so every case starts from the same
    // three-line layout.
    std::ofstream(path, std::ios::binary) << "http://photo.example/1/talbum/index\n"
                                          << std::string(c.length, '7') << "\n"
                                          << "http://photo.example/3/talbum/index\n";
    std::vector<ListedLink> links;
    std::string error;
    ASSERT_TRUE(readAlbumList(path, &links, &error)) << error;
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[1].line, 2);
    EXPECT_EQ(links[1].tooLong, c.tooLong);
    EXPECT_EQ(links[1].link.size(), c.tooLong ? 0 : c.length);
    // A capacity near the cap shows the long line was skipped while reading, not read whole and
    // then cleared; the bound allows 64 bytes beyond the cap.
    EXPECT_LE(links[1].link.capacity(), kAlbumListLineCap + 64) << "the long line was kept";
    // The line after the cut one still gets number 3, so counting carries on past the skipped
    // remainder.
    EXPECT_EQ(links[2].line, 3);
    EXPECT_EQ(links[2].link, "http://photo.example/3/talbum/index");
  }
}

TEST(AlbumList, AFileThatCannotBeReadSaysSo) {
  TempDir dir;
  std::vector<ListedLink> links;
  std::string error;
  // A missing file returns false, and the message names the path it tried.
  EXPECT_FALSE(readAlbumList(dir.path() + "/missing.txt", &links, &error));
  EXPECT_NE(error.find("cannot read the album list " + dir.path() + "/missing.txt"),
            std::string::npos)
      << error;
  // A folder opens as a path but is no list, so it must fail too; the links vector still holds
  // nothing after both failures.
  EXPECT_FALSE(readAlbumList(dir.path(), &links, &error)) << "a folder is no list";
  EXPECT_TRUE(links.empty());
}

}  // namespace
}  // namespace velmorin
