#pragma once
// What the request engines do while they wait on the network: let the calling thread's
// pending window events run, so that a window that started a request keeps answering.
// Nothing happens until a front end with windows installs a pump: the command line, tests,
// benchmarks and fuzz targets need none.

namespace velmorin {

using EventPump = void (*)();

// Runs the installed pump, if any. Any thread.
void pumpEvents();

// Installs pump for the whole process; nullptr goes back to doing nothing.
void setEventPump(EventPump pump);

}  // namespace velmorin
