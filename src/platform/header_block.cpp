/*
 * Finds a header's value in a raw header block that may hold several answers one after another.
 */
#include "platform/header_block.h"

#include "base/ascii_case.h"

namespace velmorin {
namespace {

std::string_view trimmedValue(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

}  // namespace

std::optional<std::string_view> answerHeaderValue(std::string_view block, std::string_view name) {
  std::optional<std::string_view> found;
  for (size_t start = 0; start < block.size();) {
    size_t end = block.find("\r\n", start);
    if (end == std::string_view::npos) end = block.size();
    const std::string_view line = block.substr(start, end - start);
    start = end + 2;
    // A status line starts the next answer's block: what came before no longer counts.
    if (line.starts_with("HTTP/")) {
      // So the value comes from the last answer only: a Location in a 302 block followed by a 200
      // block without one gives nullopt.
      found.reset();
      continue;
    }
    const size_t colon = line.find(':');
    // Within one answer the first matching line wins; names compare without case, and an empty
    // value gives an empty view, not nullopt.
    if (!found && colon != std::string_view::npos && equalsNoCase(line.substr(0, colon), name))
      found = trimmedValue(line.substr(colon + 1));
  }
  return found;
}

}  // namespace velmorin
