#include "cli/owner_folder.h"

#include "album/album_link.h"
#include "settings/settings.h"
#include "text/text_ops.h"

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

Text ownerPhotoFolder(const Text& walkFolder, const Text& owner) {
  // Searched as text: the second byte of a double-byte character may be a backslash.
  const int second = findText(walkFolder, "\\", 2);
  if (owner.empty() || findText(walkFolder, "\\") != 1 || second < 0) return walkFolder;
  return joinText({textLeft(walkFolder, second), owner, textMid(walkFolder, second, kFromEnd)});
}

}  // namespace velmorin
