#pragma once
// Reading an answer's header block as the transfer core keeps it: CRLF lines, a status line
// ("HTTP/...") first, then "Name: value" lines and an empty line.
#include <optional>
#include <string_view>

namespace velmorin {

// The value of header `name` (ASCII case ignored) in block, without the spaces and tabs
// around it; the first such line counts. When block holds several answers' blocks (interim
// answers, redirects), only the last one's lines are read. nullopt when that block has no
// such line. A folded line (starting with a space or tab) is not a header of its own.
std::optional<std::string_view> answerHeaderValue(std::string_view block, std::string_view name);

}  // namespace velmorin
