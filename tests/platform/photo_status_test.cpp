// A photo's status as the walks hand it over, and the words the report list shows for it.
#include "platform/photo_status.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "support/recording_runtime.h"

namespace velmorin {
namespace {

TEST(PhotoStatus, TheDefaultRuntimeWritesTheDesktopWordsIntoTheStatusColumn) {
  const struct {
    PhotoStatus status;
    const char* words;
  } cases[] = {{PhotoStatus::saved, "下载成功"},
               {PhotoStatus::failed, "下载失败"},
               {PhotoStatus::kept, "已存在"}};
  testing::RecordingRuntime runtime("/tmp");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(toUtf8(photoStatusText(c.status)), c.words);
    const int row = runtime.appendRow();
    runtime.setCell(row, kNumberColumn, "7");
    runtime.setPhotoStatus(row, c.status);
    EXPECT_EQ(runtime.rows()[row], (std::vector<std::string>{"7", "", c.words}));
  }
}

}  // namespace
}  // namespace velmorin
