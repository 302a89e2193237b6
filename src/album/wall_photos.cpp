#include "album/wall_photos.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <system_error>
#include <utility>

#include "album/archive/download_record.h"
#include "album/archive/photo_archive.h"
#include "album/archive/resume_check.h"
#include "album/image_format.h"
#include "album/photo_answer.h"
#include "album/streamed_answer.h"
#include "album/wall_session.h"
#include "base/codepage.h"
#include "net/file/request_file.h"

namespace velmorin {
namespace {

// The image hosts refuse a request without the service's Referer.
constexpr const char* kImageReferer = "Referer: https://weibo.com/";

// The extensions an image whose id does not tell may be saved under.
constexpr const char* kImageExtensions[] = {"jpg", "png", "gif", "webp", "bmp", "heic"};

// A video answer: whole, 2xx but not a part, and no page or text in place of the video.
PhotoVerdict judgeVideoAnswer(const TransferOutcome& transfer, ByteView body) {
  if (!transfer.ok) return {.cause = transfer.cause.empty() ? "no answer" : transfer.cause};
  if (transfer.status < 200 || transfer.status > 299 || transfer.status == 206)
    return {.cause = statusWords(transfer)};
  if (transfer.excess) return {.cause = "bytes came beyond the answer"};
  if (body.empty()) return {.cause = "the answer is empty"};
  const char* kind = nonImageKind(body);
  if (kind != nullptr && std::string(kind) != "compressed data" && std::string(kind) != "text")
    return {.cause = std::string("the answer is ") + kind + ", not a video"};
  return {.accepted = true, .cause = ""};
}

PhotoPost postOf(const WallFile& file) {
  return {.id = file.mid, .time = file.postTime ? postTimeText(*file.postTime) : ""};
}

}  // namespace

std::string postTimeText(std::chrono::sys_seconds time) {
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{time - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

std::string extensionOfImage(const Bytes& body) {
  return extensionOfImage(ByteView(body.data(), body.size()));
}

std::string extensionOfImage(ByteView body) {
  switch (imageSignature(body)) {
    case ImageFormat::png: return "png";
    case ImageFormat::gif: return "gif";
    case ImageFormat::webp: return "webp";
    case ImageFormat::bmp: return "bmp";
    case ImageFormat::heif: return "heic";
    default: return "jpg";
  }
}

WallSaver::WallSaver(WalkTarget walk, int connections) : walk_(std::move(walk)) {
  if (walk_.record) next_ = walk_.record->lastNumber() + 1;
  for (int k = 0; connections > 1 && k < connections; ++k)
    fetchers_.emplace_back([this] { work(); });
}

WallSaver::~WallSaver() {
  {
    std::lock_guard lock(queueMutex_);
    closing_ = true;
  }
  queueChanged_.notify_all();
  for (std::thread& fetcher : fetchers_) fetcher.join();
}

void WallSaver::work() {
  for (;;) {
    std::unique_lock lock(queueMutex_);
    queueChanged_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;  // closing, and nothing left
    auto [job, file] = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // The walk stopped (a full disk): what waits is never asked.
    if (walk_.host->walkStopped()) continue;
    fetch(std::move(job), file);
  }
}

bool WallSaver::recorded(const WallFile& file, int* number, std::filesystem::path* path) {
  if (!walk_.record || walk_.keep == KeepRule::never) return false;
  std::lock_guard lock(recordMutex_);
  const std::vector<RecordRow> rows = walk_.record->rowsOfImage(imageNameOf(file.address), 0);
  if (rows.empty()) return false;
  const bool sizeOnly = walk_.keep == KeepRule::size;
  std::vector<std::string> names;
  if (!file.extension.empty()) {
    names.push_back(file.pid + "." + file.extension);
  } else {
    for (const char* extension : kImageExtensions) names.push_back(file.pid + "." + extension);
  }
  for (const RecordRow& row : rows) {
    for (const std::string& name : names) {
      const std::filesystem::path candidate = walk_.folder / name;
      if (fileIsRecorded(candidate, row, sizeOnly)) {
        *number = row.number;
        *path = candidate;
        return true;
      }
    }
  }
  return false;
}

bool WallSaver::save(const WallFile& file) {
  WalkHost& host = *walk_.host;
  if (host.walkStopped()) return false;
  int keptNumber = 0;
  std::filesystem::path keptPath;
  if (recorded(file, &keptNumber, &keptPath)) {
    const PhotoJob job{.number = keptNumber,
                       .address = file.address,
                       .photoId = file.pid,
                       .file = keptPath,
                       .post = postOf(file)};
    host.photoStarted(job);
    std::error_code ignored;
    const auto size = std::filesystem::file_size(keptPath, ignored);
    host.photoEnded(job, {.status = PhotoStatus::kept,
                          .cause = "the record vouches for the file",
                          .size = ignored ? -1 : static_cast<long long>(size)});
    return true;
  }

  PhotoJob job{
      .number = next_++,
      .address = file.address,
      .photoId = file.pid,
      .file = walk_.folder / (file.pid + "." + (file.extension.empty() ? "jpg" : file.extension)),
      .post = postOf(file)};
  if (!walk_.save) {  // a dry run: the host hears of the job, the image is never asked
    host.photoStarted(job);
    host.photoFound(job);
    return false;
  }
  if (fetchers_.empty()) {
    fetch(std::move(job), file);
  } else {
    {
      std::lock_guard lock(queueMutex_);
      queue_.emplace_back(std::move(job), file);
    }
    queueChanged_.notify_one();
  }
  return false;
}

void WallSaver::fetch(PhotoJob job, const WallFile& file) {
  WalkHost& host = *walk_.host;
  // A full disk stops the walk: what is still queued is not asked.
  if (host.walkStopped()) return;
  host.photoStarted(job);
  TransferOutcome transfer;
  Text headers = Text::fromBytes(std::string(kImageReferer) + "\r\n" + kBrowserAgentLine);
  Text noCookies;  // the image hosts need no login
  // Written into the temporary file as it arrives; a refused answer leaves no file. A try
  // the transfer policy asks again (a reset, a body cut short) begins the file anew.
  StreamedAnswer answer(job.file);
  requestFile({.url = fromUtf8(file.address),
               .cookies = noCookies,
               .headers = &headers,
               .transfer = &transfer,
               .sink = &answer});
  // Only a body without a declared length needs its end found, in the file.
  const ByteView body = answer.body(!file.video && !transfer.lengthDeclared);
  finish(std::move(job), file, transfer, answer, body);
}

void WallSaver::finish(PhotoJob job, const WallFile& file, const TransferOutcome& transfer,
                       StreamedAnswer& answer, ByteView body) {
  WalkHost& host = *walk_.host;
  PhotoVerdict verdict = file.video ? judgeVideoAnswer(transfer, body)
                                    : judgePhotoAnswer(transfer, body);
  PhotoResult result{.cause = verdict.cause};
  // The file takes its name, its row and its report in one turn: Ctrl-C waits for the turn,
  // so the picture is told wherever it is in place.
  const std::unique_lock turn = photoWriteTurn();
  // A file that could not be written fails the photo with why, whatever the answer was: a
  // full disk stops the walk.
  if (verdict.accepted || answer.failed()) {
    if (verdict.accepted && file.extension.empty()) {
      job.file = walk_.folder / (file.pid + "." + extensionOfImage(body));
      answer.file().setTarget(job.file.string());
    }
    std::string warning;
    {
      std::lock_guard lock(recordMutex_);
      result = placeArchived(walk_.record.get(), job, answer.file(), answer.sha256(), &warning);
    }
    if (!warning.empty()) host.warning(warning);
    if (result.status == PhotoStatus::saved && file.postTime) {
      std::error_code ignored;
      std::filesystem::last_write_time(job.file, std::chrono::file_clock::from_sys(*file.postTime),
                                       ignored);
    }
  }
  host.photoEnded(job, result);
}

}  // namespace velmorin
