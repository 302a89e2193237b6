// Profile links in every form people paste them, and the texts that must not be taken for one.
#include "album/profile_link.h"

#include <gtest/gtest.h>

#include <string>

namespace velmorin {
namespace {

using Kind = ProfileLinkKind;
using Choice = SubAlbumChoice::Kind;

// One pasted text and what readProfileLink should make of it; the sub-album fields default to no
// choice, index 0 and an empty title, so a row that gives only three values expects no sub-album
// part.
struct LinkCase {
  std::string pasted;
  Kind kind;
  std::string value;
  Choice choice = Choice::none;
  int index = 0;
  std::string title = {};
};

TEST(ProfileLink, ReadsEveryFormOfUserLink) {
  // From the rows below: "991758989602" has twelve digits and yields its last ten, "1758989602",
  // while nine or eight digits fall to a vanity name; a /p/ id such as "1005051758989602" also
  // yields its last ten, unless it starts with 100808 and is kept whole.
  const LinkCase cases[] = {
      // u/ and profile/ on either host, any prefix, scheme or none
      {"https://weibo.com/u/1758989602", Kind::userId, "1758989602"},
      {"http://weibo.com/u/1758989602", Kind::userId, "1758989602"},
      {"weibo.com/u/1758989602", Kind::userId, "1758989602"},
      {"www.weibo.com/u/1758989602", Kind::userId, "1758989602"},
      {"https://m.weibo.cn/u/1758989602", Kind::userId, "1758989602"},
      {"m.weibo.cn/profile/1758989602", Kind::userId, "1758989602"},
      {"https://weibo.cn/profile/1758989602/", Kind::userId, "1758989602"},
      {"HTTPS://WWW.WEIBO.COM/u/1758989602", Kind::userId, "1758989602"},
      {"  https://weibo.com/u/1758989602\t\n", Kind::userId, "1758989602"},
      {"https://weibo.com/u/1758989602/home", Kind::userId, "1758989602"},
      {"https://weibo.com/u/1758989602?from=feed&loc=nickname#top", Kind::userId, "1758989602"},
      // bare ids: ten digits or more, the last ten
      {"https://weibo.com/1758989602", Kind::userId, "1758989602"},
      {"weibo.com/1758989602/home?wvr=5", Kind::userId, "1758989602"},
      {"https://weibo.com/991758989602", Kind::userId, "1758989602"},
      // page ids: the last ten digits; 100808 is a topic
      {"https://weibo.com/p/1005051758989602", Kind::userId, "1758989602"},
      {"https://weibo.com/p/1003061758989602/home", Kind::userId, "1758989602"},
      {"http://www.weibo.com/p/1005051758989602/home?from=page_100505&mod=TAB#place", Kind::userId,
       "1758989602"},
      {"https://weibo.com/p/100808a8b8c8d8e8f8", Kind::topic, "100808a8b8c8d8e8f8"},
      {"https://weibo.com/p/1008084d8bc8f6f4c5b8e2c9a0/super_index", Kind::topic,
       "1008084d8bc8f6f4c5b8e2c9a0"},
      {"https://weibo.com/p/10080812345678901234", Kind::topic, "10080812345678901234"},
      {"weibo.com/p/10080812345678901234/home", Kind::topic, "10080812345678901234"},
      // vanity names, shorter digit paths included
      {"https://weibo.com/somename", Kind::vanityName, "somename"},
      {"weibo.com/some_name-2/home", Kind::vanityName, "some_name-2"},
      {"https://weibo.com/24719725", Kind::vanityName, "24719725"},
      {"https://weibo.com/175898960?is_all=1", Kind::vanityName, "175898960"},
      // display names, percent-decoded or pasted as they are
      {"https://weibo.com/n/%E6%98%BE%E7%A4%BA%E5%90%8D", Kind::displayName, "显示名"},
      {"weibo.com/n/显示名", Kind::displayName, "显示名"},
      {"https://m.weibo.cn/n/a%20b?x=1", Kind::displayName, "a b"},
  };
  // SCOPED_TRACE puts the pasted text into any failure message, so a failing row can be told apart
  // from the others.
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.pasted);
    const ProfileLink link = readProfileLink(c.pasted);
    EXPECT_EQ(link.kind, c.kind);
    EXPECT_EQ(link.value, c.value);
    // None of these links has a tabtype member, so the sub-album choice stays none even when other
    // query members are present.
    EXPECT_EQ(link.albums.kind, Choice::none);
  }
}

