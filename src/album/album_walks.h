#pragma once
// The two album walks. Each reads the link from the installed walk host (walk_host.h), walks the
// album and saves every photo through savePhoto; each runs to its end on the calling thread.
namespace velmorin {

// The listing pages the previews walk asks at most (30 photos each): the listing never says
// how many photos the album holds.
inline constexpr int kLastListingPage = 1000;

void downloadOriginals();
void downloadPreviews();

}  // namespace velmorin
