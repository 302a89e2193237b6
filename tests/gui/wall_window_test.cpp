// The desktop program with a profile link: typed into the link box, Start walks the user's
// photo wall into the run directory's folder through the window's own walk entry; a link
// that names no user is one failed row; an old album link walks as it always did.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "wall_window_fixture.h"

namespace velmorin {
namespace {

using testing::Replica;
using testing::readFileOr;
using testing::cell;

using WallWindow = testing::WallWindowFixture;

TEST_F(WallWindow, AProfileLinkWalksTheWallIntoTheRunDirectory) {
  QTableWidget* list = window_->photoList();
  ASSERT_TRUE(walk(replica_.baseUrl() + "u/" + Replica::Options().uid)) << list->rowCount();
  // Pictures 1..6 in wall order, the live photo's video right after its still.
  std::vector<std::string> expected;
  for (int n = 1; n <= kPictures; ++n) {
    expected.push_back(Replica::wallPid(n) + "." + Replica::wallExtension(n));
    if (n == 5) expected.push_back(Replica::wallPid(n) + ".mov");
  }
  // The images come on several connections: rows in the order their fetches started, each
  // number still the picture's place in the wall.
  ASSERT_EQ(list->rowCount(), static_cast<int>(expected.size()));
  std::set<int> numbers;
  for (int row = 0; row < list->rowCount(); ++row) {
    SCOPED_TRACE(row);
    const int number = std::stoi(cell(list, row, 0));
    ASSERT_GE(number, 1);
    ASSERT_LE(number, static_cast<int>(expected.size()));
    numbers.insert(number);
    const std::string& file = expected[static_cast<size_t>(number - 1)];
    const std::string address = cell(list, row, 1);
    EXPECT_EQ(address.substr(address.rfind('/') + 1, file.size()), file);
    EXPECT_EQ(cell(list, row, 2), "下载成功");
    EXPECT_TRUE(std::filesystem::exists(folder() + "/" + file));
  }
  EXPECT_EQ(numbers.size(), expected.size()) << "a number twice";
  EXPECT_TRUE(readFileOr(folder() + "/" + expected[0]) == Replica::wallImage(1, true));
  if (const char* shot = std::getenv("VELMORIN_TEST_SCREENSHOT")) window_->grab().save(shot);
}

TEST_F(WallWindow, ALinkThatNamesNoUserIsOneFailedRow) {
  for (const std::string path : {"p/1008088f3e1b7a9c2d4e6f", "nosuchname"}) {
    SCOPED_TRACE(path);
    window_->photoList()->setRowCount(0);
    const std::string link = replica_.baseUrl() + path;
    ASSERT_TRUE(walk(link));
    QTableWidget* list = window_->photoList();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(cell(list, 0, 1), link);
    EXPECT_EQ(cell(list, 0, 2), "下载失败");
  }
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(folder(), ec));
}

TEST_F(WallWindow, AnOldAlbumLinkKeepsItsWalk) {
  ASSERT_TRUE(walk(replica_.albumLink()));
  QTableWidget* list = window_->photoList();
  ASSERT_EQ(list->rowCount(), Replica::Options().photos);
  EXPECT_EQ(cell(list, 0, 1), replica_.url("/large/1.jpg"));
  for (const auto& request : replica_.requests())
    EXPECT_EQ(request.target.rfind("/ajax/", 0), std::string::npos) << request.target;
}

}  // namespace
}  // namespace velmorin
