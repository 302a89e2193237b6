// The owner's folder: the link's user id when it is a safe name, and where it goes in a path.
#include "cli/owner_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "album/photo_folders.h"
#include "album/save_photo.h"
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

TEST(OwnerFolder, GoesBetweenThePicturesFolderAndThePhotoFolder) {
  const Text owner = "1234567890";
  EXPECT_EQ(toUtf8(ownerPhotoFolder(originalsFolder(), owner)), "\\新浪图片\\1234567890\\原图\\");
  EXPECT_EQ(toUtf8(ownerPhotoFolder(previewsFolder(), owner)), "\\新浪图片\\1234567890\\预览图\\");
  EXPECT_EQ(ownerPhotoFolder(originalsFolder(), Text()), originalsFolder());
  EXPECT_EQ(ownerPhotoFolder("no separator", owner), "no separator");
}

}  // namespace
}  // namespace velmorin
