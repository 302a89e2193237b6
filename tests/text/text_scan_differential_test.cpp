// Compares the searching, replacing and splitting operations with a plain byte-by-byte
// walk over many random texts rich in double-byte characters.
#include <gtest/gtest.h>

#include <random>

#include "text/text_ops.h"

namespace velmorin {
namespace {

// Folds only ASCII capitals to lower case. All other bytes pass through unchanged.
unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// The caller ensures that p + sub.size() is within t.
bool equalAt(const Text& t, std::size_t p, const Text& sub, bool ignoreCase) {
  for (std::size_t i = 0; i < sub.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(t[p + i]);
    unsigned char b = static_cast<unsigned char>(sub[i]);
    if (ignoreCase ? fold(a) != fold(b) : a != b) return false;
  }
  return true;
}

// One step of the character walk; false when a final lead byte ends the walk.
bool step(const Text& t, std::size_t& p) {
  // A byte of 0x80 or above takes the next byte with it. Candidates therefore start only on
  // character boundaries: in D6 D0 CE C4, p goes 0 then 2 and never 1.
  if (static_cast<unsigned char>(t[p]) >= 0x80) {
    if (p + 1 == t.size()) return false;
    p += 2;
  } else {
    p += 1;
  }
  return true;
}

// Starts of 1 or less begin at byte 0. A start at or past the end gives -1 even for an empty
// pattern, and otherwise an empty pattern gives 1.
int refFind(const Text& t, const Text& sub, int start, bool ignoreCase) {
  std::size_t n = t.size(), s = start > 1 ? start - 1 : 0;
  if (s >= n) return -1;
  if (sub.empty()) return 1;
  for (std::size_t p = s; p + sub.size() <= n;) {
    if (equalAt(t, p, sub, ignoreCase)) return static_cast<int>(p + 1);
    if (!step(t, p)) break;
  }
  return -1;
}

// The match must end within the first start-1 bytes, or all of the bytes for kFromEnd. The forward
// walk keeps the last aligned hit: "a=b=c" with "=" and start 4 gives 2.
int refFindReverse(const Text& t, const Text& sub, int start, bool ignoreCase) {
  long long n = static_cast<long long>(t.size());
  long long e = start == kFromEnd ? n : static_cast<long long>(start) - 1;
  if (e <= 0 || n == 0) return -1;
  std::size_t end = static_cast<std::size_t>(std::min(e, n));
  if (sub.empty()) return 1;
  int found = -1;
  for (std::size_t p = 0; p + sub.size() <= end;) {
    if (equalAt(t, p, sub, ignoreCase)) found = static_cast<int>(p + 1);
    if (!step(t, p)) break;
  }
  return found;
}

// The bytes before start are copied even when start splits a character. Once fewer than the
// pattern's length remain, the tail is copied unchanged, which is why a final lead byte is kept
// when the pattern is longer.
Text refReplace(const Text& t, const Text& find, const Text& repl, int start,
                std::optional<int> count, bool caseSensitive) {
  std::size_t n = t.size(), m = find.size(), s = start > 1 ? start - 1 : 0;
  if (n == 0 || m == 0 || s >= n || (count && *count <= 0)) return t;
  std::string out = t.bytes().substr(0, s);
  std::size_t p = s;
  int made = 0;
  while (p + m <= n && !(count && made == *count)) {
    if (equalAt(t, p, find, !caseSensitive)) {
      out += repl.bytes();
      p += m;
      ++made;
    } else if (static_cast<unsigned char>(t[p]) >= 0x80) {
      if (p + 1 == n) return Text::fromBytes(out);  // final lead byte dropped
      out.append(t.bytes(), p, 2);
      p += 2;
    } else {
      out += t[p++];
    }
  }
  return Text::fromBytes(out + t.bytes().substr(std::min(p, n)));
}

// A separator at the very end leaves piece equal to n, so no empty piece is added. A final lead
// byte stops the scan, but it stays in the last piece.
std::vector<Text> refSplit(const Text& t, const Text& sep, std::optional<int> maxCount) {
  std::vector<Text> out;
  if (t.empty() || (maxCount && *maxCount <= 0)) return out;
  if (sep.empty()) return {t};
  std::size_t n = t.size(), m = sep.size(), piece = 0, p = 0;
  while (p + m <= n) {
    if (equalAt(t, p, sep, false)) {
      out.push_back(Text::fromBytes(t.bytes().substr(piece, p - piece)));
      p = piece = p + m;
      if (maxCount && static_cast<int>(out.size()) == *maxCount) return out;
    } else if (!step(t, p)) {
      break;
    }
  }
  if (piece < n) out.push_back(Text::fromBytes(t.bytes().substr(piece)));
  return out;
}

// A fixed seed makes the same texts, and any failure, repeat on every run.
class RandomTexts {
 public:
  explicit RandomTexts(unsigned seed) : rng_(seed) {}
  // Bytes drawn from a small alphabet so that matches, misaligned matches and long runs
  // of double-byte characters are all common.
  Text text(std::size_t maxLen, bool highHeavy) {
    static const char kLow[] = {'a', 'b', 'A', 'B', ',', 'x'};
    static const char kHigh[] = {'\x81', '\xB0', '\xA1'};
    std::size_t len = std::uniform_int_distribution<std::size_t>(0, maxLen)(rng_);
    std::string t;
    for (std::size_t i = 0; i < len; ++i) {
      // A high byte is drawn with chance 8 in 10 for high-heavy texts and 3 in 10 otherwise.
      bool high = std::uniform_int_distribution<int>(0, 9)(rng_) < (highHeavy ? 8 : 3);
      t += high ? kHigh[pick(3)] : kLow[pick(6)];
    }
    return Text::fromBytes(std::move(t));
  }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

