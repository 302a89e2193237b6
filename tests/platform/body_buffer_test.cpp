// The body buffer holds a body once: within its cap, reserved from a declared length, and
// gathered from blocks without a second copy when taken.
#include "platform/body_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace velmorin {
namespace {

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i * 7 % 26);
  return s;
}

TEST(BodyBufferTest, TakesBackExactlyWhatCameInAnyPieces) {
  for (size_t total : {size_t{0}, size_t{1}, size_t{16 * 1024}, size_t{3 * 1024 * 1024 + 5}}) {
    for (bool declared : {false, true}) {
      SCOPED_TRACE(std::to_string(total) + (declared ? " declared" : " undeclared"));
      const std::string data = pattern(total);
      BodyBuffer buffer(64 * 1024 * 1024);
      if (declared) buffer.expect(total);
      for (size_t at = 0; at < total; at += 1000)
        ASSERT_TRUE(buffer.append(data.data() + at, std::min<size_t>(1000, total - at)));
      EXPECT_EQ(buffer.size(), total);
      const Bytes taken = buffer.take();
      EXPECT_EQ(std::string(taken.begin(), taken.end()), data);
      if (declared) {
        EXPECT_EQ(taken.capacity(), total);  // reserved once, never regrown
      }
      EXPECT_EQ(buffer.size(), 0u);
      EXPECT_TRUE(buffer.take().empty());
    }
  }
}

TEST(BodyBufferTest, RefusesWhatPassesTheCap) {
  BodyBuffer buffer(10);
  EXPECT_TRUE(buffer.append("123456", 6));
  EXPECT_FALSE(buffer.append("78901", 5));  // 11 bytes: refused whole
  EXPECT_TRUE(buffer.append("7890", 4));    // exactly the cap
  EXPECT_FALSE(buffer.append("x", 1));
  const Bytes taken = buffer.take();
  EXPECT_EQ(std::string(taken.begin(), taken.end()), "1234567890");

  BodyBuffer declaredOver(10);
  declaredOver.expect(1ull << 40);  // nothing reserved for a length over the cap
  EXPECT_TRUE(declaredOver.append("ab", 2));
  EXPECT_LT(declaredOver.take().capacity(), 1024u * 1024u);
}

TEST(BodyBufferTest, ADeclaredBodyTakesTheRoomOfASpareThatHoldsIt) {
  struct Case {
    size_t spareRoom, declared;
    bool taken;
  };
  for (const Case& c : {Case{1 << 20, 1 << 20, true}, Case{2 << 20, 1000, true},
                        Case{1000, 1001, false}, Case{1 << 20, 0, false}}) {
    SCOPED_TRACE(std::to_string(c.spareRoom) + " for " + std::to_string(c.declared));
    Bytes spare(c.spareRoom, 'x');
    const std::uint8_t* room = spare.data();
    BodyBuffer buffer(64 * 1024 * 1024, &spare);
    buffer.expect(c.declared);
    const std::string data = pattern(c.declared);
    ASSERT_TRUE(buffer.append(data.data(), data.size()));
    const Bytes taken = buffer.take();
    EXPECT_EQ(std::string(taken.begin(), taken.end()), data);  // none of the spare's bytes
    EXPECT_EQ(c.declared > 0 && taken.data() == room, c.taken);
    // A spare not taken stays as it was.
    EXPECT_EQ(spare.size(), c.taken ? 0 : c.spareRoom);
  }
}

}  // namespace
}  // namespace velmorin
