// The text operations against plain reference versions of their stated algorithms, over
// arbitrary code-page-936 bytes and the whole range of start positions and counts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "fuzz_text.h"
#include "text/text_ops.h"

using namespace velmorin;
using velmorin::fuzz::byteAt;
using velmorin::fuzz::check;

namespace {

using Pos = std::int64_t;

// Any byte of 0x80 or above is taken as the lead of a two-byte character; the trail byte is never
// checked, so it may be any value, ASCII letters and 0x0D included.
bool isLead(unsigned char c) { return c >= 0x80; }
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Needs p + sub.size() <= t.size(); every caller loops only while p + m <= n. Folding applies to
// every byte, trail bytes included.
bool sameAt(const Text& t, Pos p, const Text& sub, bool ignoreCase) {
  for (size_t k = 0; k < sub.size(); ++k) {
    const char a = t[p + k], b = sub[k];
    if (ignoreCase ? fold(a) != fold(b) : a != b) return false;
  }
  return true;
}

// The character walk: the next place after p, or n when a lead byte ends the text.
Pos step(const Text& t, Pos p) {
  // A lead byte in the last place yields n, which ends every walk instead of stepping past the
  // text: with n = 3 and a lead at 2, step gives 3, not 4.
  const Pos n = static_cast<Pos>(t.size());
  if (isLead(byteAt(t, p))) return p + 1 == n ? n : p + 2;
  return p + 1;
}

// Start is 1-based and anything below 1 clamps to the first byte (start -5 gives s = 0). An empty
// text gives -1 even for an empty sub. Matches count only at character starts: "\x81A" searched
// for "A" steps from 0 to 2 and gives -1.
int refFind(const Text& t, const Text& sub, int start, bool ignoreCase) {
  const Pos n = static_cast<Pos>(t.size()), m = static_cast<Pos>(sub.size());
  const Pos s = std::max<Pos>(Pos{start} - 1, 0);
  if (s >= n) return -1;
  if (m == 0) return 1;
  for (Pos p = s; p + m <= n; p = step(t, p))
    if (sameAt(t, p, sub, ignoreCase)) return static_cast<int>(p + 1);
  return -1;
}

// A match must lie wholly within the first start - 1 bytes, and the last such match wins: "abab",
// "ab" and start 4 give limit 3, so only the match at 1 fits.
int refFindReverse(const Text& t, const Text& sub, int start, bool ignoreCase) {
  const Pos n = static_cast<Pos>(t.size()), m = static_cast<Pos>(sub.size());
  const Pos e = Pos{start} - 1;
  const Pos limit = std::min(e, n);
  if (limit <= 0) return -1;
  if (m == 0) return 1;
  int last = -1;
  for (Pos p = 0; p + m <= limit; p = step(t, p))
    if (sameAt(t, p, sub, ignoreCase)) last = static_cast<int>(p + 1);
  return last;
}

// Bytes before s are copied unchanged. A count of zero or less changes nothing, and nullopt means
// no cap. The tail the loop never walked goes out as it stands: "ab\x81" with find "ab" gives
// "X\x81", but with find "a" the walk reaches the lone lead byte and "Xb" comes out.
Text refReplace(const Text& t, const Text& find, const Text& replacement, int start,
                std::optional<int> count, bool caseSensitive) {
  const Pos n = static_cast<Pos>(t.size()), m = static_cast<Pos>(find.size());
  const Pos s = std::max<Pos>(Pos{start} - 1, 0);
  if (t.empty() || find.empty() || s >= n || (count && *count <= 0)) return t;
  std::string out = t.bytes().substr(0, s);
  Pos p = s;
  int made = 0;
  while (p + m <= n) {
    if (sameAt(t, p, find, !caseSensitive)) {
      out += replacement.bytes();
      p += m;
      if (count && ++made == *count) break;
    } else if (isLead(byteAt(t, p)) && p + 1 == n) {
      p = n;  // a lone lead byte at the end is dropped
    } else {
      const Pos next = step(t, p);
      out.append(t.bytes(), p, next - p);
      p = next;
    }
  }
  return Text::fromBytes(out + t.bytes().substr(p));
}

// Two kinds of space: the ASCII space (width 1) and the pair 0xA1 0xA1 (width 2). Tabs and line
// breaks are not spaces, and width is written only on true.
bool isSpaceAt(const Text& t, Pos p, Pos* width) {
  const Pos n = static_cast<Pos>(t.size());
  if (t[p] == ' ') return *width = 1, true;
  if (byteAt(t, p) == 0xA1 && p + 1 < n && byteAt(t, p + 1) == 0xA1) return *width = 2, true;
  return false;
}

// Leading spaces are skipped first. runStart then marks the start of the latest run of spaces and
// is reset by any other character, so the result stops before the final run. For " a \x81" the
// lone lead byte ends the walk early, giving "a ".
Text refTrim(const Text& t) {
  const Pos n = static_cast<Pos>(t.size());
  Pos i = 0, w = 0;
  while (i < n && isSpaceAt(t, i, &w)) i += w;
  Pos runStart = -1;
  for (Pos j = i; j < n;) {
    if (isSpaceAt(t, j, &w)) {
      if (runStart < 0) runStart = j;
      j += w;
    } else if (isLead(byteAt(t, j)) && j + 1 == n) {
      return Text::fromBytes(
          t.bytes().substr(i, j - i));  // the lone lead byte goes, spaces before it stay
    } else {
      runStart = -1;
      j = step(t, j);
    }
  }
  return Text::fromBytes(t.bytes().substr(i, (runStart < 0 ? n : runStart) - i));
}

// Both kinds of space are dropped everywhere, other characters are kept whole, and a lone lead
// byte at the end is dropped.
Text refRemoveSpaces(const Text& t) {
  const Pos n = static_cast<Pos>(t.size());
  std::string out;
  for (Pos j = 0, w = 0; j < n;) {
    if (isSpaceAt(t, j, &w)) {
      j += w;
    } else if (isLead(byteAt(t, j)) && j + 1 == n) {
      break;
    } else {
      const Pos next = step(t, j);
      out.append(t.bytes(), j, next - j);
      j = next;
    }
  }
  return Text::fromBytes(std::move(out));
}

// Pairs are folded first: A1 A1 to space, A1 AB to '~', A1 EE or A1 EF to '*', and A3 xx with xx
// in A1..FE to xx - 0x80 (A3 B1 gives '1'). Other pairs are copied. The parse then runs in uint32,
// so it wraps modulo 2^32: "4294967297" gives 1 and "-12" gives 0 - 12, read back as -12.
int refTextToInt(const Text& t) {
  std::string folded;
  for (size_t i = 0; i < t.size();) {
    const unsigned char a = byteAt(t, i);
    if (a >= 0x80 && i + 1 < t.size()) {
      const unsigned char b = byteAt(t, i + 1);
      if (a == 0xA1 && b == 0xA1)
        folded += ' ';
      else if (a == 0xA1 && b == 0xAB)
        folded += '~';
      else if (a == 0xA1 && (b == 0xEE || b == 0xEF))
        folded += '*';
      else if (a == 0xA3 && b >= 0xA1 && b <= 0xFE)
        folded += static_cast<char>(b - 0x80);
      else
        folded.append(t.bytes(), i, 2);
      i += 2;
    } else {
      folded += static_cast<char>(a);
      ++i;
    }
  }
  size_t i = 0;
  while (i < folded.size() && (folded[i] == ' ' || (folded[i] >= '\t' && folded[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < folded.size() && (folded[i] == '+' || folded[i] == '-')) negative = folded[i++] == '-';
  std::uint32_t v = 0;
  for (; i < folded.size() && folded[i] >= '0' && folded[i] <= '9'; ++i)
    v = v * 10u + static_cast<std::uint32_t>(folded[i] - '0');
  if (negative) v = 0u - v;
  return static_cast<int>(v);
}

// %.13g keeps at most 13 significant digits. The exponent digits after the sign are then padded to
// three, so 1e20 prints as "1e+20" and becomes "1e+020".
Text refNumber(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.13g", x);
  std::string s = buffer;
  const size_t e = s.find('e');
  if (e != std::string::npos) {
    std::string digits = s.substr(e + 2);
    while (digits.size() < 3) digits.insert(0, "0");
    s = s.substr(0, e + 2) + digits;
  }
  return Text::fromBytes(s);
}

bool asciiOnly(const Text& t) {
  return std::none_of(t.bytes().begin(), t.bytes().end(),
                      [](char c) { return isLead(static_cast<unsigned char>(c)); });
}

// Hex for failure messages, two uppercase digits per byte, so every byte stays readable.
std::string show(const Text& t) {
  std::string out;
  for (unsigned char c : t.bytes()) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", c);
    out += hex;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int start = in.ConsumeIntegral<int>();
  const int count = in.ConsumeIntegral<int>();
  const bool ignoreCase = in.ConsumeBool();
  const bool limited = in.ConsumeBool();
  const double number = in.ConsumeFloatingPoint<double>();
  const int whole = in.ConsumeIntegral<int>();
  const Text sub = fuzz::takeText(in, 8);
  const Text replacement = fuzz::takeText(in, 8);
  const Text left = fuzz::takeText(in, 6);
  const Text t = fuzz::restText(in);
  // count may be zero or negative; refReplace then leaves the text as it is.
  const std::optional<int> limit = limited ? std::optional<int>(count) : std::nullopt;

  check(findText(t, sub, start, ignoreCase) == refFind(t, sub, start, ignoreCase), "findText",
        show(t) + " / " + show(sub) + " from " + std::to_string(start));
  check(findText(t, sub) == refFind(t, sub, 1, false), "findText default");
  check(findTextReverse(t, sub, start, ignoreCase) == refFindReverse(t, sub, start, ignoreCase),
        "findTextReverse", show(t) + " / " + show(sub) + " from " + std::to_string(start));
  check(findTextReverse(t, sub) == refFindReverse(t, sub, kFromEnd, false),
        "findTextReverse default");
  // replaceText takes a case-sensitive flag, so both sides get the negation of ignoreCase.
  check(replaceText(t, sub, replacement, start, limit, !ignoreCase) ==
            refReplace(t, sub, replacement, start, limit, !ignoreCase),
        "replaceText", show(t) + " / " + show(sub));
  check(trimText(t) == refTrim(t), "trimText", show(t));
  check(removeSpaces(t) == refRemoveSpaces(t), "removeSpaces", show(t));
  check(textToInt(t) == refTextToInt(t), "textToInt", show(t));
  check(numberToText(whole).bytes() == std::to_string(whole), "numberToText(int)");
  const Text written = numberToText(number);
  // Only finite numbers are compared; infinities and NaN are just written.
  if (std::isfinite(number)) check(written == refNumber(number), "numberToText", written);

  // Split pieces put back together give the text (a separator at the very end yields no
  // member); a limit caps the member count.
  const TextArray pieces = splitText(t, sub, limit);
  // With a limit only the member count is bounded: count -3 allows no member at all.
  if (!limit) {
    Text joined;
    for (int i = 1; i <= pieces.count(); ++i) joined += (i > 1 ? sub : Text()) + pieces.member(i);
    check(joined == t || (!sub.empty() && joined + sub == t), "splitText",
          show(t) + " / " + show(sub));
  } else {
    check(pieces.count() <= std::max(count, 0), "splitText limit");
  }

  // Extraction follows from findText and textMid.
  const int p = findText(t, left, start, ignoreCase);
  if (left.bytes().find('#') == std::string::npos && sub.bytes().find('#') == std::string::npos) {
    Text expected;
    // Expected comes from chaining the two searches: left "ab" found at 3 means sub is searched
    // from 5, and the result is textMid(t, 5, q - 5).
    if (p != -1) {
      const int from = p + textLength(left);
      const int q = findText(t, sub, from, ignoreCase);
      if (q != -1) expected = textMid(t, from, q - from);
    }
    check(textBetween(t, left, sub, start, ignoreCase) == expected, "textBetween", show(t));
  }
  // The search start is clamped to 1, and the expected text is the k - 1 bytes before the 1-based
  // match: k = 4 keeps 3 bytes.
  const int k = findText(t, left, std::max(start, 1), ignoreCase);
  check(textBefore(t, left, start, ignoreCase) ==
            (k == -1 ? Text() : Text::fromBytes(t.bytes().substr(0, k - 1))),
        "textBefore", show(t));
  const Text after = textAfter(t, left, start, ignoreCase);
  check(t.size() >= after.size() &&
            t.bytes().compare(t.size() - after.size(), std::string::npos, after.bytes()) == 0,
        "textAfter is a tail");

  // textMid is checked only for its length bound. textLeft clamps count to 0..size, so -2 gives an
  // empty text and a large count gives the whole text.
  check(textMid(t, start, count).size() <= t.size(), "textMid");
  check(textLeft(t, count).bytes() ==
            t.bytes().substr(0, static_cast<size_t>(std::clamp<Pos>(count, 0, t.size()))),
        "textLeft");
  check((compareText(t, sub, true) == 0) == (t == sub), "compareText exact");
  // The reference fold changes only ASCII bytes, so folded comparison and toLower are checked only
  // when neither text has a byte of 0x80 or above.
  if (asciiOnly(t) && asciiOnly(sub)) {
    std::string a = t.bytes(), b = sub.bytes();
    std::transform(a.begin(), a.end(), a.begin(), fold);
    std::transform(b.begin(), b.end(), b.begin(), fold);
    check((compareText(t, sub, false) == 0) == (a == b), "compareText folded");
    check(toLower(t).bytes() == a, "toLower");
  }
  // Swapping the operands must flip the sign of the result and keep zero as zero.
  const int ab = compareText(t, sub, ignoreCase), ba = compareText(sub, t, ignoreCase);
  check((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0), "compareText order");
  return 0;
}
