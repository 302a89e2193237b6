#include "album/listing_lines.h"

#include <cstring>

#include "base/ascii_case.h"

namespace velmorin {
namespace {

bool isLetter(char c) { return asciiLower(c) >= 'a' && asciiLower(c) <= 'z'; }

// The marker is looked for by one byte of it that is no letter (so it has one case only),
// preferably no quote, which JSON holds everywhere; memchr finds it fast.
size_t anchorOf(std::string_view marker) {
  size_t anchor = marker.size();
  for (size_t i = 0; i < marker.size(); ++i) {
    if (isLetter(marker[i])) continue;
    if (anchor == marker.size()) anchor = i;
    if (marker[i] != '"') return i;
  }
  return anchor == marker.size() ? 0 : anchor;
}

bool markerAt(const char* at, std::string_view marker) {
  for (size_t i = 0; i < marker.size(); ++i)
    if (asciiLower(at[i]) != asciiLower(marker[i])) return false;
  return true;
}

// The first marker that starts at or after from, or end.
const char* nextMarker(const char* from, const char* end, std::string_view marker, size_t anchor) {
  const char c = marker[anchor];
  for (const char* seek = from + anchor;
       end - seek > static_cast<long>(marker.size() - anchor - 1);) {
    const void* found = std::memchr(seek, c, static_cast<size_t>(end - seek));
    if (found == nullptr) break;
    const char* at = static_cast<const char*>(found) - anchor;
    if (end - at >= static_cast<long>(marker.size()) && markerAt(at, marker)) return at;
    seek = static_cast<const char*>(found) + 1;
  }
  return end;
}

// The end of the line that starts at line: its first CR or LF, or end.
const char* lineEndOf(const char* line, const char* end) {
  const void* lf = std::memchr(line, '\n', static_cast<size_t>(end - line));
  const char* stop = lf != nullptr ? static_cast<const char*>(lf) : end;
  const void* cr = std::memchr(line, '\r', static_cast<size_t>(stop - line));
  return cr != nullptr ? static_cast<const char*>(cr) : stop;
}

}  // namespace

Text throughLastMarkerOfEachLine(const Text& text, std::string_view marker) {
  std::string kept;
  if (marker.empty()) return Text();
  const size_t anchor = anchorOf(marker);
  const char* const end = text.data() + text.size();
  // One pass: markers and line breaks are each found once, left to right.
  const char* line = text.data();
  const char* marked = nextMarker(line, end, marker, anchor);
  while (true) {
    const char* lineEnd = lineEndOf(line, end);
    const char* through = nullptr;  // end of the line's last marker
    for (; marked < lineEnd; marked = nextMarker(marked + 1, end, marker, anchor))
      through = marked + marker.size();  // a marker holds no line break: it ends on its line
    if (through != nullptr) kept.append(line, through);
    if (lineEnd == end) break;
    kept += *lineEnd;
    line = lineEnd + 1;
  }
  return Text::fromBytes(std::move(kept));
}

}  // namespace velmorin
