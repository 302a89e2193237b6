// Both engines against the replica serving https with its own certificate: the CA file
// named by VELMORIN_CA_FILE is trusted by the file engine too, connections carry many
// answers without a false alarm, and no redirect takes a request from https to http.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/codepage.h"
#include "engine_fetch.h"
#include "support/cookie_home.h"
#include "support/raw_server.h"
#include "support/replica.h"

namespace velmorin {
namespace {

using testing::Engine;
using testing::Replica;

class TlsTransferTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("VELMORIN_CA_FILE", Replica::testCertificatePath().c_str(), 1); }
  void TearDown() override { unsetenv("VELMORIN_CA_FILE"); }
  testing::CookieHome home;
  Replica replica{Replica::Options{.https = true}};
};

TEST_F(TlsTransferTest, TheFileEngineTrustsThePrivateCaFile) {
  Text session = Text("SUB=1");
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    // Originals (a cookie text) and previews (the store) alike.
    const testing::Fetched got = fetch(Engine::file,
                                       replica.url("/large/" + std::to_string(n) + ".jpg"),
                                       n % 2 == 0 ? &session : nullptr);
    EXPECT_EQ(got.body, replica.largeImage(n));
    EXPECT_TRUE(got.transfer.ok) << got.transfer.cause;
    EXPECT_FALSE(got.transfer.excess);  // nothing after an answer on a TLS connection
    EXPECT_TRUE(got.transfer.lengthDeclared);
    EXPECT_EQ(got.transfer.contentType, "image/jpeg");
    EXPECT_EQ(got.transfer.effectiveUrl, replica.url("/large/" + std::to_string(n) + ".jpg"));
  }
  EXPECT_EQ(replica.requests().size(), 4u);
}

TEST_F(TlsTransferTest, WithoutTheCaFileThePeerIsNotTrusted) {
  unsetenv("VELMORIN_CA_FILE");
  for (Engine engine : {Engine::page, Engine::file}) {
    SCOPED_TRACE(testing::engineName(engine));
    const testing::Fetched got = fetch(engine, replica.url("/large/1.jpg"));
    EXPECT_TRUE(got.body.empty());
    if (engine == Engine::file) {
      EXPECT_EQ(got.transfer.cause, "certificate not trusted");
    } else {
      EXPECT_EQ(got.status, fromUtf8("711 发送请求失败!"));
    }
  }
  EXPECT_TRUE(replica.requests().empty());
}

TEST_F(TlsTransferTest, NeitherEngineFollowsARedirectFromHttpsToHttp) {
  testing::RawServer plain([](const testing::RawRequest&, testing::RawConnection& connection) {
    connection.send(testing::answer(200, "over plain http"));
  });
  for (Engine engine : {Engine::page, Engine::file}) {
    SCOPED_TRACE(testing::engineName(engine));
    const testing::Fetched got = fetch(engine,
                                       replica.url("/test/redirect?n=1&to=" + plain.url("/x")));
    EXPECT_TRUE(got.body.empty());
    if (engine == Engine::file) {
      EXPECT_FALSE(got.transfer.ok);
      EXPECT_EQ(got.transfer.cause, "redirect from https to http refused");
      EXPECT_EQ(got.transfer.status, 302);
    } else {
      EXPECT_EQ(got.status, fromUtf8("712 服务器未响应!"));
      EXPECT_TRUE(got.pageText.empty());
    }
    // An https redirect to https is followed as ever.
    const testing::Fetched https = fetch(engine, replica.url("/test/redirect?n=2"));
    EXPECT_NE(https.body.find("target /test/echo"), std::string::npos);
  }
  EXPECT_TRUE(plain.requests().empty());
}

}  // namespace
}  // namespace velmorin
