#pragma once
// Where a walk's photos land on disk, as native UTF-8 paths built from the folder names'
// owner (album/photo_folders.h).
#include <string>
#include <string_view>

#include "album/photo_folders.h"

namespace velmorin::testing {

// <root>/新浪图片, or <root>/新浪图片/<owner>/<walk> (<root>/新浪图片/<walk> without an owner).
inline std::string picturesPath(const std::string& root) {
  return root + "/" + std::string(kPicturesFolderName);
}
inline std::string walkPath(const std::string& root, std::string_view walk,
                            const std::string& owner = std::string()) {
  return picturesPath(root) + (owner.empty() ? "" : "/" + owner) + "/" + std::string(walk);
}
inline std::string originalsPath(const std::string& root, const std::string& owner = {}) {
  return walkPath(root, kOriginalsFolderName, owner);
}
inline std::string previewsPath(const std::string& root, const std::string& owner = {}) {
  return walkPath(root, kPreviewsFolderName, owner);
}

}  // namespace velmorin::testing
