#pragma once
// How the tests show a Text in failure messages and traces: as UTF-8, the terminal's form.
// Every test suite is compiled with this header included first (tests/CMakeLists.txt).
#include <ostream>

#include "base/codepage.h"
#include "base/text_types.h"

namespace velmorin {

inline std::ostream& operator<<(std::ostream& out, const Text& text) { return out << toUtf8(text); }

}  // namespace velmorin
