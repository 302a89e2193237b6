// The owner's folder: the link's user id when it is a safe name, and the album's folders
// under a root.
#include "album/archive/owner_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "base/codepage.h"

namespace velmorin {
namespace {

TEST(OwnerFolder, IsTheUserIdItselfOrNothing) {
  ::setenv("VELMORIN_ALBUM_BASE", "http://photo.example/", 1);
  const struct {
    const char* link;
    const char* owner;
  } cases[] = {
      {"http://photo.example/1234567890/talbum/index", "1234567890"},
      {"http://photo.example/1234567890talbum/index", "1234567890"},
      {"http://photo.example/abcDEF_9-x/talbum/index", "abcDEF_9-x"},
      // Two ids that once shared the folder "1234".
      {"http://photo.example/12-34/talbum/index", "12-34"},
      {"http://photo.example/1234/talbum/index", "1234"},
      {"http://photo.example/u/abcDEF_9-x/talbum/index", ""},
      {"http://photo.example/../../etc/talbum/index", ""},
      {"http://photo.example/%2F..%2F/talbum", ""},
      {"http://photo.example/12.34/talbum", ""},
      {"http://photo.example/12 34/talbum", ""},
      // GBK's second bytes include ASCII letters: 丄 is 81 41 ("A"), 乤 is 81 61 ("a"), 乑
      // is 81 5A ("Z"); none of them may pass for a letter.
      {"http://photo.example/图丄乤乑7/talbum", ""},
      {"http://photo.example//talbum/index", ""},
      {"http://elsewhere.example/123/talbum/index", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(toUtf8(ownerOf(fromUtf8(c.link))), c.owner) << c.link;
  ::unsetenv("VELMORIN_ALBUM_BASE");
}

TEST(OwnerFolder, AlbumFoldersPutTheOwnerBetweenPicturesAndWalkFolders) {
  ::setenv("VELMORIN_ALBUM_BASE", "http://photo.example/", 1);
  const Text link = fromUtf8("http://photo.example/1234567890/talbum/index");
  const Text ownerless = fromUtf8("http://photo.example//talbum/index");
  // Any root works as it is: names outside code page 936, a backslash, spaces.
  const std::string root = "/tmp/zoë Łukasz/x\\y";
  const struct {
    const Text* link;
    FolderLayout layout;
    const char* owner;
    const char* between;
  } cases[] = {
      {&link, FolderLayout::perOwner, "1234567890", "/1234567890"},
      {&link, FolderLayout::flat, "1234567890", ""},
      {&ownerless, FolderLayout::perOwner, "", ""},
  };
  for (const auto& c : cases) {
    const AlbumFolders folders = albumFolders(root, *c.link, c.layout);
    EXPECT_EQ(folders.owner, c.owner);
    const std::string pictures = root + "/新浪图片" + c.between;
    EXPECT_EQ(folders.originals.string(), pictures + "/原图");
    EXPECT_EQ(folders.previews.string(), pictures + "/预览图");
    EXPECT_EQ(folders.of(WalkKind::originals), folders.originals);
    EXPECT_EQ(folders.of(WalkKind::previews), folders.previews);
  }
  ::unsetenv("VELMORIN_ALBUM_BASE");
}

}  // namespace
}  // namespace velmorin
