#pragma once
// The part of a listing page that the previews walk's pattern can match at all.
#include <string_view>

#include "base/text_types.h"

namespace velmorin {

// Each line of text (lines end at CR or LF) cut after the last occurrence of marker in it,
// ASCII letters compared in any case; a line without the marker becomes empty; the line
// breaks stay. marker must hold no CR or LF and begin with a single-byte character, so that
// no occurrence can start inside a double-byte character.
//
// A lazy "opening .*? marker" pattern ignoring case, whose "." stops at line breaks, matches
// on the result exactly what it matches on text: a match ends with the marker on its own
// line. Without the cut, every opening on a line without a later marker scans to the line's
// end, which costs time quadratic in the line's length.
Text throughLastMarkerOfEachLine(const Text& text, std::string_view marker);

}  // namespace velmorin
