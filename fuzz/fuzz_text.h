#pragma once
// Helpers shared by the fuzz targets: texts without zero bytes (a Text never holds one) and
// the reference walk over code-page-936 characters.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/text_types.h"

namespace velmorin::fuzz {

inline Text takeText(FuzzedDataProvider& in, size_t maxLength = 256) {
  std::string t = in.ConsumeRandomLengthString(maxLength);
  std::erase(t, '\0');
  return Text::fromBytes(std::move(t));
}

inline Text restText(FuzzedDataProvider& in) {
  std::string t = in.ConsumeRemainingBytesAsString();
  std::erase(t, '\0');
  return Text::fromBytes(std::move(t));
}

// Stops the run with a message libFuzzer keeps next to the crashing input.
[[noreturn]] inline void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
  std::abort();
}

inline void check(bool ok, const char* what, const std::string& detail = {}) {
  if (!ok) fail(what, detail);
}

// The text's bytes as they are: what the invariant saw.
inline void check(bool ok, const char* what, const Text& detail) {
  check(ok, what, detail.bytes());
}

inline unsigned char byteAt(const Text& t, size_t i) { return static_cast<unsigned char>(t[i]); }

}  // namespace velmorin::fuzz
