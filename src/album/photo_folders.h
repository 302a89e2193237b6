#pragma once
// The folders the photos land in, one name each: the pictures folder under the photo root
// and, below it, one folder per walk. The walks, the desktop program, the command line and
// the tests all take the names from here.
#include <filesystem>
#include <string_view>
#include <vector>

namespace velmorin {

// The folder names as UTF-8.
inline constexpr std::string_view kPicturesFolderName = "新浪图片";
inline constexpr std::string_view kOriginalsFolderName = "原图";   // the originals walk
inline constexpr std::string_view kPreviewsFolderName = "预览图";  // the previews walk

// The folders the desktop program makes under root before a walk saves into it, parent
// first: root/新浪图片, root/新浪图片/原图, root/新浪图片/预览图.
std::vector<std::filesystem::path> photoFolderLevels(const std::filesystem::path& root);

}  // namespace velmorin
