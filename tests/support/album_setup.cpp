/*
 * Points the album base at the replica and the data home into a temporary home through the
 * environment, then makes the pictures folder and its originals and previews folders in the run
 * directory. The parent is made first because create_directory does not make missing parents. The
 * file paths are built from the same folders, so a test's checks see the files the program writes.
 */
#include "support/album_setup.h"
#include "support/photo_paths.h"

#include <cstdlib>
#include <filesystem>

namespace velmorin::testing {

AlbumSetup::AlbumSetup(Replica::Options options) : replica_(options) {
  ::setenv("VELMORIN_ALBUM_BASE", replica_.baseUrl().c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home_.path() + "/data").c_str(), 1);
  std::filesystem::create_directory(picturesPath(runDir_.path()));
  std::filesystem::create_directory(originalsFolder());
  std::filesystem::create_directory(previewsFolder());
}

std::string AlbumSetup::originalsFolder() const { return originalsPath(runDir_.path()); }
std::string AlbumSetup::previewsFolder() const { return previewsPath(runDir_.path()); }
std::string AlbumSetup::original(int n) const {
  return originalsFolder() + "/" + std::to_string(n) + ".jpg";
}
std::string AlbumSetup::preview(int n) const {
  return previewsFolder() + "/" + std::to_string(n) + ".jpg";
}

std::string AlbumSetup::loginPair() {
  return Replica::loginCookieName() + "=" + Replica::loginCookieValue();
}

}  // namespace velmorin::testing
