// The desktop program's event pump behind the engines' seam.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <thread>

#include "platform/event_pump.h"
#include "platform/gui/qt_event_pump.h"

namespace velmorin {
namespace {

TEST(QtEventPump, RunsTheWindowThreadsPendingEventsAndOnlyThere) {
  std::atomic<int> ran{0};
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { ++ran; }, Qt::QueuedConnection);
  // Without a pump installed the engines' call does nothing.
  pumpEvents();
  EXPECT_EQ(ran, 0);
  setEventPump(&pumpWindowEvents);
  // A worker's call leaves the window thread's events where they are.
  std::thread([] { pumpEvents(); }).join();
  EXPECT_EQ(ran, 0);
  pumpEvents();
  setEventPump(nullptr);
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace velmorin
