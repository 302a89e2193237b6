// Image signatures, the formats' own ends and the look of bodies that are no image, over
// small hand-made files of each format.
#include "album/image_format.h"
#include "support/byte_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace velmorin {
namespace {

std::string be32(std::uint32_t n) { return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)}; }
std::string le32(std::uint32_t n) { return {char(n), char(n >> 8), char(n >> 16), char(n >> 24)}; }

std::string jpegFile() { return std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\xFF\xD9", 14); }

std::string pngChunk(const std::string& type, const std::string& data) {
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + "crc!";
}
std::string pngFile() {
  return "\x89PNG\r\n\x1A\n" + pngChunk("IHDR", std::string(13, '\1')) +
         pngChunk("IDAT", "xxIENDxx") + pngChunk("IEND", "");
}

// Header, screen descriptor with a 2-colour table, a comment extension, one image with a
// local 2-colour table, the trailer.
std::string gifFile() {
  std::string g = "GIF89a";
  g += std::string("\x02\x00\x02\x00\x80\x00\x00", 7) + std::string(6, '\x11');
  g += std::string(
      "\x21\xFE\x03"
      "abc"
      "\x00",
      7);
  g += std::string("\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x80", 10) + std::string(6, '\x22');
  g += std::string("\x02\x02\x44\x01\x00", 5);
  return g + "\x3B";
}

std::string webpFile() {
  const std::string chunk = "VP8L" + le32(4) + "abcd";
  return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunk.size())) + "WEBP" + chunk;
}

std::string bmpFile() {
  std::string b = "BM" + le32(0) + le32(0) + le32(26) + le32(12) + std::string(8, '\0');
  b.replace(2, 4, le32(static_cast<std::uint32_t>(b.size())));
  return b;
}

std::string box(const std::string& type, const std::string& data) {
  return be32(static_cast<std::uint32_t>(8 + data.size())) + type + data;
}
std::string heifFile(const std::string& brand = "avif") {
  return box("ftyp", brand + be32(0) + "mif1") + box("meta", "1234") + box("mdat", "pixels");
}

TEST(ImageSignature, KnowsEachFormatAndNotItsLookalikes) {
  struct Case {
    std::string body;
    ImageFormat format;
  } cases[] = {
      {jpegFile(), ImageFormat::jpeg},
      {pngFile(), ImageFormat::png},
      {gifFile(), ImageFormat::gif},
      {"GIF87a" + gifFile().substr(6), ImageFormat::gif},
      {webpFile(), ImageFormat::webp},
      {bmpFile(), ImageFormat::bmp},
      {heifFile(), ImageFormat::heif},
      {heifFile("heic"), ImageFormat::heif},
      {heifFile("mif1"), ImageFormat::heif},
      {std::string("\xFF\xD8\x00\xE0", 4), ImageFormat::none},  // FF D8 alone is not JPEG
      {std::string("\xFF\xD8", 2), ImageFormat::none},
      {"GIF88a" + gifFile().substr(6), ImageFormat::none},
      {"RIFF" + le32(4) + "WAVE", ImageFormat::none},
      {"BMW drivers: read the manual first", ImageFormat::none},  // "BM" without a header
      {heifFile("mp42"), ImageFormat::none},                      // a video's brand
      // "{\"a\":\"ftypavif..." would pass for a box of 2 GB: a file-type box is small.
      {"{\"a\"ftypavif" + be32(0) + "mif1", ImageFormat::none},
      {"\x89PNG\r\n", ImageFormat::none},
      {"", ImageFormat::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 12));
    EXPECT_EQ(imageSignature(testing::bytesOf(c.body)), c.format);
  }
}

