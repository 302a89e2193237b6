#pragma once
// Text from the network or from a file on its way to the terminal.
#include <string>
#include <string_view>

namespace velmorin {

// text with every control character written as "\xHH" (C0 bytes, DEL, and the C1 controls
// U+0080..U+009F in their UTF-8 form), so that nothing a server or file sends can move the
// cursor, change colours or ring the bell. Everything else, UTF-8 beyond ASCII included, is
// kept as it is.
std::string terminalText(std::string_view text);

}  // namespace velmorin
