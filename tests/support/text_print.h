#pragma once
// How the tests show a Text in failure messages and traces: as UTF-8, the terminal's form,
// and how EXPECT_EQ compares one with a literal.
// Every test file gets this header first: through the precompiled header, or a forced include
// (tests/CMakeLists.txt).
#include <cstddef>
#include <ostream>
#include <string_view>

#include "base/codepage.h"
#include "base/text_types.h"

namespace velmorin {

inline std::ostream& operator<<(std::ostream& out, const Text& text) { return out << toUtf8(text); }

// EXPECT_EQ(text, "...") hands the literal to gtest's helpers as a reference, where the
// consteval ASCII check of Text's own comparison cannot run: the tests compare the bytes.
template <std::size_t N>
bool operator==(const Text& text, const char (&bytes)[N]) {
  return text.view() == std::string_view(bytes);  // up to the first zero, as C strings are
}

}  // namespace velmorin
