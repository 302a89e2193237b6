#include "album/archive/owner_folder.h"

#include "album/album_link.h"
#include "album/photo_folders.h"
#include "base/codepage.h"
#include "settings/settings.h"

namespace velmorin {

Text ownerOf(const Text& link) {
  // The same cut as the walks make, so that the folder names the owner the walk asks for.
  Text userId = userIdFromLink(link, albumBase());
  if (!userId.empty() && userId[userId.size() - 1] == '/')
    userId = Text::fromBytes(userId.bytes().substr(0, userId.size() - 1));
  // Kept whole or not at all: dropping characters would give "12-34" and "1234" one folder.
  for (const char c : userId.bytes())
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
          c == '-'))
      return Text();
  return userId;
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
