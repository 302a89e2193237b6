// Throughput of the text search operations over 4 MB texts, next to memmem and
// std::string on the same data. Two texts: ASCII-heavy JSON-like listings and
// double-byte-heavy prose; each is searched for a marker that sits only at its end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "text/text_ops.h"

namespace {

using velmorin::Text;

// 4<<20 is 4,194,304 bytes. The generators append until the size reaches this, so each text ends
// one record or clause past it.
constexpr std::size_t kSize = 4 << 20;

// The fixed seed makes every run build identical texts. next() returns the top 31 bits of the
// 64-bit state.
class Lcg {
 public:
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // n must be nonzero. The result lies in 0..n-1.
  std::uint32_t below(std::uint32_t n) { return next() % n; }

 private:
  std::uint64_t state_ = 0x5eed;
};

// Lead bytes stay within 0xB0..0xD7, below the 0xF0..0xF3 lead bytes used by the prose markers.
void appendHanzi(std::string& t, Lcg& rng) {
  t += static_cast<char>(0xB0 + rng.below(0x28));  // B0..D7: common characters
  t += static_cast<char>(0xA1 + rng.below(0x5E));  // A1..FE
}

const Text& jsonText() {
  // The function-local static builds the text once, on the first benchmark that asks, outside any
  // timed loop.
  static const Text text = [] {
    Lcg rng;
    // The text begins with the json corpus's first marker.
    std::string t = "[album_begin]";
    t.reserve(kSize + 256);
    while (t.size() < kSize) {
      t += "{\"pid\":\"" + std::to_string(3000000000u + rng.below(1000000000u)) +
           "\",\"pic_host\":\"http://ww" + std::to_string(1 + rng.below(4)) +
           ".sinaimg.cn\",\"pic_name\":\"" + std::to_string(rng.next()) + "gy1h" +
           std::to_string(rng.next()) + ".jpg\",\"caption\":\"";
      // Each caption has 2 to 7 words. Each word is a double-byte character with chance 1 in 8,
      // otherwise "photo" with 0..99, and a space follows every word.
      int words = 2 + static_cast<int>(rng.below(6));
      for (int i = 0; i < words; ++i) {
        if (rng.below(8) == 0)
          appendHanzi(t, rng);
        else
          t += "photo" + std::to_string(rng.below(100));
        t += ' ';
      }
      // Every record ends with "},", the json separator, so splitting yields about one piece per
      // record.
      t += "\",\"timestamp\":" + std::to_string(1600000000u + rng.below(100000000u)) + "},";
    }
    // The closing object holds the only occurrence of the last marker and has no trailing "},", so
    // it becomes the final piece of a split.
    t += "{\"album_end\":\"last\"}";
    return Text::fromBytes(std::move(t));
  }();
  return text;
}

const Text& proseText() {
  static const Text text = [] {
    Lcg rng;
    // The prose begins with the bytes of the prose corpus's first marker.
    std::string t = "\xF2\xA1\xF3\xA2";
    t.reserve(kSize + 256);
    const std::string comma = "\xA3\xAC", stop = "\xA1\xA3";
    while (t.size() < kSize) {
      int clause = 4 + static_cast<int>(rng.below(14));
      for (int i = 0; i < clause; ++i) appendHanzi(t, rng);
      // Clause endings: 0 gives a stop and a newline (1 in 10), 1 a number 0..2024 between spaces,
      // 2 or 3 a stop (2 in 10), and the rest a comma (6 in 10).
      switch (rng.below(10)) {
        case 0:
          t += stop;
          t += "\n";
          break;
        case 1: t += " " + std::to_string(rng.below(2025)) + " "; break;
        case 2:
        case 3: t += stop; break;
        default: t += comma;
      }
    }
    // The last marker is followed by its right marker, so textBetween on the prose corpus yields
    // "42".
    t += "\xF0\xA1"
         "42"
         "\xF1\xA2";
    return Text::fromBytes(std::move(t));
  }();
  return text;
}

// Markers found only at the ends of the texts. The prose markers use lead bytes the prose
// never holds, so they cannot occur earlier, not even across a character boundary.
struct Corpus {
  const Text& text;
  Text first, last;  // markers at the beginning and at the end
  Text left, right;  // textBetween markers around the last value
  Text separator, find, replacement;
};

// In json, each record holds one "\"pid\"", so replaceText rewrites every record and lengthens the
// output.
const Corpus& json() {
  static const Corpus c{jsonText(),
                        Text("[album_begin]"),
                        Text("\"album_end\":"),
                        velmorin::fromUtf8("\"album_end\":#引号"),
                        velmorin::fromUtf8("#引号"),
                        Text("},"),
                        Text("\"pid\""),
                        Text("\"photo_id\"")};
  return c;
}
const Corpus& prose() {
  static const Corpus c{proseText(),
                        Text::fromBytes("\xF2\xA1\xF3\xA2"),
                        Text::fromBytes("\xF0\xA1"
                                        "42"),
                        Text::fromBytes("\xF0\xA1"),
                        Text::fromBytes("\xF1\xA2"),
                        Text::fromBytes("\xA1\xA3"),
                        Text::fromBytes("\xA3\xAC"),
                        Text(", ")};
  return c;
}

// Each iteration counts the whole text, even when an operation stops at a match. Since the markers
// sit at the far ends, the searches scan nearly all of it.
void finish(benchmark::State& state, const Text& t) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(t.size()));
}

