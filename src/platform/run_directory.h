#pragma once
// Where the photo folders go: the executable's folder, or the user's pictures folder when
// that one is not writable.
#include <string>

#include "base/text_types.h"

namespace velmorin {

// The executable's folder, without a trailing separator, in code page 936; the environment
// variable VELMORIN_RUN_DIRECTORY overrides it. Otherwise usableRunDirectory(that folder,
// desktopPictures).
Text programRunDirectory(const std::string& desktopPictures);

// programFolder when it is writable and not one of the system's program folders (/usr/...,
// /bin, /sbin, /snap/...); otherwise "velmorin" in the user's pictures folder
// ($XDG_PICTURES_DIR, else desktopPictures when not empty, else $HOME/Pictures), made when
// missing. Native UTF-8 paths.
std::string usableRunDirectory(const std::string& programFolder,
                               const std::string& desktopPictures = std::string());

}  // namespace velmorin
