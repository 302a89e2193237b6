#pragma once
// How the tests show a Text in failure messages and traces: as UTF-8, the terminal's form.
// Every test file gets this header first: through the precompiled header, or a forced include
// (tests/CMakeLists.txt).
#include <ostream>

#include "base/codepage.h"
#include "base/text_types.h"

namespace velmorin {

inline std::ostream& operator<<(std::ostream& out, const Text& text) { return out << toUtf8(text); }

}  // namespace velmorin
