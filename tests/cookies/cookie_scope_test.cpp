#include "cookies/cookie_scope.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

struct ScopeCase {
  const char* url;
  bool covered;
};

// The album at http://photo.weibo.com/, the cookie domain weibo.com/, images on sinaimg.cn.
TEST(CookieScope, HttpAlbumCoversItsHostsAndNothingElse) {
  const CookieScope scope("http://photo.weibo.com/", {"sinaimg.cn", "weibo.com/"});
  const ScopeCase cases[] = {
      {"http://photo.weibo.com/1/wbphotos/large/photo_id/2", true},
      {"http://photo.weibo.com:8080/x.jpg", true},  // cookies do not look at ports
      {"https://photo.weibo.com/x.jpg", true},
      {"http://weibo.com/", true},
      {"http://login.weibo.com/", true},
      {"http://wx1.sinaimg.cn/large/a.jpg", true},
      {"http://WX1.SinaImg.CN/large/a.jpg", true},
      {"HTTP://wx1.sinaimg.cn./large/a.jpg", true},  // the same name with its root dot
      {"wx1.sinaimg.cn/large/a.jpg", true},          // no scheme: http
      {"wx1.sinaimg.cn:80/large/a.jpg", true},
      {"http://evil.example/a.jpg", false},
      {"http://evilsinaimg.cn/a.jpg", false},  // a suffix, not a sub-domain
      {"http://sinaimg.cn.evil.example/a.jpg", false},
      {"http://weibo.com.evil.example/", false},
      {"http://sinaimg.cn@evil.example/a.jpg", false},    // user information, host elsewhere
      {"http://evil.example\\@sinaimg.cn/a.jpg", false},  // user information, refused anyway
      {"http://user:pw@wx1.sinaimg.cn/a.jpg", false},
      {"http://evil.example?@sinaimg.cn/a.jpg", false},
      {"http://evil.example#@sinaimg.cn/a.jpg", false},
      {"http://evil.example/wx1.sinaimg.cn/a.jpg", false},
      {"ftp://wx1.sinaimg.cn/a.jpg", false},
      {"javascript:alert(1)", false},
      {"", false},
      {"http://", false},
      {"http://a b.sinaimg.cn/", false},
  };
  for (const ScopeCase& c : cases) EXPECT_EQ(scope.covers(c.url), c.covered) << c.url;
}

TEST(CookieScope, HttpsAlbumNeverCoversPlainHttp) {
  const CookieScope scope("https://photo.weibo.com/", {"sinaimg.cn", "weibo.com/"});
  const ScopeCase cases[] = {
      {"https://photo.weibo.com/x.jpg", true}, {"https://wx1.sinaimg.cn/a.jpg", true},
      {"http://photo.weibo.com/x.jpg", false}, {"http://wx1.sinaimg.cn/a.jpg", false},
      {"wx1.sinaimg.cn/a.jpg", false},  // no scheme means http
      {"https://evil.example/a.jpg", false},
  };
  for (const ScopeCase& c : cases) EXPECT_EQ(scope.covers(c.url), c.covered) << c.url;
}

TEST(CookieScope, LoopbackAlbumsOfTheTests) {
  // The replica: album host 127.0.0.1 with a port; localhost is another host.
  const CookieScope scope("http://127.0.0.1:41234/", {"sinaimg.cn", "127.0.0.1/"});
  EXPECT_TRUE(scope.covers("http://127.0.0.1:41234/large/1.jpg"));
  EXPECT_TRUE(scope.covers("http://127.0.0.1:5/large/1.jpg"));
  EXPECT_FALSE(scope.covers("http://localhost:41234/large/1.jpg"));
  EXPECT_FALSE(scope.covers("http://127.0.0.2:41234/large/1.jpg"));
  EXPECT_FALSE(scope.covers("http://[::1]:41234/large/1.jpg"));
  // A domain setting with a scheme, a port or leading dots names the same hosts.
  const CookieScope written("http://127.0.0.1/", {" .img.test", "http://cdn.test:8080/x"});
  EXPECT_TRUE(written.covers("http://a.img.test/1.jpg"));
  EXPECT_TRUE(written.covers("http://img.test/1.jpg"));
  EXPECT_TRUE(written.covers("http://b.cdn.test/1.jpg"));
  EXPECT_FALSE(written.covers("http://test/1.jpg"));
  // An unusable home address covers nothing by host.
  const CookieScope broken("not a url", {});
  EXPECT_FALSE(broken.covers("http://127.0.0.1/"));
}

TEST(CookieScope, HostWithinDomainRule) {
  const struct {
    const char* host;
    const char* domain;
    bool within;
  } cases[] = {
      {"sinaimg.cn", "sinaimg.cn", true},
      {"wx1.sinaimg.cn", "sinaimg.cn", true},
      {"a.b.sinaimg.cn", "sinaimg.cn", true},
      {"wx1.SINAIMG.cn", "Sinaimg.CN.", true},
      {"xsinaimg.cn", "sinaimg.cn", false},
      {"cn", "sinaimg.cn", false},
      {"sinaimg.cn", "", false},
      {"", "sinaimg.cn", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"10.127.0.0.1", "127.0.0.1", false},  // an address matches only itself
      {"1.2.3.4", "3.4", false},
      {"[::1]", "[::1]", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hostWithinDomain(c.host, c.domain), c.within) << c.host << " in " << c.domain;
}

}  // namespace
}  // namespace velmorin
