#pragma once
// The album's pages as the walks ask them: each answer's outcome goes to the walk's host.
#include "album/walk_host.h"
#include "net/page/request_page.h"

namespace velmorin {

// requestPage(request), then host.pageEnded with the request's address and outcome; the
// outcome also goes to *outcome when given.
Text walkPage(WalkHost& host, PageRequest request, TransferOutcome* outcome = nullptr);

}  // namespace velmorin
