// velmorin-cli's options as people type them: aliases, errors that say what and how, options
// that contradict each other, a list checked whole before the first walk, and the defaults
// of a config file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "integration/cli_fixture.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using namespace velmorin::testing;

class Options : public Cli {
 protected:
  std::string list(const std::string& text) const {
    const std::string path = home_.path() + "/albums.txt";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

// Nothing is asked and nothing is written when a run is refused.
void expectRefusedBeforeAnything(const Outcome& o, const std::string& message,
                                 const std::string& dest) {
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(dest)) << "something was written";
}

TEST_F(Options, FlatWithTwoOwnersIsRefusedBeforeAnythingIsWritten) {
  start({.photos = 2});
  replica_->setAlbum("2233445566", {100001});
  const std::string one = replica_->albumLink(), other = replica_->albumLink("2233445566");
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string listText;
  } cases[] = {
      {"two links", {one, other}, ""},
      {"a link and a list", {one, "-i", "<list>"}, other + "\n"},
      {"a list", {"-i", "<list>"}, one + "\n# comment\n" + other + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"--flat", "--dest", dest()};
    for (const std::string& a : c.args) args.push_back(a == "<list>" ? list(c.listText) : a);
    const Outcome o = run(args);
    expectRefusedBeforeAnything(o, "--flat", dest());
    EXPECT_NE(o.err.find("2233445566"), std::string::npos) << o.err;
  }
  EXPECT_TRUE(replica_->requests().empty());

  // One owner twice is no conflict.
  const Outcome same = run({"--flat", "--dest", dest(), one, one});
  EXPECT_EQ(same.exitCode, 0) << same.err;
  EXPECT_EQ(readFileOr(dest() + "/新浪图片/原图/2.jpg"), replica_->largeImage(2));
}

}  // namespace
}  // namespace velmorin
