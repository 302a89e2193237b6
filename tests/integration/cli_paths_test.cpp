// Photo folders anywhere: a destination whose names lie outside code page 936, hold
// backslashes, spaces or "..", with HOME under it. Every photo lands inside it and the
// summary names the folder as given.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "integration/cli_fixture.h"
#include "support/child_process.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using namespace velmorin::testing;

TEST_F(Cli, AnyDestinationNameHoldsEveryPhotoAndIsPrintedAsItIs) {
  start({.photos = 3});
  const struct {
    const char* dest;       // below the test's run directory
    const char* mustNotBe;  // a folder a "\" taken as a separator would make; "" for none
  } cases[] = {
      {"zoë Łukasz/x\\y", ""},
      {"Łódź/€ 100", ""},
      {"a/x\\..\\..\\escaped", "escaped"},
      {"图片 夹", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dest);
    const std::string dest = runDir_.path() + "/" + c.dest;
    fs::create_directories(dest + "/home");
    replica_->clearRequests();
    const ChildOutcome o = runCli({"--dest", dest, replica_->albumLink()},
                                  {"HOME=" + dest + "/home", "XDG_DATA_HOME=" + dest + "/home"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    const std::string folder = originalsPath(dest, Replica::Options().uid);
    for (int n = 1; n <= 3; ++n)
      EXPECT_EQ(readFileOr(folder + "/" + std::to_string(n) + ".jpg"), replica_->largeImage(n))
          << n;
    EXPECT_NE(o.err.find("3 photos: 3 saved, 0 kept, 0 failed; files in " + folder + "\n"),
              std::string::npos)
        << o.err;
    if (*c.mustNotBe != '\0') {
      EXPECT_FALSE(fs::exists(runDir_.path() + "/" + c.mustNotBe));
    }
  }
  // Nothing was written beside the destinations.
  std::vector<std::string> top;
  for (const auto& entry : fs::directory_iterator(runDir_.path()))
    top.push_back(entry.path().filename());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"a", "zoë Łukasz", "Łódź", "图片 夹"}));
}

}  // namespace
}  // namespace velmorin
