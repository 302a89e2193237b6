#pragma once
// A string's bytes as the image checks take them.
#include <cstdint>
#include <string>

#include "album/image_format.h"

namespace velmorin::testing {

inline ByteView bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace velmorin::testing
