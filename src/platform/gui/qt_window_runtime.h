#pragma once
// The window runtime over the main window's report list. Worker threads never touch a widget:
// a list operation is carried to the window thread, either while the worker waits for its
// answer (runOnWindowThread) or queued without waiting (postToWindowThread).
#include <QObject>
#include <QPointer>
#include <QTableWidget>
#include <QUrl>
#include <functional>
#include <memory>

#include "platform/window_runtime.h"

namespace velmorin {

class QtWindowRuntime : public WindowRuntime {
 public:
  // Hands a web address to whatever opens it; tests replace the desktop's handler.
  using Opener = std::function<void(const QUrl&)>;
  static Opener desktopOpener();

  // Construct on the window thread (the thread that runs the Qt event loop).
  explicit QtWindowRuntime(Opener opener = desktopOpener());
  ~QtWindowRuntime() override;

  // The report list. Until attached (or once destroyed) reads give empty values and writes
  // do nothing. Call on the window thread.
  void attach(QTableWidget* photoList);
  QTableWidget* photoList() const { return photoList_.data(); }

  bool onWindowThread() const;
  // Runs work on the window thread: directly there, otherwise queued while the caller waits.
  void runOnWindowThread(const std::function<void()>& work);
  // Runs work on the window thread: directly there, otherwise queued; the caller goes on.
  // Works posted from one thread run in the order they were posted. Dropped when this
  // runtime is destroyed first.
  void postToWindowThread(std::function<void()> work);

  // The report list's operations, carried to the window thread (the caller waits). Rows and
  // columns count from 0; setCell on a row that does not exist changes nothing.
  int appendRow();  // index of the new, empty last row; -1 without a list
  void setCell(int row, int column, const Text& text);
  int rowCount();
  int selectedRow();  // first selected row, or -1
  Text cellText(int row, int column);

  void pauseWithEvents(int ms) override;
  void openUrl(const Text& address) override;
  // Qt's standard pictures location: what the XDG user directories (user-dirs.dirs) name.
  std::string picturesFolder() override;

 private:
  template <typename Result, typename Work>
  Result onWindow(Work work);

  std::unique_ptr<QObject> context_;
  Opener opener_;
  QPointer<QTableWidget> photoList_;
};

}  // namespace velmorin
