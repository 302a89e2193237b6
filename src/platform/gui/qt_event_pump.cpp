/*
 * Runs pending Qt events only on the thread that owns the application object, and only once that
 * object exists.
 */
#include "platform/gui/qt_event_pump.h"

#include <QCoreApplication>
#include <QThread>

namespace velmorin {

void pumpWindowEvents() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr && app->thread() == QThread::currentThread())
    QCoreApplication::processEvents();
}

}  // namespace velmorin
