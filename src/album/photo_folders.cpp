/*
 * Builds the three photo folders under root, parent first, so making them in order creates each
 * parent before its children.
 */
#include "album/photo_folders.h"

#include <string>

namespace velmorin {

std::vector<std::filesystem::path> photoFolderLevels(const std::filesystem::path& root) {
  const std::filesystem::path pictures = root / std::string(kPicturesFolderName);
  return {pictures, pictures / std::string(kOriginalsFolderName),
          pictures / std::string(kPreviewsFolderName)};
}

}  // namespace velmorin
