#include "cli/console_runtime.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "album/archive/download_record.h"
#include "base/codepage.h"
#include "cli/page_causes.h"
#include "cli/report_file.h"
#include "cli/terminal_text.h"
#include "cli/terminal_width.h"
#include "platform/photo_status.h"

namespace velmorin {
namespace {

// The outcome as the download report names it.
const char* outcomeWord(PhotoStatus status) {
  switch (status) {
    case PhotoStatus::saved: return "saved";
    case PhotoStatus::kept: return "kept";
    case PhotoStatus::failed: break;
  }
  return "failed";
}

// A cell as it goes into its row: a tab, CR, LF or other control byte inside it would end
// the cell or the row early, so it is written as an escape ("\t", "\r", "\n", "\xHH"), and
// a backslash as "\\" so that every escape reads back one way. One photo, one line.
std::string rowCell(const std::string& cell) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (const char c : cell) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (byte < 0x20 || byte == 0x7f)
      out += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
    else
      out += c;
  }
  return out;
}

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PhotoEnd progressEnd(PhotoStatus status) {
  switch (status) {
    case PhotoStatus::saved: return PhotoEnd::downloaded;
    case PhotoStatus::kept: return PhotoEnd::kept;
    case PhotoStatus::failed: break;
  }
  return PhotoEnd::failed;
}

}  // namespace

ConsoleRuntime::Tally& ConsoleRuntime::Tally::operator+=(const Tally& other) {
  saved += other.saved;
  kept += other.kept;
  failed += other.failed;
  found += other.found;
  return *this;
}

ConsoleRuntime::ConsoleRuntime(Settings settings)
    : settings_(std::move(settings)), progress_(settings_.originals, steadySeconds) {
  if (!settings_.columns && settings_.progress != nullptr) {
    const int fd = ::fileno(settings_.progress);
    settings_.columns = [fd] { return terminalColumns(fd); };
  }
}

void ConsoleRuntime::pageEnded(const std::string&, const TransferOutcome& outcome) {
  std::lock_guard lock(mutex_);
  if (outcome.ok && outcome.status >= 200 && outcome.status <= 299) {
    albumAnswered_ = true;
  } else if (albumTrouble_.empty()) {
    // The first failure is the listing's: later pages only carry its empty values on.
    albumTrouble_ = outcome.stage == TransferStage::answered ? statusWords(outcome) : outcome.cause;
  }
}

std::string ConsoleRuntime::pageGaveNothing(WalkPage page, int number, const std::string& address,
                                            const TransferOutcome& outcome, const Text& body) {
  const bool failed = !outcome.ok || outcome.status < 200 || outcome.status > 299;
  // Past the album's end the previews listing holds no photo, and says nothing about why; a
  // listing that is no whole JSON object is no end, but broken.
  if (page == WalkPage::listing && !settings_.originals && !failed && number > 1) {
    if (nlohmann::json::parse(toUtf8(body), nullptr, false).is_object()) return std::string();
    std::string cause = "the album listing page " + std::to_string(number) +
                        "'s answer is not a whole listing (" + std::to_string(body.size()) +
                        " bytes)";
    std::lock_guard lock(mutex_);
    if (stopCause_.empty()) stopCause_ = cause;
    return cause;
  }
  std::string cause;
  if (page == WalkPage::largeImage) {
    cause = failed ? pageFailure("the large-image page " + address, outcome)
                   : "the large-image page " + address + " holds no image address";
    return cause;
  }
  if (failed)
    cause = pageFailure(page == WalkPage::listing ? "the album listing" : "the album's detail page",
                        outcome);
  else if (page == WalkPage::listing)
    cause = emptyListingCause(body, settings_.folders.owner, settings_.haveLogin);
  else
    cause = "the album's detail page " + address + " lists no photo";
  std::lock_guard lock(mutex_);
  if (stopCause_.empty()) stopCause_ = cause;
  return cause;
}

bool ConsoleRuntime::walkStopped() {
  std::lock_guard lock(mutex_);
  return !stopCause_.empty();
}

std::string ConsoleRuntime::stopCause() const {
  std::lock_guard lock(mutex_);
  return stopCause_;
}

std::string ConsoleRuntime::albumTrouble() const {
  std::lock_guard lock(mutex_);
  return albumAnswered_ ? std::string() : albumTrouble_;
}

Text ConsoleRuntime::link() {
  // The originals walk reads the link once, as it starts: its line then says the album is
  // being read. The previews walk's line comes with each listing page (listingPage).
  if (settings_.originals) {
    std::lock_guard lock(mutex_);
    showProgress();
  }
  return settings_.link;
}

KeepRule ConsoleRuntime::keepRule() {
  if (settings_.sizeOnly) return KeepRule::size;
  return settings_.skipExisting ? KeepRule::checksum : KeepRule::never;
}

void ConsoleRuntime::listingPage(int page, int lastPage) {
  std::lock_guard lock(mutex_);
  progress_.listingPage(page, settings_.allPages ? lastPage : 0);
  showProgress();
}

void ConsoleRuntime::albumCounted(int photos) {
  std::lock_guard lock(mutex_);
  progress_.albumCounted(photos);
  showProgress();
}

