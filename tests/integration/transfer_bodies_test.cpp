// Bodies under both engines: a content coding the server sent unasked is decoded (and one
// that cannot be is a failure) while the request goes out exactly as composed; bodies are
// capped, pages at 16 MiB and images at 256 MiB, a larger declared length refused before
// the body is read.
#include <gtest/gtest.h>

#include <cstdio>

#include "base/codepage.h"
#include "engine_fetch.h"
#include "support/compressed.h"
#include "support/cookie_home.h"
#include "support/raw_server.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;
using testing::Engine;
using testing::RawConnection;
using testing::RawRequest;
using testing::RawServer;

// The text every decodable case must come back as; it is plain ASCII, so the page engine's text
// must equal its bytes unchanged.
const std::string kPlain = "<html><body>photo_id 4010 of the album, in plain words</body></html>";

// One answer the server sends: the Content-Encoding value, the body as sent, and whether the
// engines must recover kPlain from it.
struct Coding {
  const char* name;
  const char* contentEncoding;
  std::string body;
  bool decodes;
};

// A coding name in capitals must still decode, while a broken stream, one cut at 30 bytes, gzip
// with bytes after its end, or an unknown coding must fail rather than hand on part of the text.
const Coding kCodings[] = {
    {"gzip", "gzip", testing::gzipped(kPlain), true},
    {"deflate", "deflate", testing::deflated(kPlain), true},
    {"br", "br", testing::brotlied(kPlain), true},
    {"gzip name in capitals", "GZIP", testing::gzipped(kPlain), true},
    {"identity", "identity", kPlain, true},
    {"broken gzip", "gzip", std::string("\x1f\x8b\x08\x00 not really gzip at all", 28), false},
    {"gzip cut short", "gzip", testing::gzipped(kPlain).substr(0, 30), false},
    {"deflate cut short", "deflate", testing::deflated(kPlain).substr(0, 30), false},
    {"br cut short", "br", testing::brotlied(kPlain).substr(0, 30), false},
    {"gzip with bytes after its end", "gzip", testing::gzipped(kPlain) + "trailing", false},
    {"a coding nobody knows", "gbk", kPlain, false},
};

// The request heads the engines compose for a GET of /doc as the walks make it, exactly.
std::string expectedHead(Engine engine, const RawServer& server) {
  // The Host line carries this server's port, so the expected head is built per server.
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  // The page engine sends no Referer and asks only for "gbk, GB2312", so the gzip, deflate and br
  // answers arrive unasked; "gbk" as a content coding must still fail.
  if (engine == Engine::page)
    return "GET /doc HTTP/1.1\r\n" + host +
           "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
           "Accept: text/html, application/xhtml+xml, */*\r\n"
           "Accept-Encoding: gbk, GB2312\r\n"
           "Accept-Language: zh-cn\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n"
           "Cache-Control: no-cache\r\n"
           "Cookie: SUB=1\r\n\r\n";
  // The file engine sends a Referer of the same address and no Accept-Encoding or Cache-Control;
  // the whole head is compared, so any added or reordered header fails.
  return "GET /doc HTTP/1.1\r\n" + host +
         "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n"
         "Accept: */*\r\n"
         "Referer: " +
         server.url("/doc") +
         "\r\n"
         "Accept-Language: zh-cn\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n"
         "Cookie: SUB=1\r\n\r\n";
}

class BodiesTest : public ::testing::TestWithParam<Engine> {
 protected:
  // Lives as long as each test, so one cookie home covers every fetch the test makes.
  testing::CookieHome home;
};

TEST_P(BodiesTest, ContentCodingsAreDecodedAndTheRequestStaysAsComposed) {
  for (const Coding& c : kCodings) {
    SCOPED_TRACE(c.name);
    // A fresh server per coding, so requests()[0] is this case's only request.
    RawServer server([&](const RawRequest&, RawConnection& connection) {
      connection.send(testing::answer(200, c.body, {{"Content-Encoding", c.contentEncoding}}));
    });
    // The session text is what puts "Cookie: SUB=1" at the end of both expected heads.
    Text session = Text("SUB=1");
    const testing::Fetched got = fetch(GetParam(), server.url("/doc"), &session);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].head, expectedHead(GetParam(), server));
    // On success the file engine also reports the coding as the server wrote it, "GZIP" included;
    // on failure the page engine shows status 713 with no text and the file engine names the cause
    // with an empty body.
    if (c.decodes && GetParam() == Engine::page) {
      EXPECT_EQ(got.body, kPlain);
      EXPECT_EQ(got.pageText, Text::fromBytes(kPlain));
    } else if (c.decodes) {
      EXPECT_EQ(got.body, kPlain);
      EXPECT_TRUE(got.transfer.ok) << got.transfer.cause;
      EXPECT_EQ(got.transfer.contentEncoding, c.contentEncoding);
    } else if (GetParam() == Engine::page) {
      EXPECT_EQ(got.status, fromUtf8("713 读取数据失败!"));
      EXPECT_TRUE(got.pageText.empty());
    } else {
      EXPECT_FALSE(got.transfer.ok);
      EXPECT_EQ(got.transfer.cause, "content encoding not decodable");
      EXPECT_TRUE(got.body.empty());
    }
  }
}

