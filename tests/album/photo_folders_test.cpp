// The photo folders as the user sees them on disk: the one place the tests spell the names.
#include "album/photo_folders.h"

#include <gtest/gtest.h>

#include "base/codepage.h"

namespace velmorin {
namespace {

TEST(PhotoFolders, NamesAndLevels) {
  EXPECT_EQ(toUtf8(originalsFolder()), "\\新浪图片\\原图\\");
  EXPECT_EQ(toUtf8(previewsFolder()), "\\新浪图片\\预览图\\");
  std::vector<std::string> levels;
  for (const Text& level : photoFolderLevels()) levels.push_back(toUtf8(level));
  EXPECT_EQ(levels,
            (std::vector<std::string>{"\\新浪图片", "\\新浪图片\\原图", "\\新浪图片\\预览图"}));
  // Code page 936 on the inside: the names are not passed on as UTF-8 bytes.
  EXPECT_NE(originalsFolder(), "\\新浪图片\\原图\\");
}

}  // namespace
}  // namespace velmorin
