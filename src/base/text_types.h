#pragma once
// The value types every layer passes around.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorin {

// A string literal known at compile time to hold ASCII bytes only, the one kind of literal
// that is the same text in UTF-8 and in code page 936.
class AsciiLiteral {
 public:
  template <std::size_t N>
  consteval AsciiLiteral(const char (&literal)[N])  // NOLINT: implicit on purpose
      : data_(literal), size_(N - 1) {
    for (std::size_t i = 0; i + 1 < N; ++i) {
      if (static_cast<unsigned char>(literal[i]) >= 0x80) {
        throw "only an ASCII literal makes a Text: convert others with fromUtf8";
      }
    }
  }
  constexpr std::string_view view() const { return {data_, size_}; }

 private:
  const char* data_;
  std::size_t size_;
};

// Code-page-936 (GBK) bytes, never holding a zero byte. Positions count bytes from 1.
// The empty text and an absent text are the same value. UTF-8 and raw bytes are
// std::string and never turn into Text (or back) without a named conversion.
class Text {
 public:
  Text() = default;
  Text(AsciiLiteral literal) : bytes_(literal.view()) {}  // NOLINT: implicit on purpose

  // Bytes already known to be code page 936: from the service's old pages, from a file the
  // program wrote itself, or a literal spelled as code-page-936 escapes.
  static Text fromBytes(std::string bytes) { return Text(std::move(bytes), 0); }

  const std::string& bytes() const { return bytes_; }
  std::string_view view() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  const char* data() const { return bytes_.data(); }
  char operator[](std::size_t i) const { return bytes_[i]; }
  void clear() { bytes_.clear(); }

  Text& operator+=(const Text& more) {
    bytes_ += more.bytes_;
    return *this;
  }
  Text& operator+=(AsciiLiteral more) {
    bytes_ += more.view();
    return *this;
  }
  Text& operator=(AsciiLiteral literal) {
    bytes_ = literal.view();
    return *this;
  }
  friend Text operator+(Text a, const Text& b) { return a += b; }
  friend Text operator+(Text a, AsciiLiteral b) { return a += b; }
  friend Text operator+(AsciiLiteral a, const Text& b) { return Text(a) += b; }
  friend bool operator==(const Text& a, AsciiLiteral b) { return a.view() == b.view(); }

  bool operator==(const Text&) const = default;
  std::strong_ordering operator<=>(const Text& other) const {
    return bytes_.compare(other.bytes_) <=> 0;
  }

 private:
  Text(std::string&& bytes, int) : bytes_(std::move(bytes)) {}

  std::string bytes_;
};

// A counted byte buffer that may hold zero bytes anywhere.
using Bytes = std::vector<std::uint8_t>;

// Local date-time: days since 1899-12-30 00:00, the fraction being the time of day.
using DateTime = double;

// An ordered list of texts, members numbered from 1.
class TextArray {
 public:
  TextArray() = default;
  explicit TextArray(std::vector<Text> members) : members_(std::move(members)) {}

  int count() const { return static_cast<int>(members_.size()); }
  // Member i, 1 <= i <= count(); any other index ends the process through fatalStop
  // (code 4 below 1, code 1 above count).
  const Text& member(int i) const;
  void append(Text member) { members_.push_back(std::move(member)); }
  const std::vector<Text>& members() const { return members_; }

 private:
  std::vector<Text> members_;
};

}  // namespace velmorin

template <>
struct std::hash<velmorin::Text> {
  std::size_t operator()(const velmorin::Text& t) const noexcept {
    return std::hash<std::string_view>{}(t.view());
  }
};
