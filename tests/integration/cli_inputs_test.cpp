// velmorin-cli against inputs that must not hurt: an image domain that is a public suffix,
// user ids that are no safe folder name or two ids that once shared one, and an id too
// long for the file system.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "integration/cli_fixture.h"
#include "support/saved_variable.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using namespace velmorin::testing;

class Inputs : public Cli {};

TEST_F(Inputs, APublicSuffixAsImageDomainIsRefused) {
  SavedVariable saved("VELMORIN_IMAGE_DOMAINS");
  start({.photos = 1});
  const struct {
    const char* domains;
    bool refused;
  } cases[] = {
      {"cn", true},        {"com.cn", true},      {"sinaimg.cn, COM.CN", true},
      {"github.io", true}, {"sinaimg.cn", false}, {"img.example, localhost", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.domains);
    ::setenv("VELMORIN_IMAGE_DOMAINS", c.domains, 1);
    replica_->clearRequests();
    fs::remove_all(dest());
    const Outcome o = download();
    if (c.refused) {
      EXPECT_EQ(o.exitCode, 2);
      EXPECT_NE(o.err.find("a public suffix"), std::string::npos) << o.err;
      EXPECT_TRUE(replica_->requests().empty());
      EXPECT_FALSE(fs::exists(dest()));
    } else {
      EXPECT_EQ(o.exitCode, 0) << o.err;
      EXPECT_EQ(readFileOr(originals(1)), replica_->largeImage(1));
    }
  }
}

TEST_F(Inputs, TheOwnerFolderIsTheUserIdOrTheLinkIsRefused) {
  start({.photos = 1});
  replica_->setAlbum("12-34", {100001});
  replica_->setAlbum("1234", {100002});
  // Once both went into the folder "1234", the second album over the first.
  const Outcome both = run(
      {"--dest", dest(), replica_->albumLink("12-34"), replica_->albumLink("1234")});
  EXPECT_EQ(both.exitCode, 0) << both.err;
  EXPECT_EQ(readFileOr(originalsPath(dest(), "12-34") + "/1.jpg"), replica_->largeImage(100001));
  EXPECT_EQ(readFileOr(originalsPath(dest(), "1234") + "/1.jpg"), replica_->largeImage(100002));

  for (const char* id : {"12.34", "a%2Fb", "..", "u/1234", "id with blank"}) {
    SCOPED_TRACE(id);
    for (const bool flat : {false, true}) {
      std::vector<std::string> args{"--dest", dest() + "/refused",
                                    replica_->baseUrl() + id + "/talbum/index"};
      if (flat) args.push_back("--flat");
      const Outcome o = run(args);
      EXPECT_EQ(o.exitCode, 2);
      EXPECT_NE(o.err.find("is not one: it must be ASCII letters, digits"), std::string::npos)
          << o.err;
      EXPECT_FALSE(fs::exists(dest() + "/refused"));
    }
  }
}

// An id the file system cannot take as a name fails its own album; the list goes on.
TEST_F(Inputs, AnIdTooLongForAFolderFailsOnlyItsAlbum) {
  start({.photos = 2});
  const std::string list = home_.path() + "/albums.txt";
  std::ofstream(list) << replica_->albumLink(std::string(300, '1')) << "\n"
                      << replica_->albumLink() << "\n";
  const Outcome o = run({"-i", list, "--dest", dest()});
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.exitCode, 1) << o.err;
  EXPECT_NE(o.err.find("File name too long"), std::string::npos) << o.err;
  EXPECT_EQ(readFileOr(originals(2)), replica_->largeImage(2));
  EXPECT_EQ(lines(o.out).size(), 2u);
}

}  // namespace
}  // namespace velmorin
