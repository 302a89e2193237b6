/*
 * Starts the album replica as a child process for one test, learns its port from the first line it
 * prints, and drives it through HTTP control endpoints. The constructor forks and execs the
 * replica with arguments built from Options, and refuses to return until the port line has
 * arrived. Impl holds the child's pid, the port and one control client, which every control call
 * shares. requests() fetches the replica's request log as text, and parseRequests turns that text
 * back into RecordedRequest values. The destructor stops the child and waits for it, so each
 * Replica owns exactly one process for its whole lifetime.
 */
#include "support/replica.h"

#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

#include "album-replica/image_bytes.h"
#include "album-replica/wall_images.h"
#include "support/test_paths.h"

namespace velmorin::testing {
namespace {

// ASCII case-insensitive equality for header names. Each byte is passed to tolower as unsigned
// char so that bytes above 127 stay in tolower's defined range.
bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// Reads the line "listening on PORT" from the replica's stdout; 0 when it does not come.
int readPort(int fd) {
  std::string line;
  // Keeps reading until a newline arrives, so a port line split across several reads is still
  // joined. Each wait is capped at 10 seconds, and an end of stream (read returns 0) gives up with
  // 0.
  while (line.find('\n') == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return 0;
    char buffer[128];
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0) return 0;
    line.append(buffer, static_cast<size_t>(n));
  }
  const std::string prefix = "listening on ";
  // Example: "listening on 41234\n" gives atoi("41234\n"), which is 41234. Any other first line
  // gives 0, and the constructor treats 0 as a failed start.
  if (line.rfind(prefix, 0) != 0) return 0;
  return std::atoi(line.c_str() + prefix.size());
}

// The log is a series of blocks: a "request" line, then "method", "target" and "header NAME:
// VALUE" lines in any order, and finally "body N" followed by N raw bytes, a newline and "end".
// The body is counted by length rather than by lines, so it may contain newlines.
std::vector<RecordedRequest> parseRequests(const std::string& text) {
  std::vector<RecordedRequest> out;
  size_t pos = 0;
  auto line = [&]() {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) throw std::runtime_error("replica: truncated request log");
    std::string l = text.substr(pos, eol - pos);
    pos = eol + 1;
    return l;
  };
  while (pos < text.size()) {
    if (line() != "request") throw std::runtime_error("replica: bad request log");
    RecordedRequest r;
    for (;;) {
      std::string l = line();
      if (l.rfind("method ", 0) == 0) {
        r.method = l.substr(7);
      } else if (l.rfind("target ", 0) == 0) {
        r.target = l.substr(7);
      } else if (l.rfind("header ", 0) == 0) {
        size_t colon = l.find(": ", 7);
        if (colon == std::string::npos)
          r.headers.emplace_back(l.substr(7), "");
        else
          r.headers.emplace_back(l.substr(7, colon - 7), l.substr(colon + 2));
      } else if (l.rfind("body ", 0) == 0) {
        // Example: "body 5" takes the next 5 bytes as the body, then skips them plus their
        // newline, so the next line read must be "end".
        size_t n = std::stoul(l.substr(5));
        r.body = text.substr(pos, n);
        pos += n + 1;  // the body and its "\n"
        if (line() != "end") throw std::runtime_error("replica: bad request log");
        break;
      } else {
        throw std::runtime_error("replica: bad request log line " + l);
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

// Returns the value of the first matching header in arrival order. An absent header and an empty
// value both give "", and hasHeader is what tells the two apart.
std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (sameName(n, name)) return v;
  return {};
}

bool RecordedRequest::hasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return sameName(h.first, name); });
}

std::vector<RecordedRequest> parseRecordedRequests(const std::string& text) {
  return parseRequests(text);
}

// Owns the child's pid, the port it reported, and the client used for every control request. The
// constructor fills it before any control call can run.
struct Replica::Impl {
  Options options;
  pid_t pid = -1;
  int port = 0;
  std::unique_ptr<httplib::Client> control;