void findText(benchmark::State& state, const Corpus& c) {
  // rfind gives a 0-based offset and findText is compared as 1-based: an offset of 4,194,400 is
  // expected as 4,194,401. The check runs once, before timing.
  int expected = static_cast<int>(c.text.bytes().rfind(c.last.bytes())) + 1;
  if (velmorin::findText(c.text, c.last) != expected) state.SkipWithError("wrong position");
  for (auto _ : state) benchmark::DoNotOptimize(velmorin::findText(c.text, c.last));
  finish(state, c.text);
}
// The plain byte search is the baseline, so its result is not checked.
void memmem(benchmark::State& state, const Corpus& c) {
  for (auto _ : state)
    benchmark::DoNotOptimize(::memmem(c.text.data(), c.text.size(), c.last.data(), c.last.size()));
  finish(state, c.text);
}
void stringFind(benchmark::State& state, const Corpus& c) {
  for (auto _ : state) benchmark::DoNotOptimize(c.text.bytes().find(c.last.bytes()));
  finish(state, c.text);
}
void findTextReverse(benchmark::State& state, const Corpus& c) {
  // The first marker is at position 1, so the reverse search walks the whole text back to its
  // start.
  if (velmorin::findTextReverse(c.text, c.first) != 1) state.SkipWithError("wrong position");
  for (auto _ : state) benchmark::DoNotOptimize(velmorin::findTextReverse(c.text, c.first));
  finish(state, c.text);
}
void stringRfind(benchmark::State& state, const Corpus& c) {
  for (auto _ : state) benchmark::DoNotOptimize(c.text.bytes().rfind(c.first.bytes()));
  finish(state, c.text);
}
void textBetween(benchmark::State& state, const Corpus& c) {
  // An empty result means the markers around the value were not found.
  if (velmorin::textBetween(c.text, c.left, c.right).empty()) state.SkipWithError("no value");
  for (auto _ : state) benchmark::DoNotOptimize(velmorin::textBetween(c.text, c.left, c.right));
  finish(state, c.text);
}
void splitText(benchmark::State& state, const Corpus& c) {
  for (auto _ : state) benchmark::DoNotOptimize(velmorin::splitText(c.text, c.separator));
  // The piece count comes from one extra untimed call after the loop.
  state.counters["pieces"] = static_cast<double>(velmorin::splitText(c.text, c.separator).count());
  finish(state, c.text);
}
// Copies each piece, and adds a trailing piece only when bytes remain after the last separator.
void stringSplit(benchmark::State& state, const Corpus& c) {
  for (auto _ : state) {
    const std::string& text = c.text.bytes();
    std::vector<std::string> pieces;
    std::size_t p = 0, q;
    while ((q = text.find(c.separator.bytes(), p)) != std::string::npos) {
      pieces.emplace_back(text, p, q - p);
      p = q + c.separator.size();
    }
    if (p < text.size()) pieces.emplace_back(text, p);
    benchmark::DoNotOptimize(pieces);
  }
  finish(state, c.text);
}
void replaceText(benchmark::State& state, const Corpus& c) {
  for (auto _ : state)
    benchmark::DoNotOptimize(velmorin::replaceText(c.text, c.find, c.replacement));
  finish(state, c.text);
}
// Replaces non-overlapping matches from left to right. The reserve equals the input size, so a
// longer replacement can still reallocate.
void stringReplace(benchmark::State& state, const Corpus& c) {
  for (auto _ : state) {
    std::string out;
    out.reserve(c.text.size());
    std::size_t p = 0, q;
    while ((q = c.text.bytes().find(c.find.bytes(), p)) != std::string::npos) {
      out.append(c.text.bytes(), p, q - p);
      out += c.replacement.bytes();
      p = q + c.find.size();
    }
    out.append(c.text.bytes(), p);
    benchmark::DoNotOptimize(out);
  }
  finish(state, c.text);
}

// Defines and registers a _Json and a _Prose benchmark for each operation, so the ten lines below
// register twenty.
#define VELMORIN_PAIR(fn)                                       \
  void BM_##fn##_Json(benchmark::State& s) { fn(s, json()); }   \
  void BM_##fn##_Prose(benchmark::State& s) { fn(s, prose()); } \
  BENCHMARK(BM_##fn##_Json);                                    \
  BENCHMARK(BM_##fn##_Prose);

VELMORIN_PAIR(findText)
VELMORIN_PAIR(memmem)
VELMORIN_PAIR(stringFind)
VELMORIN_PAIR(findTextReverse)
VELMORIN_PAIR(stringRfind)
VELMORIN_PAIR(textBetween)
VELMORIN_PAIR(splitText)
VELMORIN_PAIR(stringSplit)
VELMORIN_PAIR(replaceText)
VELMORIN_PAIR(stringReplace)

}  // namespace

BENCHMARK_MAIN();