 private:
  std::mt19937 rng_;
};

TEST(ScanDifferential, FindBothWays) {
  RandomTexts r(20240501);
  for (int i = 0; i < 60000; ++i) {
    // Every hundredth text is long enough for the block search to give up on a pattern
    // whose first two bytes are everywhere.
    Text t = r.text(i % 100 == 0 ? 3000 : i % 10 == 0 ? 200 : 24, r.pick(2) == 0);
    Text sub = r.text(i % 100 == 0 ? 6 : 3, r.pick(2) == 0);
    int n = static_cast<int>(t.size());
    // One draw in four searches backwards from the end. Otherwise start ranges from -1 to two past
    // the end, covering out-of-range starts.
    int start = r.pick(4) == 0 ? kFromEnd : r.between(-1, n + 2);
    bool ic = r.pick(2) == 0;
    // The forward search has no from-end form, so kFromEnd is mapped to 1.
    int fwdStart = start == kFromEnd ? 1 : start;
    ASSERT_EQ(findText(t, sub, fwdStart, ic), refFind(t, sub, fwdStart, ic))
        << testing::PrintToString(t) << " " << testing::PrintToString(sub) << " " << fwdStart;
    ASSERT_EQ(findTextReverse(t, sub, start, ic), refFindReverse(t, sub, start, ic))
        << testing::PrintToString(t) << " " << testing::PrintToString(sub) << " " << start;
  }
}

TEST(ScanDifferential, ReplaceAndSplit) {
  RandomTexts r(7);
  for (int i = 0; i < 60000; ++i) {
    Text t = r.text(i % 10 == 0 ? 200 : 24, r.pick(2) == 0);
    Text find = r.text(3, r.pick(2) == 0);
    Text repl = r.text(2, false);
    int start = r.between(-1, static_cast<int>(t.size()) + 1);
    std::optional<int> count;
    // Half the time the count is nullopt, otherwise it is drawn from -1 to 3. The same value
    // serves as the split's maxCount.
    if (r.pick(2) == 0) count = r.between(-1, 3);
    bool cs = r.pick(2) == 0;
    ASSERT_EQ(replaceText(t, find, repl, start, count, cs),
              refReplace(t, find, repl, start, count, cs))
        << testing::PrintToString(t) << " " << testing::PrintToString(find) << " " << start;
    ASSERT_EQ(splitText(t, find, count).members(), refSplit(t, find, count))
        << testing::PrintToString(t) << " " << testing::PrintToString(find);
  }
}

}  // namespace
}  // namespace velmorin
