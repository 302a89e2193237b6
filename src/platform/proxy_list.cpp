/*
 * Picks a proxy for a scheme from a list split on semicolons, spaces and tabs. The first
 * "scheme=proxy" entry naming the scheme in any letter case wins; failing that, the first entry
 * without "=" is used; failing both, the result is empty. For example, "http=a:1;b:2" with "https"
 * gives "b:2".
 */
#include "platform/proxy_list.h"

#include "base/ascii_case.h"

namespace velmorin {

std::string proxyForScheme(std::string_view list, std::string_view scheme) {
  std::string_view anyScheme;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find_first_of("; \t", start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view entry = list.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    const size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
      if (anyScheme.empty()) anyScheme = entry;
    } else if (equalsNoCase(entry.substr(0, eq), scheme)) {
      return std::string(entry.substr(eq + 1));
    }
  }
  return std::string(anyScheme);
}

}  // namespace velmorin
