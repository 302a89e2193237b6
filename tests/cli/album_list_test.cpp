// -i FILE: which lines of a list are album links.
#include "cli/album_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/recording_host.h"

namespace velmorin {
namespace {

using testing::TempDir;

TEST(AlbumList, OneLinkPerLineWithoutBlanksOrComments) {
  TempDir dir;
  const std::string path = dir.path() + "/albums.txt";
  std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF# albums to keep\r\n"
                                        << "http://photo.example/1/talbum/index\r\n"
                                        << "\r\n"
                                        << "   \t \n"
                                        << "  http://photo.example/2/talbum/index  \n"
                                        << "\t# http://photo.example/commented/talbum/index\n"
                                        << "not a link, still a line\n"
                                        << "http://photo.example/3/talbum/index#top";
  std::vector<std::string> links;
  std::string error;
  ASSERT_TRUE(readAlbumList(path, &links, &error)) << error;
  EXPECT_EQ(links, (std::vector<std::string>{
                       "http://photo.example/1/talbum/index", "http://photo.example/2/talbum/index",
                       "not a link, still a line", "http://photo.example/3/talbum/index#top"}));
}

TEST(AlbumList, AFileThatCannotBeReadSaysSo) {
  TempDir dir;
  std::vector<std::string> links;
  std::string error;
  EXPECT_FALSE(readAlbumList(dir.path() + "/missing.txt", &links, &error));
  EXPECT_NE(error.find("cannot read the album list " + dir.path() + "/missing.txt"),
            std::string::npos)
      << error;
  EXPECT_FALSE(readAlbumList(dir.path(), &links, &error)) << "a folder is no list";
  EXPECT_TRUE(links.empty());
}

}  // namespace
}  // namespace velmorin
