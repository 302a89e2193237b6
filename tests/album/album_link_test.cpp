// The album link in the forms people paste it: the user id comes out the same, and links
// that name another host, another scheme or no album give none.
#include <gtest/gtest.h>

#include "album/album_link.h"
#include "base/codepage.h"

namespace velmorin {
namespace {

TEST(AlbumLink, UserIdFromEveryPastedForm) {
  const struct {
    const char* base;
    const char* link;
    const char* userId;
    bool namesAlbum;
  } cases[] = {
      {"http://photo.example.com/", "http://photo.example.com/123/talbum/index", "123/", true},
      {"http://photo.example.com/", "https://photo.example.com/123/talbum/index", "123/", true},
      {"http://photo.example.com/", "HTTP://PHOTO.EXAMPLE.COM/123/talbum/index", "123/", true},
      {"http://photo.example.com/", "HtTpS://Photo.Example.Com/AbC/talbum/index", "AbC/", true},
      {"http://photo.example.com/",
       " \thttps://photo.example.com/123/talbum/index?from=page_100505&mod=TAB#place \r\n", "123/",
       true},
      {"http://photo.example.com/", "https://photo.example.com/123/talbum", "123/", true},
      {"http://photo.example.com/", "photo.example.com/123/talbum/index", "123/", true},
      {"http://photo.example.com/", "相册：https://photo.example.com/123/talbum/index", "123/",
       true},
      {"http://photo.example.com/", "https://photo.example.com/talbum/index", "", true},
      // Not the album host, not a web scheme, or no album in it.
      {"http://photo.example.com/", "https://xphoto.example.com/123/talbum/index", "", false},
      {"http://photo.example.com/", "https://photo.example.com.evil/123/talbum/index", "", false},
      {"http://photo.example.com/", "ftp://photo.example.com/123/talbum/index", "", false},
      {"http://photo.example.com/", "https://other.example.com/123/talbum/index", "", false},
      {"http://photo.example.com/", "https://photo.example.com/123/index", "", false},
      {"http://photo.example.com/", "", "", false},
      // A base with a port and a path: the path keeps its letter case.
      {"http://127.0.0.1:8080/album/", "https://127.0.0.1:8080/album/9/talbum/i", "9/", true},
      {"http://127.0.0.1:8080/album/", "https://127.0.0.1:8080/ALBUM/9/talbum/i", "", false},
      {"http://127.0.0.1:8080/album/", "https://127.0.0.1:9090/album/9/talbum/i", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const Text link = fromUtf8(c.link), base = fromUtf8(c.base);
    EXPECT_EQ(toUtf8(userIdFromLink(link, base)), c.userId);
    EXPECT_EQ(linkNamesAlbum(link, base), c.namesAlbum);
  }
}

}  // namespace
}  // namespace velmorin
