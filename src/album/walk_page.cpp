/*
 * Asks one album page and reports its address and outcome to the host.
 */
#include "album/walk_page.h"

#include "base/codepage.h"

namespace velmorin {

Text walkPage(WalkHost& host, PageRequest request, TransferOutcome* outcome) {
  TransferOutcome own;
  // A local outcome stands in, so pageEnded always has one to read.
  if (outcome == nullptr) outcome = &own;
  request.transfer = outcome;
  Text page = requestPage(request);
  host.pageEnded(toUtf8(request.url), *outcome);
  return page;
}

}  // namespace velmorin
