// The command line's walk host as the walks drive it: a row printed and counted once its
// result arrives, and the progress line's listing page from the walk, whoever else reads the link.
#include "cli/console_runtime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmorin {
namespace {

// What a runtime wrote to a stream, and the progress line it shows last.
class StreamCapture {
 public:
  StreamCapture() : stream_(open_memstream(&buffer_, &size_)) {}
  ~StreamCapture() {
    if (stream_ != nullptr) std::fclose(stream_);
    std::free(buffer_);
  }
  std::FILE* stream() const { return stream_; }
  std::string all() {
    std::fflush(stream_);
    return std::string(buffer_, size_);
  }
  std::string lastLine() {
    const std::string all = this->all();
    const auto at = all.rfind("\r\033[K");
    return at == std::string::npos ? all : all.substr(at + 4);
  }

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  std::FILE* stream_;
};

TEST(ConsoleRuntimeRows, EachResultPrintsItsRowAndCountsOnce) {
  StreamCapture rows, messages;
  ConsoleRuntime runtime({.originals = true, .rows = rows.stream(), .messages = messages.stream()});
  const PhotoStatus statuses[] = {PhotoStatus::saved, PhotoStatus::kept, PhotoStatus::failed,
                                  PhotoStatus::saved};
  for (int n = 1; n <= 4; ++n) {
    // A tab and a backslash in an address stay inside their cell.
    const PhotoJob job{
        .number = n,
        .address = "http://h/" + std::string(n == 2 ? "a\tb\\" : "") + std::to_string(n) + ".jpg"};
    runtime.photoStarted(job);
    EXPECT_EQ(runtime.tally().total(), n - 1);
    runtime.photoEnded(job, {.status = statuses[n - 1], .cause = n == 3 ? "HTTP 404" : ""});
  }
  EXPECT_EQ(rows.all(),
            "1\thttp://h/1.jpg\t下载成功\n"
            "2\thttp://h/a\\tb\\\\2.jpg\t已存在\n"
            "3\thttp://h/3.jpg\t下载失败\n"
            "4\thttp://h/4.jpg\t下载成功\n");
  EXPECT_EQ(messages.all(), "velmorin-cli: photo 3: HTTP 404\n");
  const ConsoleRuntime::Tally tally = runtime.tally();
  EXPECT_EQ(tally.saved, 2);
  EXPECT_EQ(tally.kept, 1);
  EXPECT_EQ(tally.failed, 1);
}

TEST(ConsoleRuntimeProgress, ListingPagesAreTheWalksNotTheLinkReads) {
  const struct {
    bool allPages;
    const char* second;
  } cases[] = {{false, "listing page 2, 0 photos so far"},
               {true, "listing page 2/1000, 0 photos so far"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.allPages);
    StreamCapture progress;
    ConsoleRuntime runtime({.link = "http://h/1/talbum/index",
                            .originals = false,
                            .allPages = c.allPages,
                            .progress = progress.stream()});
    runtime.listingPage(1, 1000);
    EXPECT_EQ(runtime.link(), "http://h/1/talbum/index");
    runtime.link();  // a second read of the link is no second page
    EXPECT_EQ(progress.lastLine(), c.allPages ? "listing page 1/1000, 0 photos so far"
                                              : "listing page 1, 0 photos so far");
    runtime.listingPage(2, 1000);
    runtime.link();
    EXPECT_EQ(progress.lastLine(), c.second);
  }
}

}  // namespace
}  // namespace velmorin
