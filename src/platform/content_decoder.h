#pragma once
// The body of an answer in the content coding its Content-Encoding names (gzip, x-gzip,
// deflate, br; identity passes through), decoded over zlib and brotli as it arrives. Unlike
// libcurl 7.88's own decoders it tells a whole stream from one cut short or followed by
// stray bytes, which libcurl hands on as a good body.
#include <brotli/decode.h>
#include <zlib.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/free_with.h"

namespace velmorin {

class ContentDecoder {
 public:
  // Takes decoded bytes; false stops the decoding (e.g. a body over its cap).
  using Sink = std::function<bool(const char* data, std::size_t size)>;

  ContentDecoder();
  ~ContentDecoder();
  ContentDecoder(const ContentDecoder&) = delete;
  ContentDecoder& operator=(const ContentDecoder&) = delete;

  // False for a coding it does not know (or several codings stacked).
  bool start(std::string_view contentEncoding);
  // False when the bytes are not in the coding, come after the stream's end, or the sink
  // refused what they decoded to.
  bool feed(const char* data, std::size_t size, const Sink& sink);
  // After the last byte: true when the stream ended exactly there (or no byte came).
  bool finish() const;

 private:
  enum class Kind { identity, zlib, brotli };
  bool deflateStart(const char* data, std::size_t size, const Sink& sink);
  bool inflateSome(const char* data, std::size_t size, const Sink& sink);
  bool brotliSome(const char* data, std::size_t size, const Sink& sink);

  Kind kind_ = Kind::identity;
  bool deflate_ = false;  // named "deflate": the zlib wrapper, or none, as some servers send it
  std::string head_;      // the first two bytes of a "deflate" body, which tell the two apart
  bool ended_ = false, fed_ = false;
  z_stream zlib_{};
  bool zlibOpen_ = false;
  OwnedBy<BrotliDecoderState, BrotliDecoderDestroyInstance> brotli_;
};

}  // namespace velmorin
