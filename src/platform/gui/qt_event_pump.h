#pragma once
// The desktop program's event pump (see platform/event_pump.h).

namespace velmorin {

// Dispatches the pending Qt events when called on the window thread (the thread that runs
// the application's event loop); on any other thread it does nothing.
void pumpWindowEvents();

}  // namespace velmorin
