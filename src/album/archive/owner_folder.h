#pragma once
// Where an album's photos go: the pictures folder under a root, then (per owner) the album
// owner's folder, then one folder per walk: <root>/新浪图片[/<owner>]/原图 and .../预览图.
// The one place that maps a link to its owner and folders; both front ends ask it.
#include <filesystem>
#include <string>

#include "album/walk_host.h"
#include "base/text_types.h"

namespace velmorin {

// The owner's folder name: the user id that the walks cut from the link, without the "/"
// in front of "talbum"; "" when it is empty or holds anything but ASCII letters, digits,
// "_" and "-".
Text ownerOf(const Text& link);

enum class FolderLayout {
  flat,      // the desktop program's: <root>/新浪图片/原图
  perOwner,  // velmorin-cli's default: <root>/新浪图片/<owner>/原图
};

struct AlbumFolders {
  std::string owner{};  // ownerOf the link (ASCII), whatever the layout
  std::filesystem::path originals{};
  std::filesystem::path previews{};
  const std::filesystem::path& of(WalkKind kind) const {
    return kind == WalkKind::originals ? originals : previews;
  }
};

// The folders of link's album under root. perOwner without an owner is flat.
AlbumFolders albumFolders(const std::filesystem::path& root, const Text& link, FolderLayout layout);

}  // namespace velmorin
