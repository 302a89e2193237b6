#pragma once
// The album's pages as the walks ask them: each answer's outcome goes to the walk's host.
#include "album/walk_host.h"
#include "net/page/request_page.h"

namespace velmorin {

// requestPage(request), then host.pageEnded with the request's address and outcome.
Text walkPage(WalkHost& host, PageRequest request);

}  // namespace velmorin
