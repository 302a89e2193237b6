// A transfer policy changes nothing on the wire while nothing fails: the walk's requests go
// out byte for byte as without one. Without one (the desktop program) nothing is asked twice.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "album/album_walks.h"
#include "base/codepage.h"
#include "cookies/shared_cookie_text.h"
#include "platform/transfer_policy.h"
#include "raw_album.h"
#include "support/recording_host.h"
#include "support/saved_variable.h"

namespace velmorin {
namespace {

// The request heads of one originals walk, the listing's time stamp blanked out.
std::vector<std::string> walkHeads(testing::RawAlbum& album) {
  const size_t before = album.server().requests().size();
  testing::TempDir runDirectory;
  testing::RecordingHost runtime(runDirectory.path());
  runtime.setLink(fromUtf8(album.link()));
  setWalkHost(&runtime);
  downloadOriginals();
  setWalkHost(nullptr);
  std::vector<std::string> heads;
  const auto requests = album.server().requests();
  for (size_t i = before; i < requests.size(); ++i)
    heads.push_back(std::regex_replace(requests[i].head, std::regex("__rnd=[0-9]+"), "__rnd="));
  return heads;
}

TEST(PolicyRequests, NothingChangesOnTheWireWhileNothingFails) {
  testing::SavedVariable base("VELMORIN_ALBUM_BASE"), data("XDG_DATA_HOME");
  testing::TempDir home;
  ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  testing::RawAlbum album;
  ::setenv("VELMORIN_ALBUM_BASE", album.base().c_str(), 1);
  sessionCookie().replace(Text("SUB=login"));

  const std::vector<std::string> without = walkHeads(album);
  int tries = 0;
  setTransferPolicy(TransferPolicy{.retries = 3, .onTry = [&](const TryNotice&) { ++tries; }});
  const std::vector<std::string> with = walkHeads(album);
  setTransferPolicy(std::nullopt);

  ASSERT_EQ(without.size(), 4u);  // listing, detail, large-image page, image
  EXPECT_EQ(with, without);
  EXPECT_EQ(tries, 4);

  // Without a policy, as in the desktop program, a passing failure is not asked again.
  album.queue(testing::RawAlbum::imagePath(),
              [](const testing::RawRequest&, testing::RawConnection& c) {
                c.send(testing::answer(503, "later"));
              });
  EXPECT_EQ(walkHeads(album).size(), 4u);
  sessionCookie().replace(Text(""));
}

}  // namespace
}  // namespace velmorin
