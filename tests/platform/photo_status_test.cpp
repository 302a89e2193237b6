// The words the desktop program's list shows for a photo's status.
#include "platform/photo_status.h"

#include <gtest/gtest.h>

#include "base/codepage.h"

namespace velmorin {
namespace {

TEST(PhotoStatus, EachStatusHasTheDesktopWords) {
  const struct {
    PhotoStatus status;
    const char* words;
  } cases[] = {{PhotoStatus::saved, "下载成功"},
               {PhotoStatus::failed, "下载失败"},
               {PhotoStatus::kept, "已存在"}};
  for (const auto& c : cases) EXPECT_EQ(toUtf8(photoStatusText(c.status)), c.words) << c.words;
}

}  // namespace
}  // namespace velmorin
