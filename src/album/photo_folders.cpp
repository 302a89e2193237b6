#include "album/photo_folders.h"

#include "base/codepage.h"

namespace velmorin {
namespace {

Text below(std::string_view parent, std::string_view child) {
  return fromUtf8(std::string("\\").append(parent).append("\\").append(child));
}

}  // namespace

const Text& originalsFolder() {
  static const Text folder = below(kPicturesFolderName, kOriginalsFolderName) + "\\";
  return folder;
}

const Text& previewsFolder() {
  static const Text folder = below(kPicturesFolderName, kPreviewsFolderName) + "\\";
  return folder;
}

const std::vector<Text>& photoFolderLevels() {
  static const std::vector<Text> levels = {fromUtf8(std::string("\\").append(kPicturesFolderName)),
                                           below(kPicturesFolderName, kOriginalsFolderName),
                                           below(kPicturesFolderName, kPreviewsFolderName)};
  return levels;
}

}  // namespace velmorin
