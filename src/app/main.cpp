#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include <QApplication>

#include "album/photo_folders.h"
#include "app/exit_routines.h"
#include "app/main_window.h"
#include "app/qt_walk_host.h"
#include "app/web_engine_setup.h"
#include "base/fatal_stop.h"
#include "cookies/gui/browser_helpers.h"
#include "cookies/gui/login_window.h"
#include "platform/event_pump.h"
#include "platform/gui/fatal_stop_box.h"
#include "platform/gui/qt_event_pump.h"
#include "platform/gui/qt_window_runtime.h"

#ifndef VELMORIN_VERSION
#define VELMORIN_VERSION "unknown"
#endif

namespace {

// Laid out the way help2man reads it: the manual page is made from this text.
std::string helpText() {
  const auto folder = [](std::string_view walkFolder) {
    return std::string(velmorin::kPicturesFolderName).append("/").append(walkFolder);
  };
  return "Usage: velmorin [OPTION]...\n"
         "Downloads every photo of one album of the photo service into numbered .jpg files.\n"
         "\n"
         "A login window with an embedded browser opens first; once you have logged in, it\n"
         "closes by itself and keeps the session cookies (for velmorin-cli too). Then paste\n"
         "the album link, tick \"原图\" for the originals (else the previews are fetched) and\n"
         "press \"开始\" (Start). The photos land in " +
         folder(velmorin::kOriginalsFolderName) + " or " + folder(velmorin::kPreviewsFolderName) +
         " under the\n"
         "program's folder, or under $XDG_PICTURES_DIR/velmorin (~/Pictures/velmorin) when\n"
         "the program's folder is not writable; one row per photo reports its outcome, and a\n"
         "click on a row opens its address in the web browser. \"结束\" (End) quits.\n"
         "\n"
         "Options:\n"
         "  -h, --help     print this help and exit\n"
         "      --version  print the version and exit\n"
         "\n"
         "The standard options of Qt programs (such as -platform NAME) are accepted too;\n"
         "flags for the login browser's Chromium engine follow --webEngineArgs.\n";
}

constexpr char kVersion[] = "velmorin " VELMORIN_VERSION "\n";

// --help and --version are answered before any window machinery starts, so that they
// need no display. Returns the text to print, or nullptr to start the program.
const char* textAnswer(int argc, char** argv) {
  static const std::string help = helpText();
  for (int i = 1; i < argc; ++i) {
    // What follows belongs to the browser engine.
    if (std::strcmp(argv[i], "--webEngineArgs") == 0) break;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return help.c_str();
    if (std::strcmp(argv[i], "--version") == 0) return kVersion;
  }
  return nullptr;
}

int terminationPipe[2] = {-1, -1};

void onTermination(int) {
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] auto written = ::write(terminationPipe[1], &byte, 1);
  errno = saved;
}

// A desktop session (and `kill`) asks a program to end with SIGTERM: end the way End
// does, exit routines first and exit code 0, whatever the window is showing. The work
// happens on a thread of its own, outside the signal handler.
void endOnTermination() {
  if (::pipe2(terminationPipe, O_CLOEXEC) != 0) return;
  struct sigaction action {};
  action.sa_handler = onTermination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  std::thread([] {
    char byte;
    while (::read(terminationPipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    velmorin::endProgram(0);
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmorin;

  if (const char* answer = textAnswer(argc, argv)) {
    std::fputs(answer, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  endOnTermination();
  prepareWebEngine();
  QApplication app(argc, argv);
  QtWindowRuntime runtime;
  setWindowRuntime(&runtime);
  QtWalkHost walks(runtime);
  setWalkHost(&walks);
  // A page requested on the window thread lets the window's events run meanwhile (the walks
  // request from their own threads, where the pump does nothing).
  setEventPump(&pumpWindowEvents);
  setFatalStopPresenter(fatalStopBox(runtime));
  // Relative paths resolve beside the executable.
  if (::chdir(runtime.runDirectory().c_str()) != 0) {
    // Stay where we are; the picture folders are addressed by full path anyway.
  }

  registerExitRoutine(exitHook);

  MainWindowRoutines routines;
  routines.openLoginWindow = openLoginWindow;
  MainWindow window(std::move(routines));  // returns once the login window is gone
  // The login window is opened once per run: its browser's helper processes can go now.
  endBrowserHelpers();
  runtime.attach(window.photoList());
  walks.attach(window.linkEdit());
  window.show();

  app.exec();  // until End or until the last window has closed
  // Walks may still be running; end them with the process instead of unwinding under them.
  endProgram(0);
}
