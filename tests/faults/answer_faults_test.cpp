// The originals walk against a raw-socket album whose image (or large-image page) answers
// misbehave the way real servers and networks do. One row per fault: the row text the walk
// shows and what is on disk afterwards. Every photo file exists before the walk with other
// good content, so a refused answer must leave that file exactly as it was. Each row prints
// "fault | photo | row | cause | file on disk"; run the suite to see the whole table.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "album/album_walks.h"
#include "album/walk_host.h"
#include "base/codepage.h"
#include "cookies/shared_cookie_text.h"
#include "support/compressed.h"
#include "support/photo_paths.h"
#include "support/raw_server.h"
#include "support/recording_host.h"
#include "support/status_words.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RawConnection;
using testing::RawHeaders;
using testing::RawRequest;
using testing::RawServer;
using testing::answer;
using testing::answerHead;

using testing::kFailed;
using testing::kSaved;
// How long a walk may take before the row counts as hanging (its status cell still empty).
constexpr auto kHangLimit = 15s;

// A JPEG-shaped body: start marker, distinct bytes without a stray end marker, end marker.
std::string jpeg(int seed, size_t size = 20000) {
  std::string out(size, '\0');
  unsigned x = 2654435761u * static_cast<unsigned>(seed + 1);
  for (auto& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>((x >> 16) & 0xFE);  // never 0xFF: no marker inside
  }
  out.replace(0, 4, "\xFF\xD8\xFF\xE0");
  out.replace(size - 2, 2, "\xFF\xD9");
  return out;
}

