#pragma once
// Ending on Ctrl-C (and SIGTERM, SIGHUP) at any moment without leaving temporary photo files
// behind.
#include <functional>
#include <string>

namespace velmorin {

// Blocks the termination signals in the calling thread and starts a thread that waits for
// one. Call it first in main, before any other thread exists, so that every later thread
// inherits the mask and the signal always reaches the watcher, whatever the program is doing
// (reading the cookie store included). On a signal the watcher lets the photo being written
// end (holdPhotoWrites), removes the temporary photo files this process made (see
// stopPhotoWrites), prints "interrupted" and what the farewell returns on stderr (after a
// line break when stderr is a terminal), and ends the process with 128 + the signal's number.
void watchForTermination();

// What the watcher prints after "interrupted": lines that end in a line break. Until one is
// set, nothing more.
void setTerminationFarewell(std::function<std::string()> farewell);

}  // namespace velmorin
