// The one descriptor holder and the one writeAll: a descriptor is closed exactly once, by
// whoever holds it last, and every byte reaches the file however the kernel splits writes.
#include "base/file_writes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>
#include <utility>

#include "base/unique_fd.h"

namespace velmorin {
namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesOnceByItsLastHolder) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[1]);
  const int fd = ends[0];
  {
    UniqueFd first(fd);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), fd);
    UniqueFd third;
    third = std::move(second);
    EXPECT_TRUE(isOpen(fd));
  }
  EXPECT_FALSE(isOpen(fd));

  UniqueFd none;
  EXPECT_FALSE(none.close());  // nothing held: no close of descriptor -1 reported as done
  int again[2];
  ASSERT_EQ(::pipe(again), 0);
  UniqueFd reader(again[0]), writer(again[1]);
  EXPECT_TRUE(writer.close());
  EXPECT_FALSE(isOpen(again[1]));
  const int kept = reader.release();
  EXPECT_TRUE(isOpen(kept));
  ::close(kept);
}

TEST(WriteAll, EveryByteArrivesThroughAPipeSmallerThanTheText) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  UniqueFd reader(ends[0]), writer(ends[1]);
  ::fcntl(writer.get(), F_SETPIPE_SZ, 4096);  // the text goes in several partial writes
  std::string text(200000, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i % 251);
  std::string got;
  std::thread drain([&] {
    char buffer[1000];
    for (ssize_t n; (n = ::read(reader.get(), buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<size_t>(n));
  });
  EXPECT_TRUE(writeAll(writer.get(), text));
  writer.reset();
  drain.join();
  EXPECT_EQ(got, text);

  int closed[2];
  ASSERT_EQ(::pipe(closed), 0);
  ::close(closed[0]);
  UniqueFd orphan(closed[1]);
  std::signal(SIGPIPE, SIG_IGN);  // the failed write reports EPIPE instead of ending us
  EXPECT_FALSE(writeAll(orphan.get(), std::string_view("nobody reads")));
}

}  // namespace
}  // namespace velmorin