// Sends `head`, then the body in 1 MiB pieces (chunked when asked) until `total` bytes are
// out or the client has gone.
void stream(RawConnection& connection, const std::string& head, size_t total, bool chunk) {
  // When the client has already gone the head send fails and nothing more goes out.
  if (!connection.send(head)) return;
  const std::string piece(1024 * 1024, 'a');
  // With total 40 MiB this sends 40 pieces of 1 MiB; a total that is not whole MiB ends with a
  // shorter piece of n bytes.
  for (size_t sent = 0; sent < total; sent += piece.size()) {
    const size_t n = std::min(piece.size(), total - sent);
    char size[32];
    // Chunk sizes are hex, so a 1 MiB piece is announced as "100000".
    std::snprintf(size, sizeof size, "%zx\r\n", n);
    const std::string data = piece.substr(0, n);
    if (!connection.send(chunk ? size + data + "\r\n" : data)) return;
  }
  // The closing zero chunk is sent only after every piece went out; an early return leaves the
  // body unterminated.
  if (chunk) connection.send("0\r\n\r\n");
}

// An empty lengthHeader means chunked; sent bounds what the server streams, so a declared 2 GB
// answer sends only 4 MiB and must be refused from its header.
struct Size {
  const char* name;
  Engine engine;
  std::string lengthHeader;  // "" = chunked
  size_t sent;               // bytes the server sends at most
  bool accepted;
};

constexpr size_t kMiB = 1024 * 1024;

// A page of exactly 16 MiB passes, so the cap is inclusive; a 20 MiB chunked image is under the
// 256 MiB image cap while 257 MiB declared is over it.
const Size kSizes[] = {
    {"page of 2 GB declared", Engine::page, "2147483648", 4 * kMiB, false},
    {"page chunked past 16 MiB", Engine::page, "", 40 * kMiB, false},
    {"page of exactly 16 MiB", Engine::page, std::to_string(16 * kMiB), 16 * kMiB, true},
    {"image of 2 GB declared", Engine::file, "2147483648", 4 * kMiB, false},
    {"image of 257 MiB declared", Engine::file, std::to_string(257 * kMiB), 4 * kMiB, false},
    {"image of 20 MiB chunked", Engine::file, "", 20 * kMiB, true},
};

TEST(BodyCapTest, LargerBodiesAreRefusedAndNeverHandedOnCut) {
  testing::CookieHome home;
  for (const Size& s : kSizes) {
    SCOPED_TRACE(s.name);
    const bool chunk = s.lengthHeader.empty();
    const std::string head = chunk ? testing::answerHead(200, {{"Transfer-Encoding", "chunked"}})
                                   : testing::answerHead(200, {{"Content-Length", s.lengthHeader}});
    RawServer server([&](const RawRequest&, RawConnection& connection) {
      stream(connection, head, s.sent, chunk);
    });
    const testing::Fetched got = fetch(s.engine, server.url("/big"));
    if (s.accepted) {
      EXPECT_EQ(got.body.size(), s.sent);
      EXPECT_EQ(s.engine == Engine::page ? got.pageText.size() : s.sent, s.sent);
      EXPECT_EQ(s.engine == Engine::file ? got.transfer.ok : true, true);
      continue;
    }
    // A refused body comes back empty, never the part read before the cap was reached.
    EXPECT_TRUE(got.body.empty());
    if (s.engine == Engine::page) {
      EXPECT_EQ(got.status, fromUtf8("713 读取数据失败!"));
      EXPECT_TRUE(got.pageText.empty());
    } else {
      EXPECT_FALSE(got.transfer.ok);
      EXPECT_EQ(got.transfer.cause, "over the size limit");
    }
  }
}

// A small body that decodes past the image cap: counted after decoding, refused.
TEST(BodyCapTest, AnImageThatDecodesPastTheCapIsRefused) {
  // 257 MiB of zeros compresses below 2 MiB, so only a count taken after decoding can find it over
  // the cap.
  const std::string bomb = testing::gzippedZeros(257 * kMiB);
  ASSERT_LT(bomb.size(), 2 * kMiB);
  RawServer server([&](const RawRequest&, RawConnection& connection) {
    connection.send(
        testing::answerHead(200, {{"Transfer-Encoding", "chunked"}, {"Content-Encoding", "gzip"}}) +
        testing::chunked(bomb, 64 * 1024));
  });
  Text session;
  const testing::Fetched got = fetch(Engine::file, server.url("/bomb.jpg"), &session);
  EXPECT_TRUE(got.body.empty());
  EXPECT_FALSE(got.transfer.ok);
  EXPECT_EQ(got.transfer.cause, "over the size limit");
}

// Each instance is named by its engine, so a failure shows which engine it came from.
INSTANTIATE_TEST_SUITE_P(BothEngines, BodiesTest, ::testing::Values(Engine::page, Engine::file),
                         [](const auto& info) { return testing::engineName(info.param); });

}  // namespace
}  // namespace velmorin