TEST(FormatEnd, AWholeFileEndsThereACutOrALongerOneDoesNot) {
  for (const std::string& file :
       {jpegFile(), pngFile(), gifFile(), webpFile(), bmpFile(), heifFile()}) {
    const ImageFormat format = imageSignature(testing::bytesOf(file));
    SCOPED_TRACE(static_cast<int>(format));
    ASSERT_NE(format, ImageFormat::none);
    EXPECT_TRUE(endsAtFormatEnd(format, testing::bytesOf(file)));
    EXPECT_FALSE(endsAtFormatEnd(format, testing::bytesOf(file + "x")));
    // Every cut is refused: each format's structure reaches its last byte.
    for (size_t n = 0; n < file.size(); ++n)
      EXPECT_FALSE(endsAtFormatEnd(format, testing::bytesOf(file.substr(0, n)))) << "cut at " << n;
  }
  EXPECT_FALSE(endsAtFormatEnd(ImageFormat::none, testing::bytesOf(jpegFile())));
}

TEST(FormatEnd, StructureNotTheLastBytesDecides) {
  const std::string gif = gifFile();
  struct Case {
    const char* what;
    ImageFormat format;
    std::string body;
    bool whole;
  } cases[] = {
      // A JPEG ends at FF D9; a phone's video after it is only fine with a declared length.
      {"jpeg with a video after its end", ImageFormat::jpeg, jpegFile() + "ftypmp42", false},
      {"png cut before IEND, last bytes IEND-like", ImageFormat::png,
       pngFile().substr(0, pngFile().size() - 12) + "IEND", false},
      {"png with bytes after IEND", ImageFormat::png, pngFile() + "tail", false},
      {"png whose IEND chunk holds data", ImageFormat::png,
       pngFile().substr(0, pngFile().size() - 12) + pngChunk("IEND", "data"), false},
      {"png chunk longer than the body", ImageFormat::png,
       "\x89PNG\r\n\x1A\n" + be32(0xFFFFFFF0u) + "IDAT", false},
      // A cut inside an image's sub-blocks that happens to end with the trailer byte.
      {"gif cut with a trailer byte last", ImageFormat::gif, gif.substr(0, gif.size() - 4) + "\x3B",
       false},
      {"gif with an unknown block", ImageFormat::gif, gif.substr(0, gif.size() - 1) + "\x99\x3B",
       false},
      {"webp whose RIFF length is one short", ImageFormat::webp, webpFile() + "P", false},
      {"heif whose last box runs to the end of the file", ImageFormat::heif,
       box("ftyp", "avif" + be32(0)) + be32(0) + "mdat" + "pixels", false},
      {"heif with a 64-bit box size", ImageFormat::heif,
       box("ftyp", "avif" + be32(0)) + box("meta", "") + be32(1) + "mdat" + be32(0) + be32(20) +
           "abcd",
       true},
      {"heif cut between its boxes, before the media data", ImageFormat::heif,
       box("ftyp", "avif" + be32(0)) + box("meta", "1234"), false},
      {"heif with its media data but no metadata", ImageFormat::heif,
       box("ftyp", "avif" + be32(0)) + box("mdat", "pixels"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(endsAtFormatEnd(c.format, testing::bytesOf(c.body)), c.whole);
  }
}

// A body seen as its first head and last tail bytes of size in all.
bool seenMissing(ImageFormat format, const std::string& body, size_t head, size_t tail) {
  const std::string first = body.substr(0, std::min(head, body.size()));
  const std::string last = body.substr(body.size() - std::min(tail, body.size()));
  return endSeenMissing(format, testing::bytesOf(first), testing::bytesOf(last), body.size());
}

// With the whole body at hand the partial view answers as the whole walk, at every cut.
TEST(FormatEndSeen, AWholeHeadAnswersAsTheWholeWalk) {
  for (const std::string& file :
       {jpegFile(), pngFile(), gifFile(), webpFile(), bmpFile(), heifFile()}) {
    const ImageFormat format = imageSignature(testing::bytesOf(file));
    SCOPED_TRACE(static_cast<int>(format));
    for (const std::string& body : {file, file + "x"}) {
      for (size_t n = 1; n <= body.size(); ++n) {
        const std::string cut = body.substr(0, n);
        EXPECT_EQ(seenMissing(format, cut, n, 0), !endsAtFormatEnd(format, testing::bytesOf(cut)))
            << "cut at " << n;
      }
    }
  }
  EXPECT_FALSE(seenMissing(ImageFormat::none, "plain", 5, 5));
}

TEST(FormatEndSeen, OnlyWhatTheFirstAndLastBytesShowCounts) {
  const std::string gif = gifFile(), png = pngFile(), heif = heifFile();
  struct Case {
    const char* what;
    std::string body;
    size_t head, tail;  // bytes seen of each end
    bool missing;
  } cases[] = {
      {"jpeg whole", jpegFile(), 4, 2, false},
      {"jpeg cut", jpegFile().substr(0, 12), 4, 2, true},
      {"jpeg with bytes after its end", jpegFile() + "ftypmp42", 4, 8, true},
      {"png whole", png, 8, 12, false},
      {"png cut inside IEND", png.substr(0, png.size() - 3), 8, 12, true},
      {"png with bytes after IEND", png + "tail", 8, 12, true},
      {"gif whole", gif, 6, 1, false},
      {"gif cut", gif.substr(0, gif.size() - 2), 6, 1, true},
      {"webp whole", webpFile(), 12, 1, false},
      {"webp cut", webpFile().substr(0, webpFile().size() - 1), 12, 1, true},
      {"bmp whole", bmpFile(), 6, 1, false},
      {"bmp cut", bmpFile().substr(0, bmpFile().size() - 1), 6, 1, true},
      // ftyp and the meta header in head, the mdat header and data in tail.
      {"heif whole", heif, 28, 14, false},
      {"heif cut inside its media data", heif.substr(0, heif.size() - 1), 28, 13, true},
      {"heif with bytes after its last box", heif + "xyz", 28, 17, true},
      // What lies between head and tail is not seen: no cut is claimed from it.
      {"heif with a box header unseen", heif, 20, 14, false},
      {"png with its chunks broken between, IEND last",
       png.substr(0, 8) + "garbage" + png.substr(33), 8, 12, false},
      {"gif cut with a trailer byte last", gif.substr(0, gif.size() - 4) + "\x3B", 6, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ImageFormat format = imageSignature(testing::bytesOf(c.body));
    ASSERT_NE(format, ImageFormat::none);
    ASSERT_LT(c.head, c.body.size()) << "the head must not be the whole body here";
    EXPECT_EQ(seenMissing(format, c.body, c.head, c.tail), c.missing);
  }
}

TEST(NonImageKind, NamesPagesTextAndPackedData) {
  struct Case {
    std::string body;
    const char* kind;  // nullptr: looks like none of them
  } cases[] = {
      {"", "empty"},
      {"<!DOCTYPE html><html></html>", "HTML"},
      {"\xEF\xBB\xBF\r\n  <html>", "HTML"},
      {"<?xml version=\"1.0\"?><Error/>", "XML"},
      {"{\"code\":1}", "JSON"},
      {"\n[1,2]", "JSON"},
      {"Too many requests\n", "text"},
      {"   ", "text"},
      {"\xB7\xFE\xCE\xF1\xC6\xF7\xC3\xA6", "text"},  // a GBK error message
      {std::string("\x1F\x8B\x08\x00", 4), "compressed data"},
      {std::string("\x78\x9C\x01\x02", 4), "compressed data"},
      {std::string("\x28\xB5\x2F\xFD\x00", 5), "compressed data"},
      {"PK\x03\x04zip", "compressed data"},
      {std::string("\x01\x02\x03\x00\xFE", 5), nullptr},
      {std::string("\x78\x9D\x00", 3), nullptr},  // 0x789D fails zlib's header check
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const char* kind = nonImageKind(testing::bytesOf(c.body));
    EXPECT_STREQ(kind, c.kind);
  }
}

}  // namespace
}  // namespace velmorin
