#pragma once
// What the walks, savePhoto and the main window need from the window runtime. The Qt front
// end carries every control operation to the window thread and waits for it; the CLI prints
// rows; tests record the calls. Rows and columns count from 0.
#include <functional>
#include <mutex>
#include <string>

#include "base/text_types.h"
#include "platform/photo_status.h"

namespace velmorin {

class WindowRuntime {
 public:
  virtual ~WindowRuntime() = default;

  // Controls read by the walks.
  virtual Text linkText() = 0;
  virtual bool originalChecked() = 0;

  // The report list. setCell on a row that does not exist changes nothing.
  virtual int appendRow() = 0;  // index of the new, empty last row
  virtual void setCell(int row, int column, const Text& text) = 0;
  virtual int rowCount() = 0;
  virtual void scrollToRow(int row) = 0;
  virtual int selectedRow() = 0;  // first selected row, or -1
  virtual Text cellText(int row, int column) = 0;
  // The photo of `row` ended with status. Default: the status column shows the desktop
  // program's words for it (photoStatusText).
  virtual void setPhotoStatus(int row, PhotoStatus status);

  // Waits ms milliseconds; on the window thread it keeps dispatching window events.
  virtual void pauseWithEvents(int ms);
  // Opens an http/https address with the desktop's default handler (see open_address.h);
  // other texts are ignored.
  virtual void openUrl(const Text& address);

  // The executable's folder, without a trailing separator, in code page 936; the
  // environment variable VELMORIN_RUN_DIRECTORY overrides it. An installed program's folder
  // is usually not writable: then the user's pictures folder is used (see run_directory.h).
  // Worked out at the first call and kept: every photo asks for it.
  virtual Text runDirectory();
  // The user's pictures folder as the desktop names it (native UTF-8), or "" when this
  // front end does not know it. The Qt front end reads the XDG user directories.
  virtual std::string picturesFolder() { return std::string(); }
  // One directory level; path uses "\" separators (code page 936). Result ignored by callers.
  virtual bool makeDirectory(const Text& path);
  // Replaces the file with data; false when it cannot be written. See writePhotoFile: the
  // file appears whole and flushed, or not at all.
  virtual bool writeFile(const Text& path, const Bytes& data);
  // Whether the photo file at path is to be kept instead of downloaded again (a front end
  // that resumes an interrupted album says yes for a non-empty file). Default: never.
  virtual bool keepExisting(const Text& path);
  // Removes what walks that were killed left in a photo folder ("\" separators, as the
  // walks name it): temporary files no running writer holds. A walk calls it as it starts.
  virtual void removeStaleTemporaryFiles(const Text& folder);
  // Runs routine on a new detached thread.
  virtual void startThread(std::function<void()> routine);

  // What a front end may learn from, or decide for, a walk. The defaults keep the walks
  // exactly as the desktop program runs them.
  // The originals walk tells the album's photo ids (member n is photo n) once it has read
  // them, before the first photo.
  virtual void albumPhotoIds(const TextArray&) {}
  // The previews walk is about to ask listing page `page` (from 1) of at most `lastPage`.
  virtual void listingPage(int /*page*/, int /*lastPage*/) {}
  // Whether the previews walk ends after the first listing page that answered with a whole
  // listing holding no photo entry. Default: never; every listing page is asked.
  virtual bool stopAtAlbumEnd() { return false; }
  // Why the photo of `row` failed, in plain words; called before its status cell is set.
  virtual void photoFailed(int, const Text&) {}

 private:
  std::once_flag runDirectoryFound_;
  Text runDirectory_;
};

// The runtime the walks talk to; installed once by the front end (GUI, CLI or a test).
WindowRuntime& windowRuntime();
void setWindowRuntime(WindowRuntime* runtime);

}  // namespace velmorin
