#pragma once
// What the desktop program's window needs from the system around it: pauses that keep
// window events running, opening an address, the run directory and its folders, threads.
// The Qt front end carries its control operations to the window thread; tests record them.
// The walks talk to their front end through album/walk_host.h, not through this.
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "base/text_types.h"

namespace velmorin {

class WindowRuntime {
 public:
  virtual ~WindowRuntime() = default;

  // Waits ms milliseconds; on the window thread it keeps dispatching window events.
  virtual void pauseWithEvents(int ms);
  // Opens an http/https address with the desktop's default handler (see open_address.h);
  // other texts are ignored.
  virtual void openUrl(const Text& address);

  // The executable's folder; the environment variable VELMORIN_RUN_DIRECTORY overrides it.
  // An installed program's folder is usually not writable: then the user's pictures folder
  // is used (see run_directory.h). Worked out at the first call and kept.
  virtual std::filesystem::path runDirectory();
  // The user's pictures folder as the desktop names it (native UTF-8), or "" when this
  // front end does not know it. The Qt front end reads the XDG user directories.
  virtual std::string picturesFolder() { return std::string(); }
  // One directory level. Result ignored by callers.
  virtual bool makeDirectory(const std::filesystem::path& path);
  // Runs routine on a new detached thread.
  virtual void startThread(std::function<void()> routine);

 private:
  std::once_flag runDirectoryFound_;
  std::filesystem::path runDirectory_;
};

// The runtime the main window talks to; installed once by the front end (GUI or a test).
WindowRuntime& windowRuntime();
void setWindowRuntime(WindowRuntime* runtime);

}  // namespace velmorin
