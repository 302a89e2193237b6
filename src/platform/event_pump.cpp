/*
 * Keeps one process-wide pump in an atomic, so any thread may install it or run it.
 */
#include "platform/event_pump.h"

#include <atomic>

namespace velmorin {
namespace {

std::atomic<EventPump> installedPump{nullptr};

}  // namespace

void pumpEvents() {
  if (EventPump pump = installedPump.load()) pump();
}

void setEventPump(EventPump pump) { installedPump.store(pump); }

}  // namespace velmorin
