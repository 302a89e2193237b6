// The photo folders as the user sees them on disk: the one place the tests spell the names.
#include "album/photo_folders.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

TEST(PhotoFolders, LevelsParentFirstUnderAnyRoot) {
  // A root with characters outside code page 936, a backslash and a space stays as it is.
  for (const std::string root : {"/run/dir", "/tmp/zoë Łukasz/x\\y"}) {
    std::vector<std::string> levels;
    for (const auto& level : photoFolderLevels(root)) levels.push_back(level.string());
    EXPECT_EQ(levels, (std::vector<std::string>{root + "/新浪图片", root + "/新浪图片/原图",
                                                root + "/新浪图片/预览图"}));
  }
}

}  // namespace
}  // namespace velmorin
