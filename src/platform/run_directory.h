#pragma once
// Where the photo folders go: the executable's folder, or the user's pictures folder when
// that one is not writable.
#include <filesystem>
#include <string>

namespace velmorin {

// The executable's folder, without a trailing separator; the environment variable
// VELMORIN_RUN_DIRECTORY overrides it. Otherwise usableRunDirectory(that folder,
// desktopPictures). Any name works: the path is never converted to another code page.
std::filesystem::path programRunDirectory(const std::string& desktopPictures);

// programFolder when it is writable and not one of the system's program folders (/usr/...,
// /bin, /sbin, /snap/...); otherwise "velmorin" in the user's pictures folder
// ($XDG_PICTURES_DIR, else desktopPictures when not empty, else $HOME/Pictures), made when
// missing. Native UTF-8 paths.
std::string usableRunDirectory(const std::string& programFolder,
                               const std::string& desktopPictures = std::string());

}  // namespace velmorin
