#include "album/album_link.h"

#include "text/text_ops.h"

namespace velmorin {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool endsWithNoCase(const Text& t, const Text& suffix) {
  return t.size() >= suffix.size() &&
         compareText(textRight(t, textLength(suffix)), suffix, false) == 0;
}

// What may stand in front of the host: an http or https scheme, or nothing but blanks.
// Anything else (a longer host name such as "xphoto.example", another scheme) is not
// the album host.
bool acceptedPrefix(const Text& before) {
  return before.empty() || isBlank(before[before.size() - 1]) ||
         endsWithNoCase(before, Text("http://")) || endsWithNoCase(before, Text("https://"));
}

// The 1-based position in link just after base's host and path, or -1.
int afterBase(const Text& link, const Text& base) {
  const int schemeEnd = findText(base, Text("://"));
  if (schemeEnd == -1) {
    const int at = findText(link, base);
    return at == -1 ? -1 : at + textLength(base);
  }
  const std::string hostPath = base.bytes().substr(static_cast<size_t>(schemeEnd) + 2);
  const size_t slash = hostPath.find('/');
  const std::string host = hostPath.substr(0, slash);
  const std::string path = slash == std::string::npos ? std::string() : hostPath.substr(slash);
  // Host names ignore letter case; paths do not.
  for (int at = findText(link, Text::fromBytes(hostPath), 1, true); at != -1;
       at = findText(link, Text::fromBytes(hostPath), at + 1, true)) {
    const size_t from = static_cast<size_t>(at - 1);
    if (link.bytes().compare(from + host.size(), path.size(), path) != 0) continue;
    if (acceptedPrefix(textLeft(link, static_cast<int>(from))))
      return at + static_cast<int>(hostPath.size());
  }
  return -1;
}

}  // namespace

Text userIdFromLink(const Text& link, const Text& base) {
  const int start = afterBase(link, base);
  if (start == -1) return Text();
  const int end = findText(link, Text("talbum"), start);
  if (end == -1) return Text();
  return textMid(link, start, end - start);
}

bool linkNamesAlbum(const Text& link, const Text& base) {
  const int start = afterBase(link, base);
  return start != -1 && findText(link, Text("talbum"), start) != -1;
}

}  // namespace velmorin
