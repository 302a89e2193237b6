// The first sieve over a browser's cookies: only those kept for the album host, the cookie
// domain or a domain above them can go to the album; libcurl decides the rest.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "cookies/import/album_session.h"
#include "support/saved_variable.h"

namespace velmorin {
namespace {

TEST(AlbumSession, OnlyTheAlbumsDomainsAndTheirParentsPassTheSieve) {
  testing::SavedVariable base("VELMORIN_ALBUM_BASE"), domain("VELMORIN_COOKIE_DOMAIN");
  ::setenv("VELMORIN_ALBUM_BASE", "http://photo.example.com:8080/", 1);
  ::setenv("VELMORIN_COOKIE_DOMAIN", "login.example.org/", 1);
  const struct {
    const char* domain;
    bool passes;
  } cases[] = {
      {"photo.example.com", true},
      {".photo.example.com", true},
      {".example.com", true},
      {"example.com", true},
      {"EXAMPLE.Com", true},
      {".com", true},
      {"login.example.org", true},
      {".example.org", true},
      {"other.example.com", false},
      {"xexample.com", false},
      {".ample.com", false},
      {"sub.photo.example.com", false},
      {"www.example.org", false},
      {"", false},
      {".", false},
  };
  for (const auto& c : cases) EXPECT_EQ(mayGoToAlbum(c.domain), c.passes) << c.domain;
}

}  // namespace
}  // namespace velmorin
