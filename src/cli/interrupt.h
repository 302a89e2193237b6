#pragma once
// Ending on Ctrl-C (and SIGTERM, SIGHUP) at any moment without leaving temporary photo files
// behind.

namespace velmorin {

// Blocks the termination signals in the calling thread and starts a thread that waits for
// one. Call it first in main, before any other thread exists, so that every later thread
// inherits the mask and the signal always reaches the watcher, whatever the program is doing
// (reading the cookie store included). On a signal the watcher removes the temporary photo
// files this process made (see stopPhotoWrites), says so on stderr and ends the process with
// 128 + the signal's number.
void watchForTermination();

}  // namespace velmorin
