#pragma once
// Peak memory of a piece of work, measured in a child process of its own, so that what the
// benchmark program itself holds does not count.
#include <functional>

namespace velmorin::bench {

// Runs work in a forked child; the child's peak resident set in MB, or -1 when work
// returned false or the child died.
double peakMegabytesInChild(const std::function<bool()>& work);

}  // namespace velmorin::bench
