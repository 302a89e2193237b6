#pragma once
// Bodies in the content codings a server may send unasked, made with the real encoders.
#include <string>
#include <string_view>

namespace velmorin::testing {

std::string gzipped(std::string_view data);   // gzip framing (RFC 1952)
std::string brotlied(std::string_view data);  // brotli (RFC 7932)

}  // namespace velmorin::testing
