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
    // open_memstream hands out a FILE and a malloc buffer, both ours to give back.
    if (stream_ != nullptr) std::fclose(stream_);  // NOLINT(cppcoreguidelines-owning-memory)
    std::free(buffer_);                            // NOLINT(cppcoreguidelines-owning-memory)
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
    ConsoleRuntime runtime({.link = Text("http://h/1/talbum/index"),
                            .originals = false,
                            .allPages = c.allPages,
                            .progress = progress.stream()});
    runtime.listingPage(1, 1000);
    EXPECT_EQ(runtime.link(), Text("http://h/1/talbum/index"));
    runtime.link();  // a second read of the link is no second page
    EXPECT_EQ(progress.lastLine(), c.allPages ? "listing page 1/1000, 0 photos so far"
                                              : "listing page 1, 0 photos so far");
    runtime.listingPage(2, 1000);
    runtime.link();
    EXPECT_EQ(progress.lastLine(), c.second);
  }
}

// The line leaves the terminal's last column free and never runs past it.
TEST(ConsoleRuntimeProgress, TheLineIsCutToTheTerminalsColumns) {
  const struct {
    int columns;
    const char* line;
  } cases[] = {{80, "listing page 12, 0 photos so far"},
               {20, "listing page 12, 0 "},
               {13, "listing page"},
               {1, "listing page 12, 0 photos so far"}};  // no room: left whole
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    StreamCapture progress;
    ConsoleRuntime runtime(
        {.originals = false, .progress = progress.stream(), .columns = [&] { return c.columns; }});
    runtime.listingPage(12, 1000);
    EXPECT_EQ(progress.lastLine(), c.line);
  }
}

// A dry run prints what it would save, or the addresses alone, and counts found photos;
// one whose page gave no address fails with its cause.
TEST(ConsoleRuntimeRows, ADryRunPrintsWhatItWouldSave) {
  const struct {
    RowForm form;
    const char* rows;
  } cases[] = {
      {RowForm::wouldSave, "1\thttp://h/1.jpg\t/a/1.jpg\n3\thttp://h/3.jpg\t/a/3.jpg\n"},
      {RowForm::address, "http://h/1.jpg\nhttp://h/3.jpg\n"},
  };
  for (const auto& c : cases) {
    StreamCapture rows, messages;
    ConsoleRuntime runtime({.originals = true,
                            .rowForm = c.form,
                            .rows = rows.stream(),
                            .messages = messages.stream()});
    EXPECT_FALSE(runtime.savesPhotos());
    for (int n = 1; n <= 3; ++n)
      runtime.photoFound({.number = n,
                          .address = n == 2 ? "" : "http://h/" + std::to_string(n) + ".jpg",
                          .file = "/a/" + std::to_string(n) + ".jpg"});
    EXPECT_EQ(rows.all(), c.rows);
    EXPECT_EQ(messages.all(), "velmorin-cli: photo 2: its page gave no image address\n");
    EXPECT_EQ(runtime.tally().found, 2);
    EXPECT_EQ(runtime.tally().failed, 1);
    EXPECT_EQ(runtime.tally().saved, 0);
  }
  EXPECT_TRUE(ConsoleRuntime({}).savesPhotos());
}

}  // namespace
}  // namespace velmorin