  // Every control change is an empty text/plain POST. Anything other than a 200 answer throws, so
  // a test never carries on with a setting the replica did not take.
  std::string post(const std::string& target) {
    auto res = control->Post(target.c_str(), "", "text/plain");
    if (!res || res->status != 200)
      throw std::runtime_error("replica: control request failed: " + target);
    return res->body;
  }
};

Replica::Replica() : Replica(Options()) {}

Replica::Replica(const Options& options) : impl_(new Impl) {
  impl_->options = options;
  // "--port 0" lets the replica choose a free port itself; it announces the one it chose on
  // stdout, which readPort reads.
  std::vector<std::string> args = {replicaPath(),
                                   "--port",
                                   "0",
                                   "--photos",
                                   std::to_string(options.photos),
                                   "--uid",
                                   options.uid,
                                   "--album-id",
                                   options.albumId,
                                   "--image-bytes",
                                   std::to_string(options.imageBytes)};
  if (options.https) {
    args.insert(args.end(), {"--https", "--cert", testCertificatePath(), "--key",
                             sourceDir() + "/tests/data/replica-key.pem"});
  }
  if (options.requireLogin) args.push_back("--require-login");
  if (!options.imageOrigin.empty())
    args.insert(args.end(), {"--image-origin", options.imageOrigin});
  args.insert(args.end(), {"--wall-pictures", std::to_string(options.wallPictures),
                           "--wall-page-size", std::to_string(options.wallPageSize),
                           "--wall-albums", std::to_string(options.wallAlbums)});

  // Built before fork: the child of a threaded process may only make async-signal-safe
  // calls until it execs.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Taken before fork so the child can compare against it after setting its death signal.
  const pid_t parent = getpid();
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("replica: pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    // A test that crashes must not leave its replica behind holding ctest's output pipe.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal will ever come, so the child quits
    // instead of running on unowned.
    if (getppid() != parent) _exit(127);
    // The replica's stdout becomes the pipe's write end, which is where readPort looks for the
    // port line.
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent closes its copy of the write end, so a child that exits without printing makes read
  // return 0 rather than wait the full 10 seconds.
  close(fds[1]);
  impl_->pid = pid;
  // A failed fork (pid -1) skips reading and goes straight to the cleanup below with port 0.
  impl_->port = pid > 0 ? readPort(fds[0]) : 0;
  close(fds[0]);
  if (impl_->port == 0) {
    delete impl_;  // the destructor does not run for a throwing constructor
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    throw std::runtime_error("replica: could not start " + replicaPath());
  }
  std::string origin = (options.https ? "https://127.0.0.1:" : "http://127.0.0.1:") +
                       std::to_string(impl_->port);
  impl_->control = std::make_unique<httplib::Client>(origin);
  // Certificate checks are off because the https replica serves a self-signed test certificate;
  // the control client only ever talks to 127.0.0.1.
  impl_->control->enable_server_certificate_verification(false);
}

// SIGTERM followed by waitpid, so the child has exited and been reaped before the object is gone.
Replica::~Replica() {
  kill(impl_->pid, SIGTERM);
  waitpid(impl_->pid, nullptr, 0);
  delete impl_;
}

int Replica::port() const { return impl_->port; }

std::string Replica::baseUrl() const {
  return (impl_->options.https ? "https://127.0.0.1:" : "http://127.0.0.1:") +
         std::to_string(impl_->port) + "/";
}

std::string Replica::albumLink() const { return albumLink(impl_->options.uid); }

// Example: url("/test/echo") and url("test/echo") both give baseUrl() + "test/echo", and url("")
// gives baseUrl() itself.
std::string Replica::url(const std::string& path) const {
  return baseUrl() + (path.empty() || path[0] != '/' ? path : path.substr(1));
}

std::vector<RecordedRequest> Replica::requests() const {
  auto res = impl_->control->Get("/_control/requests");
  if (!res || res->status != 200) throw std::runtime_error("replica: cannot read requests");
  return parseRequests(res->body);
}

void Replica::clearRequests() { impl_->post("/_control/clear"); }

void Replica::setFault(const std::string& path, const std::string& kind) {
  setFault(path, kind, 2000);
}

// Path and kind are query-encoded, while the stall time goes as plain digits.
void Replica::setFault(const std::string& path, const std::string& kind, int stallMs) {
  impl_->post("/_control/fault?path=" + httplib::detail::encode_query_param(path) + "&kind=" +
              httplib::detail::encode_query_param(kind) + "&ms=" + std::to_string(stallMs));
}

void Replica::clearFaults() { impl_->post("/_control/clearfaults"); }

void Replica::setAlbum(const std::string& uid, const std::vector<int>& photos) {
  std::string order;
  // Example: {3,1,2} becomes "order=3,1,2", and an empty list sends "order=" with nothing after
  // it. Digits and commas are sent without encoding.
  for (int n : photos) order += (order.empty() ? "" : ",") + std::to_string(n);
  impl_->post("/_control/album?uid=" + httplib::detail::encode_query_param(uid) +
              "&order=" + order);
}

std::string Replica::albumLink(const std::string& uid) const {
  return baseUrl() + uid + "/talbum/index";
}

std::string Replica::largeImage(int n) const {
  // A negative imageBytes is clamped to 0 before the size_t cast, so it cannot wrap to a huge
  // size; this matches what the replica was started with.
  return replica::imageBytes(n, replica::ImageKind::Large,
                             static_cast<size_t>(std::max(0, impl_->options.imageBytes)));
}

std::string Replica::previewImage(int n) const {
  return replica::imageBytes(n, replica::ImageKind::Preview,
                             static_cast<size_t>(std::max(0, impl_->options.imageBytes)));
}

// The settings are appended unencoded, so the caller must pass a query that is already well
// formed.
void Replica::setWall(const std::string& settings) { impl_->post("/_control/wall?" + settings); }

void Replica::setWallFault(const std::string& path, const std::string& kind, int times) {
  impl_->post("/_control/wallfault?path=" + httplib::detail::encode_query_param(path) + "&kind=" +
              httplib::detail::encode_query_param(kind) + "&times=" + std::to_string(times));
}

void Replica::setWallFaultAfter(const std::string& path, const std::string& kind, int times,
                                int after) {
  // Same as setWallFault, plus "after", the count of answers that go through untouched before the
  // fault starts.
  impl_->post("/_control/wallfault?path=" + httplib::detail::encode_query_param(path) +
              "&kind=" + httplib::detail::encode_query_param(kind) +
              "&times=" + std::to_string(times) + "&after=" + std::to_string(after));
}

std::string Replica::wallPid(int n) { return replica::wallPid(n); }
std::string Replica::wallMid(int n) { return std::to_string(replica::wallMid(n)); }
std::string Replica::wallImage(int n, bool original) {
  // original selects the bytes served under /large/, and otherwise the preview bytes served under
  // /mw690/.
  return replica::wallImage(n, original ? replica::ImageKind::Large : replica::ImageKind::Preview);
}
std::string Replica::wallVideo(int n) { return replica::wallVideo(n); }
std::string Replica::wallExtension(int n) { return replica::wallExtension(n); }

std::string Replica::testBytes(size_t n, unsigned seed) { return replica::patternBytes(n, seed); }

// The base lies above the range of a 32-bit int, so ids are long long. Example: photoId(3) is
// 4000000003.
long long Replica::photoId(int n) { return 4000000000LL + n; }

std::string Replica::loginCookieName() { return replica::kLoginCookieName; }
std::string Replica::loginCookieValue() { return replica::kLoginCookieValue; }

std::string Replica::testCertificatePath() { return sourceDir() + "/tests/data/replica-cert.pem"; }

}  // namespace velmorin::testing
