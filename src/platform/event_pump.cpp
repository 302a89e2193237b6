#include "platform/event_pump.h"

#include <atomic>

namespace velmorin {
namespace {

std::atomic<EventPump> installed{nullptr};

}  // namespace

void pumpEvents() {
  if (EventPump pump = installed.load()) pump();
}

void setEventPump(EventPump pump) { installed.store(pump); }

}  // namespace velmorin