// Each text must come back as notProfile: empty or blank input, album pages on the photo host or
// under a user, nothing after u/, n/, profile or p/, a non-digit or short id, service pages,
// look-alike or other hosts, and a scheme other than http or https.
TEST(ProfileLink, TakesNoOtherTextForAProfile) {
  const std::string texts[] = {
      "",
      "   ",
      "https://photo.weibo.com/1758989602/talbum/index",
      "http://photo.weibo.com/1758989602/talbum/detail/photo_id/4000000001/album_id/35",
      "https://weibo.com/1758989602/talbum/index",
      "https://weibo.com/",
      "https://weibo.com/home",
      "https://weibo.com/u/",
      "https://weibo.com/n/",
      "https://m.weibo.cn/profile",
      "https://weibo.com/p/",
      "https://weibo.com/u/abc",
      "https://weibo.com/p/12345",
      "https://weibo.com/login.php",
      "https://weibo.com/ajax/profile/info",
      "https://weibo.com.example.org/u/1758989602",
      "https://example.org/u/1758989602",
      "https://s.weibo.com/u/1758989602",
      "ftp://weibo.com/u/1758989602",
      "just some words",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(readProfileLink(text).kind, Kind::notProfile);
    // A rejected text must also leave the value empty, so nothing remains that could be taken for
    // an id.
    EXPECT_EQ(readProfileLink(text).value, "");
  }
}

// tabtype=album alone chooses nothing; "album-" with digits gives an index, "all" gives every
// sub-album, and other text is percent-decoded into a title. "album-0" becomes the title "0", not
// an index, and an empty suffix or another tabtype gives no choice.
TEST(ProfileLink, ReadsTheSubAlbumChoice) {
  const LinkCase cases[] = {
      {"https://weibo.com/u/1758989602?tabtype=album", Kind::userId, "1758989602"},
      {"https://weibo.com/1758989602?tabtype=album", Kind::userId, "1758989602"},
      {"https://weibo.com/u/1758989602?tabtype=album-2", Kind::userId, "1758989602", Choice::index,
       2},
      {"weibo.com/somename?a=1&tabtype=album-12#x", Kind::vanityName, "somename", Choice::index,
       12},
      {"https://weibo.com/u/1758989602?tabtype=album-all", Kind::userId, "1758989602", Choice::all},
      {"https://weibo.com/u/1758989602?tabtype=album-%E5%A4%B4%E5%83%8F", Kind::userId,
       "1758989602", Choice::title, 0, "头像"},
      {"https://weibo.com/n/abc?tabtype=album-0", Kind::displayName, "abc", Choice::title, 0, "0"},
      {"https://weibo.com/u/1758989602?tabtype=feed", Kind::userId, "1758989602"},
      {"https://weibo.com/u/1758989602?tabtype=album-", Kind::userId, "1758989602"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.pasted);
    const ProfileLink link = readProfileLink(c.pasted);
    EXPECT_EQ(link.kind, c.kind);
    EXPECT_EQ(link.value, c.value);
    EXPECT_EQ(link.albums.kind, c.choice);
    EXPECT_EQ(link.albums.index, c.index);
    EXPECT_EQ(link.albums.title, c.title);
  }
}

// The second argument adds one host, compared without regard to case but with its port, so
// LOCALHOST:8080 matches localhost:8080 while port 9090 does not; without it a local address is no
// profile, and the service hosts still count when it is given.
TEST(ProfileLink, TakesTheConfiguredWebHostBesidesTheServiceHosts) {
  EXPECT_EQ(readProfileLink("http://127.0.0.1:8080/u/1234567890", "127.0.0.1:8080").value,
            "1234567890");
  EXPECT_EQ(readProfileLink("http://localhost:8080/n/x", "LOCALHOST:8080").kind, Kind::displayName);
  EXPECT_EQ(readProfileLink("http://127.0.0.1:9090/u/1234567890", "127.0.0.1:8080").kind,
            Kind::notProfile);
  EXPECT_EQ(readProfileLink("http://127.0.0.1:8080/u/1234567890").kind, Kind::notProfile);
  EXPECT_EQ(readProfileLink("https://weibo.com/u/1234567890", "127.0.0.1:8080").value,
            "1234567890");
}

}  // namespace
}  // namespace velmorin
