// The command line's runtime as the walks drive it: the progress line's listing page comes
// from the walk, whoever else reads the link.
#include "cli/console_runtime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmorin {
namespace {

// What a runtime wrote to its progress stream, and the line it shows last.
class ProgressCapture {
 public:
  ProgressCapture() : stream_(open_memstream(&buffer_, &size_)) {}
  ~ProgressCapture() {
    if (stream_ != nullptr) std::fclose(stream_);
    std::free(buffer_);
  }
  std::FILE* stream() const { return stream_; }
  std::string lastLine() {
    std::fflush(stream_);
    const std::string all(buffer_, size_);
    const auto at = all.rfind("\r\033[K");
    return at == std::string::npos ? all : all.substr(at + 4);
  }

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  std::FILE* stream_;
};

TEST(ConsoleRuntimeProgress, ListingPagesAreTheWalksNotTheLinkReads) {
  const struct {
    bool allPages;
    const char* second;
  } cases[] = {{false, "listing page 2, 0 photos so far"},
               {true, "listing page 2/1000, 0 photos so far"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.allPages);
    ProgressCapture progress;
    ConsoleRuntime runtime({.link = "http://h/1/talbum/index",
                            .originals = false,
                            .allPages = c.allPages,
                            .progress = progress.stream()});
    runtime.listingPage(1, 1000);
    EXPECT_EQ(runtime.linkText(), "http://h/1/talbum/index");
    runtime.linkText();  // a second read of the link is no second page
    EXPECT_EQ(progress.lastLine(), c.allPages ? "listing page 1/1000, 0 photos so far"
                                              : "listing page 1, 0 photos so far");
    runtime.listingPage(2, 1000);
    runtime.linkText();
    EXPECT_EQ(progress.lastLine(), c.second);
  }
}

}  // namespace
}  // namespace velmorin
