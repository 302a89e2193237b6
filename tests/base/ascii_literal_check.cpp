// Compiled by ctest, never linked: with VELMORIN_NON_ASCII_LITERAL defined the literal below
// must be refused while compiling (UTF-8 bytes are no code-page-936 text), and without it the
// same file must compile, so that the refusal is the literal's and nothing else's.
#include "base/text_types.h"

#ifdef VELMORIN_NON_ASCII_LITERAL
constexpr velmorin::AsciiLiteral kCheckedLiteral("\xe4\xb8\x8b\xe8\xbd\xbd");
#else
constexpr velmorin::AsciiLiteral kCheckedLiteral("http://");
#endif
static_assert(!kCheckedLiteral.view().empty());
