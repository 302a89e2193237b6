#include "cli/owner_folder.h"

#include "album/album_link.h"
#include "settings/settings.h"
#include "text/text_ops.h"

namespace velmorin {

Text ownerOf(const Text& link) {
  // The same cut as the walks make, so that the folder names the owner the walk asks for.
  Text userId = userIdFromLink(link, albumBase());
  if (!userId.empty() && userId.back() == '/') userId.pop_back();
  // Kept whole or not at all: dropping characters would give "12-34" and "1234" one folder.
  for (const char c : userId)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
          c == '-'))
      return Text();
  return userId;
}

Text ownerPhotoFolder(const Text& walkFolder, const Text& owner) {
  // Searched as text: the second byte of a double-byte character may be a backslash.
  const int second = findText(walkFolder, "\\", 2);
  if (owner.empty() || findText(walkFolder, "\\") != 1 || second < 0) return walkFolder;
  return joinText({textLeft(walkFolder, second), owner, textMid(walkFolder, second, kFromEnd)});
}

}  // namespace velmorin
