#pragma once
// velmorin-cli's profile links: each walks the user's photo wall (and its sub-albums) into
// <dest>/新浪图片/<uid>/原图 through the same rows, record and summary as an album link.
#include <string>

#include <CLI/CLI.hpp>

#include "cli/album_runs.h"

namespace velmorin {

struct WallFlags {
  bool update = false;             // end at the first page whose pictures the record all holds
  bool noVideos = false;           // leave live photos' videos out
  bool sleepRequestGiven = false;  // --sleep-request was given: its pause, not the wall's own
};

// --update and --no-videos.
void addWallOptions(CLI::App& app, WallFlags& flags);

// Whether link is a profile link of the service (or one of its topic pages).
bool isProfileLink(const std::string& link);
// Why a profile link cannot be walked, known before any request ("" when it may be).
std::string profileLinkProblem(const std::string& link);

// Walks the wall a profile link names. Exit status as AlbumRuns::walk; 2 when the link
// names no user the service knows.
int walkProfile(AlbumRuns& runs, const WallFlags& flags, const std::string& link);

}  // namespace velmorin
