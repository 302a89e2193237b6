#pragma once
// JSON string literals for the report file.
#include <string>
#include <string_view>

namespace velmorin {

// utf8 as a quoted JSON string: quote, backslash and every control byte escaped
// (\", \\, \n, \r, \t, \b, \f, \u00XX), U+2028 and U+2029 as \u2028 and \u2029 (some
// readers take them for line ends); a byte that is not part of valid UTF-8 becomes U+FFFD,
// so that the line stays valid JSON whatever the input holds.
std::string jsonString(std::string_view utf8);

}  // namespace velmorin
