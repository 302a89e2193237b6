#pragma once
// Where the photo folders go: the executable's folder, or the user's pictures folder when
// that one is not writable.
#include <string>

#include "base/text_types.h"

namespace velmorin {

// The executable's folder, without a trailing separator, in code page 936; the environment
// variable VELMORIN_RUN_DIRECTORY overrides it. When the executable's folder is not
// writable, usableRunDirectory(that folder, desktopPictures).
Text programRunDirectory(const std::string& desktopPictures);

// programFolder when it is writable; otherwise "velmorin" in the user's pictures folder
// ($XDG_PICTURES_DIR, else desktopPictures when not empty, else $HOME/Pictures), made when
// missing. Native UTF-8 paths.
std::string usableRunDirectory(const std::string& programFolder,
                               const std::string& desktopPictures = std::string());

}  // namespace velmorin