void ConsoleRuntime::photoWritten(const PhotoJob& job, const PhotoResult& result) {
  std::lock_guard lock(mutex_);
  written_.emplace(job, result);
}

void ConsoleRuntime::photoEnded(const PhotoJob& job, const PhotoResult& result) {
  std::lock_guard lock(mutex_);
  written_.reset();
  endPhoto(job, result);
}

void ConsoleRuntime::endPhoto(const PhotoJob& job, const PhotoResult& result) {
  const std::string number = std::to_string(job.number);
  const bool failed = result.status == PhotoStatus::failed;
  clearProgress();
  if (failed) {
    std::fprintf(settings_.messages, "velmorin-cli: photo %s: %s\n", number.c_str(),
                 terminalText(result.cause).c_str());
    std::fflush(settings_.messages);
  }
  if (result.diskFull && stopCause_.empty()) stopCause_ = "no space left on device";
  ++(result.status == PhotoStatus::saved  ? tally_.saved
     : result.status == PhotoStatus::kept ? tally_.kept
                                          : tally_.failed);
  progress_.photoEnded(progressEnd(result.status));
  if (settings_.rowForm == RowForm::status)
    printRow(rowCell(number) + '\t' + rowCell(job.address) + '\t' +
             rowCell(toUtf8(photoStatusText(result.status))));
  report(job, result);
  showProgress();
}

void ConsoleRuntime::photoFound(const PhotoJob& job) {
  if (job.address.empty()) {
    photoEnded(job, {.cause = "its page gave no image address"});
    return;
  }
  std::lock_guard lock(mutex_);
  clearProgress();
  ++tally_.found;
  progress_.photoEnded(PhotoEnd::kept);  // nothing was downloaded
  printRow(settings_.rowForm == RowForm::address
               ? rowCell(job.address)
               : rowCell(std::to_string(job.number)) + '\t' + rowCell(job.address) + '\t' +
                     rowCell(job.file.string()));
  showProgress();
}

void ConsoleRuntime::printRow(const std::string& row) {
  if (settings_.rows == nullptr) return;
  const std::string line = row + '\n';
  std::fwrite(line.data(), 1, line.size(), settings_.rows);
  std::fflush(settings_.rows);
}

void ConsoleRuntime::warning(const std::string& message) {
  std::lock_guard lock(mutex_);
  if (warned_) return;
  warned_ = true;
  clearProgress();
  std::fprintf(settings_.messages, "velmorin-cli: %s\n", terminalText(message).c_str());
}

ConsoleRuntime::Tally ConsoleRuntime::tally() const {
  std::lock_guard lock(mutex_);
  return tally_;
}

ConsoleRuntime::Tally ConsoleRuntime::lastTally() {
  mutex_.lock();  // never released
  if (written_) endPhoto(written_->first, written_->second);
  clearProgress();
  if (settings_.record) settings_.record->closeForGood();
  return tally_;
}

void ConsoleRuntime::endProgress() {
  std::lock_guard lock(mutex_);
  if (settings_.progress == nullptr) return;
  clearProgress();
  std::fflush(settings_.progress);
}

void ConsoleRuntime::report(const PhotoJob& job, const PhotoResult& result) {
  if (settings_.report == nullptr) return;
  const bool fileInPlace = result.status != PhotoStatus::failed;
  const bool written = settings_.report->write(
      PhotoReport{.owner = settings_.folders.owner,
                  .mode = settings_.originals ? "originals" : "previews",
                  .number = job.number,
                  .imageName = imageNameOf(job.address),
                  .address = job.address,
                  .file = fileInPlace ? job.file.string() : std::string(),
                  .outcome = outcomeWord(result.status),
                  .cause = result.cause,
                  .size = fileInPlace ? result.size : -1,
                  .sha256 = fileInPlace ? result.sha256 : std::string(),
                  .wallPicture = job.post.has_value(),
                  .postId = job.post ? job.post->id : std::string(),
                  .postTime = job.post ? job.post->time : std::string()});
  if (!written && !warned_) {
    warned_ = true;
    std::fprintf(settings_.messages, "velmorin-cli: cannot write the report file\n");
  }
}

void ConsoleRuntime::notice(const std::string& message) {
  std::lock_guard lock(mutex_);
  if (settings_.quiet) return;
  clearProgress();
  std::fprintf(settings_.messages, "velmorin-cli: %s\n", terminalText(message).c_str());
  std::fflush(settings_.messages);
  showProgress();
}

void ConsoleRuntime::waiting(const std::string& what) {
  std::lock_guard lock(mutex_);
  progress_.waiting(what);
  showProgress();
}

void ConsoleRuntime::clearProgress() {
  if (settings_.progress != nullptr) std::fputs("\r\033[K", settings_.progress);
}

void ConsoleRuntime::showProgress() {
  if (settings_.progress == nullptr) return;
  // One column is left free: a line that fills the last column makes some terminals wrap
  // at once, and the next "\r" would then rewrite only the line's second half.
  const int room = settings_.columns ? settings_.columns() - 1 : 0;
  const std::string line = "\r\033[K" +
                           (room > 0 ? cutToColumns(progress_.line(), room) : progress_.line());
  std::fputs(line.c_str(), settings_.progress);
  std::fflush(settings_.progress);
}

}  // namespace velmorin
