/*
 * Checks that the function fatalStopBox returns blocks its calling worker thread while the window
 * thread shows a modal error box. A timer records the box's thread, title, text, icon and buttons,
 * then closes it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <optional>
#include <thread>

#include "base/codepage.h"
#include "gui_fixture.h"
#include "platform/gui/fatal_stop_box.h"

namespace velmorin {
namespace {

TEST(FatalStopBox, WorkerWaitsWhileTheWindowThreadShowsTheErrorBox) {
  testing::GuiRecordingRuntime runtime;
  auto present = fatalStopBox(runtime);

  std::atomic<bool> returned{false};
  std::thread worker([&] {
    present(fromUtf8("错误代码 1\r\n下标越界"));
    returned = true;
  });

  // The box runs its own loop inside the queued call, so it is inspected and closed from a
  // timer that fires within that loop.
  struct Seen {
    bool onWindowThread = false;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton*> buttons;
    QMessageBox::StandardButton first = QMessageBox::NoButton;
    bool workerStillWaiting = false;
  };
  std::optional<Seen> seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || seen) return;
    // workerStillWaiting is read while the box is still open. A false returned flag at that moment
    // shows that present blocks until the box closes.
    seen = Seen{box->thread() == QThread::currentThread(),
                box->windowTitle(),
                box->text(),
                box->icon(),
                box->buttons(),
                QMessageBox::NoButton,
                !returned.load()};
    if (!box->buttons().isEmpty()) seen->first = box->standardButton(box->buttons()[0]);
    // Clicking the first button closes the box and releases the worker. A box without buttons is
    // rejected instead, so present can still return.
    box->buttons().value(0, nullptr) ? box->buttons()[0]->click() : box->reject();
  });
  poll.start(5);

  if (!testing::waitUntil([&] { return returned.load(); })) {
    // Detached because joining a thread still blocked in present would hang the test.
    worker.detach();
    FAIL() << "the stopping thread was not released";
  }
  ASSERT_TRUE(seen.has_value());
  EXPECT_TRUE(seen->onWindowThread);
  EXPECT_EQ(seen->title, QString::fromUtf8("错误"));
  EXPECT_EQ(seen->icon, QMessageBox::Critical);
  // The worker's "\r\n" reaches the box as a single "\n".
  EXPECT_EQ(seen->text, QString::fromUtf8("错误代码 1\n下标越界"));
  EXPECT_EQ(seen->buttons.size(), 1);
  EXPECT_EQ(seen->first, QMessageBox::Ok);
  EXPECT_TRUE(seen->workerStillWaiting);
  worker.join();
}

}  // namespace
}  // namespace velmorin
