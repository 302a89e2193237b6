#pragma once
// Bodies in the content codings a server may send unasked, made with the real encoders.
#include <string>
#include <string_view>

namespace velmorin::testing {

std::string gzipped(std::string_view data);   // gzip framing (RFC 1952)
std::string brotlied(std::string_view data);  // brotli (RFC 7932)
std::string deflated(std::string_view data);  // HTTP's "deflate": the zlib format (RFC 1950)
// gzip of `size` zero bytes, made in pieces: a small body that decodes to a large one.
std::string gzippedZeros(size_t size);

}  // namespace velmorin::testing
