#pragma once
// The progress line fits its terminal: how wide the terminal is, and a line cut to it.
#include <string>
#include <string_view>

namespace velmorin {

// The columns of the terminal on fd, else $COLUMNS, else 80.
int terminalColumns(int fd);

// The columns text takes on a terminal: 2 for an East Asian wide or fullwidth character,
// 1 for any other (a byte that is not UTF-8 counts as one character).
int displayColumns(std::string_view text);

// The longest start of text that takes at most `columns` columns, never cut inside a
// UTF-8 character.
std::string cutToColumns(std::string_view text, int columns);

}  // namespace velmorin