std::string pngChunk(const std::string& type, const std::string& data) {
  const auto n = static_cast<uint32_t>(data.size());
  std::string out{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  return out + type + data + "CRC!";  // the checks read the chunk layout, not its CRC
}

std::string png(bool withEnd) {
  std::string out = "\x89PNG\r\n\x1A\n";
  out += pngChunk("IHDR", std::string("\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0", 13));
  out += pngChunk("IDAT", jpeg(7, 3000).substr(4, 2990));
  if (withEnd) out += pngChunk("IEND", "");
  return out;
}

std::string photo(int n) { return jpeg(n); }
std::string earlier(int n) { return jpeg(100 + n, 5000); }
const std::string kStray = jpeg(999, 6000);

struct Fault {
  std::string name;
  int photos = 1;
  // Answers photo 1's image request; photo 2 always gets its own image.
  std::function<void(RawConnection&)> image;
  // Answers photo 1's large-image page instead of the plain page (may add bytes after it).
  std::function<void(RawConnection&, const std::string& page)> page;
  // Per photo: the row's status, the file expected on disk and a part of the failure's
  // cause ("": any cause; a saved photo has none).
  struct Expect {
    std::string status, file, cause{};
  };
  std::vector<Expect> expected;
};

// A stray answer that comes 50 ms after the real one must find the connection idle, as it
// does in a walk that pauses between its requests: no client can tell a stray answer from
// the answer to a request it has already sent. The walk's runtime (PacedRuntime) waits at its
// next step until every late stray answer is out.
class StrayGate {
 public:
  void begin() {
    std::lock_guard lock(mutex_);
    ++pending_;
  }
  void end() {
    std::lock_guard lock(mutex_);
    --pending_;
    idle_.notify_all();
  }
  void waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait_for(lock, 5s, [&] { return pending_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int pending_ = 0;
};

StrayGate& strayGate() {
  static StrayGate gate;
  return gate;
}

void sendWithLateStray(RawConnection& c, const std::string& real, const std::string& stray) {
  strayGate().begin();  // before the real answer: the walk cannot have seen it yet
  c.send(real);
  c.pause(50ms);
  c.send(stray);
  strayGate().end();
}

class PacedRuntime : public testing::RecordingHost {
 public:
  using RecordingHost::RecordingHost;
  // A photo's first step and the pause after it: where a walk waits between requests.
  void photoStarted(const PhotoJob& job) override {
    strayGate().waitIdle();
    RecordingHost::photoStarted(job);
  }
  void pause(int ms) override {
    strayGate().waitIdle();
    RecordingHost::pause(ms);
  }
};

// A large-image page like `page` that points at the stray image instead.
std::string strayPage(std::string page) {
  return page.replace(page.find("/img/1.jpg"), 10, "/img/stray.jpg");
}

std::function<void(RawConnection&)> sends(std::string bytes, bool close = false) {
  return [bytes = std::move(bytes), close](RawConnection& c) {
    c.send(bytes);
    if (close) c.close();
  };
}

const RawHeaders kJpegType = {{"Content-Type", "image/jpeg"}};

std::vector<Fault> faults() {
  const std::string p1 = photo(1), half = p1.substr(0, p1.size() / 2);
  std::string badGzip = testing::gzipped(p1);
  badGzip.replace(20, 200, std::string(200, '\x55'));
  return {
      {"a good photo", 1, sends(answer(200, p1, kJpegType)), {}, {{kSaved, p1}}},
      {"an error page with status 200",
       1,
       sends(answer(200, "<!DOCTYPE html><html><body>503 busy</body></html>",
                    {{"Content-Type", "text/html"}})),
       {},
       {{kFailed, earlier(1), "not an image (HTML"}}},
      {"206 with half the body",
       1,
       sends(answer(206, half,
                    {{"Content-Type", "image/jpeg"},
                     {"Content-Range", "bytes 0-" + std::to_string(half.size() - 1) + "/" +
                                           std::to_string(p1.size())}})),
       {},
       {{kFailed, earlier(1), "HTTP 206"}}},
      {"close-delimited body cut at 50%",
       1,
       sends(answerHead(200, kJpegType) + half, true),
       {},
       {{kFailed, earlier(1), "cut short"}}},
      {"Content-Length smaller than the body",
       1,
       sends(answerHead(200, {{"Content-Type", "image/jpeg"},
                              {"Content-Length", std::to_string(half.size())}}) +
             p1),
       {},
       {{kFailed, earlier(1)}}},
      {"gzip sent unasked",
       1,
       sends(answer(200, testing::gzipped(p1),
                    {{"Content-Type", "image/jpeg"}, {"Content-Encoding", "gzip"}})),
       {},
       {{kSaved, p1}}},
      {"brotli sent unasked",
       1,
       sends(answer(200, testing::brotlied(p1),
                    {{"Content-Type", "image/jpeg"}, {"Content-Encoding", "br"}})),
       {},
       {{kSaved, p1}}},
      {"gzip that cannot be decoded",
       1,
       sends(answer(200, badGzip, {{"Content-Type", "image/jpeg"}, {"Content-Encoding", "gzip"}})),
       {},
       {{kFailed, earlier(1)}}},
      {"an unasked extra answer right after the image",
       2,
       sends(answer(200, p1, kJpegType) + answer(200, kStray, kJpegType)),
       {},
       {{kFailed, earlier(1)}, {kSaved, photo(2)}}},
      {"an unasked extra answer 50 ms after the image, while the connection is idle",
       2,
       [p1](RawConnection& c) {
         sendWithLateStray(c, answer(200, p1, kJpegType), answer(200, kStray, kJpegType));
       },
       {},
       {{kSaved, p1}, {kSaved, photo(2)}}},
      {"an unasked extra answer right after the large-image page",
       2,
       sends(answer(200, p1, kJpegType)),
       [](RawConnection& c, const std::string& page) {
         c.send(answer(200, page) + answer(200, strayPage(page)));
       },
       {{kSaved, p1}, {kSaved, photo(2)}}},
      {"an unasked extra answer 50 ms after the large-image page, while the connection is idle",
       2,
       sends(answer(200, p1, kJpegType)),
       [](RawConnection& c, const std::string& page) {
         sendWithLateStray(c, answer(200, page), answer(200, strayPage(page)));
       },
       {{kSaved, p1}, {kSaved, photo(2)}}},
      {"1 byte per second",
       1,
       [p1](RawConnection& c) { c.sendSlowly(answer(200, p1, kJpegType), 1, 1s); },
       {},
       {{kFailed, earlier(1)}}},
      {"an empty body",
       1,
       sends(answer(200, "", kJpegType)),
       {},
       {{kFailed, earlier(1), "empty answer"}}},
      {"HTML sent as image/jpeg",
       1,
       sends(answer(200, "\r\n  <html><head><title>login</title></head></html>", kJpegType)),
       {},
       {{kFailed, earlier(1), "not an image (HTML"}}},
      {"JSON",
       1,
       sends(answer(200, "{\"code\":\"100001\",\"msg\":\"busy\"}",
                    {{"Content-Type", "application/json"}})),
       {},
       {{kFailed, earlier(1), "not an image (JSON"}}},
      {"plain text sent as image/jpeg",
       1,
       sends(answer(200, "rate limited, try again later\n", kJpegType)),
       {},
       {{kFailed, earlier(1), "not an image (text"}}},
      {"404 with an image body",
       1,
       sends(answer(404, p1, kJpegType)),
       {},
       {{kFailed, earlier(1), "HTTP 404"}}},
      {"JPEG with bytes after its end, length declared",
       1,
       sends(answer(200, p1 + "ftypmp42 a phone's video", kJpegType)),
       {},
       {{kSaved, p1 + "ftypmp42 a phone's video"}}},
      {"close-delimited complete JPEG",
       1,
       sends(answerHead(200, kJpegType) + p1, true),
       {},
       {{kSaved, p1}}},
      {"close-delimited complete PNG",
       1,
       sends(answerHead(200, {{"Content-Type", "image/png"}}) + png(true), true),
       {},
       {{kSaved, png(true)}}},
      {"close-delimited PNG without IEND",
       1,
       sends(answerHead(200, {{"Content-Type", "image/png"}}) + png(false), true),
       {},
       {{kFailed, earlier(1), "cut short"}}},
      {"chunked, closed before the last chunk",
       1,
       sends(answerHead(200, {{"Content-Type", "image/jpeg"}, {"Transfer-Encoding", "chunked"}}) +
                 testing::chunked(p1, 4096).substr(0, 10000),
             true),
       {},
       {{kFailed, earlier(1)}}},
      {"chunked whole JPEG with bytes after its end",
       1,
       sends(answerHead(200, {{"Content-Type", "image/jpeg"}, {"Transfer-Encoding", "chunked"}}) +
             testing::chunked(p1 + "ftypmp42 a phone's video", 4096)),
       {},
       {{kSaved, p1 + "ftypmp42 a phone's video"}}},
      {"reset in the middle of the body",
       1,
       [p1](RawConnection& c) {
         c.send(answer(200, p1, kJpegType).substr(0, 8000));
         c.pause(100ms);
         c.reset();
       },
       {},
       {{kFailed, earlier(1)}}},
      {"unknown image format sent as image/jpeg, length declared",
       1,
       sends(answer(200, "\x01\x02" + p1.substr(2), kJpegType)),
       {},
       {{kSaved, "\x01\x02" + p1.substr(2)}}},
  };
}

// What a file on disk holds, in words for the printed table; `image` is what the server
// sent as photo n's image.
std::string describe(const std::string& path, int n, const std::string& image) {
  if (!fs::exists(path)) return "missing";
  const std::string content = testing::readFileOr(path);
  if (content == earlier(n)) return "the earlier file, untouched";
  if (content == image) return "the photo";
  if (content == kStray) return "the stray answer's bytes";
  if (n == 2 && content == photo(1)) return "photo 1's bytes";
  char start[32];
  std::snprintf(start, sizeof start, "%02x %02x", content.empty() ? 0 : (unsigned char)content[0],
                content.size() < 2 ? 0 : (unsigned char)content[1]);
  return "other bytes (" + std::to_string(content.size()) + " bytes, starting " + start + ")";
}

// A small album: listing, detail page, one large-image page and one image per photo.
class ScriptedAlbum {
 public:
  explicit ScriptedAlbum(const Fault& fault)
      : fault_(fault), server_([this](const RawRequest& r, RawConnection& c) { serve(r, c); }) {}
  std::string base() const { return server_.url("/"); }

 private:
  void serve(const RawRequest& request, RawConnection& connection) {
    const std::string& target = request.target;
    std::string ids;
    for (int n = 1; n <= fault_.photos; ++n) ids += (n > 1 ? "," : "") + std::to_string(10 + n);
    if (target.find("/photos/get_all?") == 0) {
      connection.send(answer(200, "{\"photo_list\":[{\"photo_id\":\"11\",\"pic_host\":\"h\"}]}",
                             {{"Content-Type", "application/json"}}));
    } else if (target.find("/talbum/detail/") != std::string::npos) {
      connection.send(answer(200, "{\"album_id\":\"77\",\"uid\":\"5\"}\r\n album_photo_ids: [" +
                                      ids + "],\r\n        photo_info: {}"));
    } else if (target.find("/wbphotos/large/photo_id/") != std::string::npos) {
      const int n = std::atoi(target.substr(target.find("photo_id/") + 9).c_str()) - 10;
      const std::string page = "<img src=\"" + server_.url("/img/" + std::to_string(n) + ".jpg") +
                               "\" onload=\"show()\">";
      if (n == 1 && fault_.page)
        fault_.page(connection, page);
      else
        connection.send(answer(200, page));
    } else if (target == "/img/1.jpg") {
      fault_.image(connection);
    } else if (target == "/img/2.jpg") {
      connection.send(answer(200, photo(2), kJpegType));
    } else if (target == "/img/stray.jpg") {
      connection.send(answer(200, kStray, kJpegType));
    } else {
      connection.send(answer(404, "not here"));
    }
  }

  const Fault& fault_;
  RawServer server_;
};

// Sets an environment variable for one row and puts the old value back.
class ScopedSetting {
 public:
  ScopedSetting(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedSetting() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// gtest names a failing row by this instead of dumping the struct's bytes.
void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class AnswerFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(AnswerFaults, RowAndFileOnDisk) {
  const Fault& fault = GetParam();
  // The speed floor's window shortened from 60 s (a drip of 1 byte a second fails in 2 s)
  // and the album base set below, both put back after the row.
  const ScopedSetting floor("VELMORIN_SPEED_FLOOR_SECONDS", "2");
  const ScopedSetting base("VELMORIN_ALBUM_BASE", "");
  testing::TempDir runDir;
  const std::string folder = testing::originalsPath(runDir.path());
  fs::create_directories(folder);
  auto file = [&](int n) { return folder + "/" + std::to_string(n) + ".jpg"; };
  for (int n = 1; n <= fault.photos; ++n) std::ofstream(file(n), std::ios::binary) << earlier(n);

  PacedRuntime runtime(runDir.path());
  setWalkHost(&runtime);
  sessionCookie().replace(Text(""));
  {
    auto album = std::make_unique<ScriptedAlbum>(fault);
    ::setenv("VELMORIN_ALBUM_BASE", album->base().c_str(), 1);
    runtime.setLink(fromUtf8(album->base() + "5/talbum/index"));
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::thread walk([&] {
      downloadOriginals();
      std::lock_guard lock(mutex);
      done = true;
      doneChanged.notify_all();
    });
    std::unique_lock lock(mutex);
    const bool ended = doneChanged.wait_for(lock, kHangLimit, [&] { return done; });
    lock.unlock();
    // A hanging walk is cut loose by stopping the server; the row is judged as it stood.
    const auto rowsAtLimit = runtime.rows();
    album.reset();
    walk.join();
    if (!ended) ADD_FAILURE() << fault.name << ": the walk did not end within the limit";
    setWalkHost(nullptr);

    for (int n = 1; n <= fault.photos; ++n) {
      const std::string status = n <= static_cast<int>(rowsAtLimit.size()) ? rowsAtLimit[n - 1][2]
                                                                           : "";
      const Fault::Expect& expected = fault.expected[n - 1];
      const std::string onDisk = describe(file(n), n,
                                          expected.file == earlier(n) ? photo(n) : expected.file);
      const std::string cause = runtime.failureCause(n - 1);
      std::cout << "| " << fault.name << " | " << n << " | "
                << (status.empty()
                        ? "(no status after " + std::to_string(kHangLimit.count()) + " s)"
                        : status)
                << " | " << cause << " | " << onDisk << " |\n";
      EXPECT_EQ(status, expected.status) << "photo " << n;
      EXPECT_TRUE(testing::readFileOr(file(n)) == expected.file)
          << "photo " << n << " holds " << onDisk;
      if (expected.status == kSaved) {
        EXPECT_EQ(cause, "") << "photo " << n;
      } else {
        EXPECT_NE(cause, "") << "photo " << n;
        EXPECT_NE(cause.find(expected.cause), std::string::npos) << "photo " << n << ": " << cause;
      }
    }
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  EXPECT_EQ(names.size(), static_cast<size_t>(fault.photos)) << "a temporary file was left behind";
}

std::string rowName(const ::testing::TestParamInfo<Fault>& info) {
  std::string name;
  for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, AnswerFaults, ::testing::ValuesIn(faults()), rowName);

}  // namespace
}  // namespace velmorin
