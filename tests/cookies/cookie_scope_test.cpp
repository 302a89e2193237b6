#include "cookies/cookie_scope.h"

#include <gtest/gtest.h>

#include "support/scope_rows.h"

namespace velmorin {
namespace {

using testing::ScopeRow;
using testing::ScopeTable;

void expectRows(const ScopeTable& table) {
  SCOPED_TRACE(table.what);
  std::vector<Text> domains;
  for (const char* domain : table.domains) domains.push_back(Text::fromBytes(domain));
  const CookieScope scope(Text::fromBytes(table.home), domains);
  for (const ScopeRow& row : table.rows)
    EXPECT_EQ(scope.covers(Text::fromBytes(row.url)), row.covered) << row.url;
}

TEST(CookieScope, HttpAlbumCoversItsHostsAndNothingElse) { expectRows(testing::kHttpAlbum); }

TEST(CookieScope, HttpsAlbumNeverCoversPlainHttp) { expectRows(testing::kHttpsAlbum); }

TEST(CookieScope, LoopbackAlbumsOfTheTests) {
  expectRows(testing::kLoopbackAlbum);
  expectRows(testing::kEngineAlbum);
  // A domain setting with a scheme, a port or leading dots names the same hosts.
  const CookieScope written(Text("http://127.0.0.1/"),
                            {Text(" .img.test"), Text("http://cdn.test:8080/x")});
  EXPECT_TRUE(written.covers(Text("http://a.img.test/1.jpg")));
  EXPECT_TRUE(written.covers(Text("http://img.test/1.jpg")));
  EXPECT_TRUE(written.covers(Text("http://b.cdn.test/1.jpg")));
  EXPECT_FALSE(written.covers(Text("http://test/1.jpg")));
  // An unusable home address covers nothing by host.
  const CookieScope broken(Text("not a url"), {});
  EXPECT_FALSE(broken.covers(Text("http://127.0.0.1/")));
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
