/*
 * Chooses the folder that photo folders are made in. An environment override comes first.
 * Otherwise it is the running executable's folder, when that is writable and not a system program
 * folder, else a velmorin folder under the user's pictures folder. When the executable's link
 * cannot be read, the current directory is returned instead.
 */
#include "platform/run_directory.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace velmorin {

std::filesystem::path programRunDirectory(const std::string& desktopPictures) {
  if (const char* dir = std::getenv("VELMORIN_RUN_DIRECTORY"); dir != nullptr && *dir != '\0') {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
  }
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return usableRunDirectory(exe.parent_path().string(), desktopPictures);
}

namespace {

// Folders the system's packages install programs into: root may write there, but photos
// have no place beside the system's programs.
bool isSystemProgramFolder(const std::string& folder) {
  for (const char* system : {"/usr", "/bin", "/sbin", "/snap"}) {
    const std::string prefix = system;
    // Only whole path parts match: "/usr" and "/usr/local" count, "/usrdata" does not.
    if (folder == prefix || folder.starts_with(prefix + "/")) return true;
  }
  return false;
}

}  // namespace

std::string usableRunDirectory(const std::string& programFolder,
                               const std::string& desktopPictures) {
  // Both write and search permission are needed, so that files can be made inside the folder.
  if (!isSystemProgramFolder(programFolder) && ::access(programFolder.c_str(), W_OK | X_OK) == 0)
    return programFolder;
  std::string pictures;
  if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg != nullptr && xdg[0] == '/') {
    pictures = xdg;
  } else if (!desktopPictures.empty() && desktopPictures[0] == '/') {
    pictures = desktopPictures;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    pictures = std::string(home) + "/Pictures";
  } else {
    return programFolder;  // nowhere better to go; the photo rows will say what failed
  }
  while (pictures.size() > 1 && pictures.back() == '/') pictures.pop_back();
  std::string folder = pictures + "/velmorin";
  std::error_code ec;
  // Errors are ignored, and the folder is returned even when it could not be made.
  std::filesystem::create_directories(folder, ec);
  return folder;
}

}  // namespace velmorin
