// The content decoder over real encoders' output: whole streams decode to their bytes in
// any feeding pieces; streams cut short, followed by stray bytes, or not in their coding are
// refused; a sink that refuses stops the decoding.
#include "platform/content_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "support/compressed.h"

namespace velmorin {
namespace {

std::string sample() {
  std::string s;
  for (int i = 0; i < 20000; ++i) s += "photo " + std::to_string(i * 7919 % 1000) + "; ";
  return s;
}

// Returns whether the whole stream was accepted; decoded bytes go to *out.
bool decode(const std::string& coding, const std::string& body, size_t piece, std::string* out) {
  ContentDecoder decoder;
  if (!decoder.start(coding)) return false;
  auto sink = [&](const char* data, size_t size) {
    out->append(data, size);
    return true;
  };
  for (size_t at = 0; at < body.size(); at += piece)
    if (!decoder.feed(body.data() + at, std::min(piece, body.size() - at), sink)) return false;
  return decoder.finish();
}

TEST(ContentDecoderTest, WholeStreamsDecodeAndBrokenOnesAreRefused) {
  const std::string plain = sample();
  std::string rawDeflate = testing::deflated(plain);
  rawDeflate = rawDeflate.substr(2, rawDeflate.size() - 6);  // without the zlib wrapper
  const struct {
    const char* name;
    const char* coding;
    std::string body;
    bool accepted;
  } cases[] = {
      {"gzip", "gzip", testing::gzipped(plain), true},
      {"x-gzip in capitals", " X-GZIP ", testing::gzipped(plain), true},
      {"deflate", "deflate", testing::deflated(plain), true},
      {"deflate without its zlib wrapper", "deflate", rawDeflate, true},
      {"br", "br", testing::brotlied(plain), true},
      {"identity", "identity", plain, true},
      {"no coding", "", plain, true},
      {"gzip cut short", "gzip", testing::gzipped(plain).substr(0, 200), false},
      {"gzip without its last byte", "gzip",
       testing::gzipped(plain).substr(0, testing::gzipped(plain).size() - 1), false},
      {"deflate cut short", "deflate", testing::deflated(plain).substr(0, 200), false},
      {"br cut short", "br", testing::brotlied(plain).substr(0, 200), false},
      {"gzip and stray bytes", "gzip", testing::gzipped(plain) + "HTTP/1.1 200 OK", false},
      {"br and stray bytes", "br", testing::brotlied(plain) + "x", false},
      {"plain text named gzip", "gzip", plain, false},
      {"unknown coding", "compress", plain, false},
      {"stacked codings", "gzip, br", testing::gzipped(plain), false},
  };
  for (const auto& c : cases) {
    for (size_t piece : {size_t{1}, size_t{1000}, size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      std::string out;
      const bool accepted = decode(c.coding, c.body, piece, &out);
      EXPECT_EQ(accepted, c.accepted);
      EXPECT_EQ(c.accepted ? out : plain, plain);
    }
  }
}

TEST(ContentDecoderTest, ARefusingSinkStopsTheDecoding) {
  const std::string body = testing::gzippedZeros(10 * 1024 * 1024);
  ContentDecoder decoder;
  ASSERT_TRUE(decoder.start("gzip"));
  size_t taken = 0;
  EXPECT_FALSE(decoder.feed(body.data(), body.size(), [&](const char*, size_t size) {
    taken += size;
    return taken < 1024 * 1024;  // a cap of 1 MiB
  }));
  EXPECT_LT(taken, 2u * 1024 * 1024);
  EXPECT_FALSE(decoder.finish());
}

}  // namespace
}  // namespace velmorin
