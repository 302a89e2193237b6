// The replica's /test/ endpoints that the request-engine tests build on.
#include <gtest/gtest.h>
#include <httplib.h>

#include "base/codepage.h"
#include "support/replica.h"

namespace velmorin::testing {
namespace {

// Checks, over plain HTTP, the replica's /test/ endpoints: status pages, empty and generated byte
// bodies, chunked, cut and short answers, stalls, redirects, cookies, big header blocks, Basic
// auth and pages written in a declared charset. Google Test builds a fresh fixture for each test,
// so every test gets its own Replica and one httplib client aimed at its loopback port. The tests
// only read answers and the replica's request log, so they do not depend on one another's order.
class ReplicaTestEndpoints : public ::testing::Test {
 protected:
  ReplicaTestEndpoints() : client_("http://127.0.0.1:" + std::to_string(replica_.port())) {
    // The 10 s read timeout leaves ample room for the 200 ms stalls below, while a hung endpoint
    // still fails the test instead of blocking the run.
    client_.set_read_timeout(10, 0);
  }
  // Declared before client_, so it is constructed first and its port is known when the client's
  // address is formed.
  Replica replica_;
  httplib::Client client_;
};

TEST_F(ReplicaTestEndpoints, StatusPagesAndBodies) {
  struct Case {
    std::string target;
    int status;
    std::string body;  // exact, or "" to check only the status
  };
  // The cut case passes only if the body is exactly the first 500 of the 1000 bytes that
  // testBytes(1000, 1) makes, and httplib still reports status 200. The two stall cases differ
  // only in before=1, and both must end with the same body.
  const Case cases[] = {
      {"/test/status/404", 404, ""},
      {"/test/status/503", 503, ""},
      {"/test/empty", 200, ""},
      {"/test/bytes?n=70000&seed=3", 200, Replica::testBytes(70000, 3)},
      {"/test/bytes?n=5000&chunked=1", 200, Replica::testBytes(5000)},
      {"/test/cut?bytes=1000", 200, Replica::testBytes(1000, 1).substr(0, 500)},
      {"/test/stall?ms=200&before=1", 200, "stalled answer"},
      {"/test/stall?ms=200", 200, "stalled answer"},
      {"/no/such/page", 404, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto res = client_.Get(c.target.c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    // Only 200 answers have their body compared. An empty expected body is compared as it stands,
    // as for /test/empty. Error pages only need to mention their code, such as "404" for
    // /no/such/page.
    if (c.status == 200) {
      EXPECT_EQ(res->body, c.body);
    } else {
      EXPECT_NE(res->body.find(std::to_string(c.status)), std::string::npos);
    }
  }
  // Chunked framing cannot be seen in the decoded body, so a separate small request checks the
  // Transfer-Encoding header itself.
  auto chunked = client_.Get("/test/bytes?n=10&chunked=1");
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->get_header_value("Transfer-Encoding"), "chunked");
  // An answer with fewer bytes than it announces makes Get return an empty Result instead of a
  // response.
  EXPECT_FALSE(client_.Get("/test/short?bytes=1000"));  // fewer bytes than announced
}

TEST_F(ReplicaTestEndpoints, Redirects) {
  // Followed by hand: every hop is an absolute address on this replica. (httplib's client
  // percent-decodes Location values, so the target here holds nothing encoded.)
  std::string target = "/test/redirect?n=3&to=/test/echo";
  int hops = 0;
  for (; hops < 5; ++hops) {
    auto res = client_.Get(target.c_str());
    ASSERT_TRUE(res);
    if (res->status == 200) break;
    EXPECT_EQ(res->status, 302);
    std::string location = res->get_header_value("Location");
    ASSERT_EQ(location.rfind(replica_.baseUrl(), 0), 0u) << location;
    target = location.substr(replica_.baseUrl().size() - 1);
  }
  EXPECT_EQ(hops, 3);
  auto requests = replica_.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests.back().target, "/test/echo");

  auto other = client_.Get("/test/otherhost?to=/test/echo");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->get_header_value("Location"),
            "http://localhost:" + std::to_string(replica_.port()) + "/test/echo");
  auto loop = client_.Get("/test/loop");
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->get_header_value("Location"), replica_.url("test/loop"));
  auto single = client_.Get("/test/redirect?n=1&code=301&to=/x");
  ASSERT_TRUE(single);
  EXPECT_EQ(single->status, 301);
  EXPECT_EQ(single->get_header_value("Location"), replica_.url("x"));
}

TEST_F(ReplicaTestEndpoints, CookiesInQueryOrderAndAfterBigHeaders) {
  auto res = client_.Get("/test/setcookie?b=2&raw=a%3D1%3B%20HttpOnly&lower=c%3D3");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->get_header_value_count("Set-Cookie"), 3u);
  EXPECT_EQ(res->get_header_value("Set-Cookie", 0), "b=2; path=/");
  EXPECT_EQ(res->get_header_value("Set-Cookie", 1), "a=1; HttpOnly");
  EXPECT_EQ(res->get_header_value("Set-Cookie", 2), "c=3");

  auto big = client_.Get("/test/bigheaders");
  ASSERT_TRUE(big);
  size_t bytes = 0;
  for (const auto& [name, value] : big->headers) bytes += name.size() + value.size() + 4;
  EXPECT_GT(bytes, 5000u);
  EXPECT_EQ(big->get_header_value("Set-Cookie"), "late=1; path=/");
}

TEST_F(ReplicaTestEndpoints, BasicAuth) {
  auto without = client_.Get("/test/auth");
  ASSERT_TRUE(without);
  EXPECT_EQ(without->status, 401);
  EXPECT_EQ(without->get_header_value("WWW-Authenticate"), "Basic realm=\"replica\"");
  auto with = client_.Get("/test/auth", {{"Authorization", "Basic dTpw"}});
  ASSERT_TRUE(with);
  EXPECT_EQ(with->status, 200);
  EXPECT_EQ(with->body, "Basic dTpw");
}

TEST_F(ReplicaTestEndpoints, PagesEncodedInTheirDeclaredCharset) {
  const std::string chinese = "\xE4\xB8\x8B\xE8\xBD\xBD\xE6\x88\x90\xE5\x8A\x9F";  // 下载成功
  const std::string gbk = *convertCharset(chinese, "UTF-8", "GBK");
  ASSERT_EQ(gbk, "\xCF\xC2\xD4\xD8\xB3\xC9\xB9\xA6");
  struct Case {
    std::string name;
    std::string bytes;
  };
  for (const Case& c : {Case{"utf-8", chinese}, Case{"gbk", gbk}, Case{"GB2312", gbk},
                        Case{"x-no-such-charset", chinese}}) {
    SCOPED_TRACE(c.name);
    auto res = client_.Get(("/test/charset?name=" + c.name).c_str());
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find("<meta charset=\"" + c.name + "\">"), std::string::npos);
    EXPECT_NE(res->body.find(c.bytes), std::string::npos);
  }
  auto late = client_.Get("/test/charset?name=utf-8&pad=1500&form=http-equiv");
  ASSERT_TRUE(late);
  EXPECT_GT(
      late->body.find("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"),
      1500u);
  EXPECT_NE(late->body.find(chinese), std::string::npos);
}

}  // namespace
}  // namespace velmorin::testing
