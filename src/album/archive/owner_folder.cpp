#include "album/archive/owner_folder.h"

#include "album/album_link.h"
#include "album/photo_folders.h"
#include "base/codepage.h"
#include "settings/settings.h"

namespace velmorin {

Text ownerOf(const Text& link) {
  // The same cut as the walks make, so that the folder names the owner the walk asks for.
  const Text userId = userIdFromLink(link, albumBase());
  Text owner;
  for (size_t i = 0; i < userId.size(); ++i) {
    const char c = userId[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      ++i;  // a double-byte character, whose second byte may look like a letter
    } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      owner += c;
    }
  }
  return owner;
}

AlbumFolders albumFolders(const std::filesystem::path& root, const Text& link,
                          FolderLayout layout) {
  AlbumFolders folders{.owner = toUtf8(ownerOf(link))};
  std::filesystem::path pictures = root / std::string(kPicturesFolderName);
  if (layout == FolderLayout::perOwner && !folders.owner.empty()) pictures /= folders.owner;
  folders.originals = pictures / std::string(kOriginalsFolderName);
  folders.previews = pictures / std::string(kPreviewsFolderName);
  return folders;
}

}  // namespace velmorin
