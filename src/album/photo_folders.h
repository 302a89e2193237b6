#pragma once
// The folders the photos land in, one name each: the pictures folder under the run
// directory and, below it, one folder per walk. The walks, the desktop program, the command
// line and the tests all take the names from here.
#include <string_view>
#include <vector>

#include "text/text_types.h"

namespace velmorin {

// The folder names as UTF-8.
inline constexpr std::string_view kPicturesFolderName = "新浪图片";
inline constexpr std::string_view kOriginalsFolderName = "原图";   // the originals walk
inline constexpr std::string_view kPreviewsFolderName = "预览图";  // the previews walk

// The folders under the run directory that the walks save into, in code page 936 with "\"
// separators and a trailing "\": \新浪图片\原图\ and \新浪图片\预览图\ .
const Text& originalsFolder();
const Text& previewsFolder();

// The folders a run directory needs before a walk saves into it, parent first, without a
// trailing "\": \新浪图片, \新浪图片\原图, \新浪图片\预览图.
const std::vector<Text>& photoFolderLevels();

}  // namespace velmorin
