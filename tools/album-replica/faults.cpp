/*
 * Injects faults into the replica's answers. A FaultTable maps a request path to a Fault, and
 * applyFault then alters the response the normal handler built. Content kinds replace or edit res.
 * short, cut and stall write a hand-built head and body straight to the current Connection, and
 * reset aborts it. rawHead turns a Response into the status line and header block those raw writes
 * use. The table's map is guarded by its mutex, so setting, clearing and lookups can run from
 * different handlers.
 */
#include "faults.h"

#include "connection.h"

#include <regex>

namespace velmorin::replica {
namespace {

// Codes not listed get the generic reason "Status", so any 100–599 fault still forms a complete
// status line.
const char* reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

bool isStatusKind(const std::string& kind) {
  // Accepts exactly 100 through 599: "099" and "600" both fail.
  return kind.size() == 3 && kind.find_first_not_of("0123456789") == std::string::npos &&
         kind[0] >= '1' && kind[0] <= '5';
}

// "403json": that status with the small JSON error the album pages give, without photos.
bool isJsonStatusKind(const std::string& kind) {
  // "503json" passes; the first three characters must themselves be a status kind.
  return kind.size() == 7 && isStatusKind(kind.substr(0, 3)) && kind.compare(3, 4, "json") == 0;
}

// This builds a fresh response, so headers from the normal answer, cookies included, are dropped.
httplib::Response statusPage(int status) {
  httplib::Response res;
  res.status = status;
  std::string code = std::to_string(status);
  res.set_content("<html><head><title>" + code + " " + reasonOf(status) +
                      "</title></head><body><h1>" + code + " " + reasonOf(status) +
                      "</h1></body></html>\r\n",
                  "text/html");
  return res;
}

void sendHead(httplib::Response& res, const std::string& lengthLine) {
  // Content-Length is removed so the only length line is the one passed in. It is inserted just
  // before the final CRLF that ends the head.
  res.headers.erase("Content-Length");
  res.headers.emplace("Connection", "close");
  std::string head = rawHead(res);
  // An empty lengthLine leaves the body close-delimited, matching the Connection: close added
  // above.
  if (!lengthLine.empty()) head.insert(head.size() - 2, lengthLine);
  Connection::current()->sendRaw(head);
}

}  // namespace

const char* faultKindsHelp() {
  return "  404, 500, any status 100-599  that status with a small HTML page\n"
         "  403json, any status + json  that status with a small JSON error, no photos\n"
         "  empty200    status 200 with an empty body\n"
         "  short       Content-Length of the whole body, only its first half sent, then close\n"
         "  cut         no Content-Length (close-delimited), first half of the body, then close\n"
         "  stall       headers, then a pause (ms, default 2000), then the body\n"
         "  reset       the connection is reset without an answer\n"
         "  bigheaders  the normal answer with more than 6000 bytes of extra header lines\n"
         "  earlysrc    the normal page with a script element (and its src=\") in front\n"
         "  crlfsrc     the image address of the page followed by CR LF and a header line\n"
         "  gophersrc   the image address of the page as a gopher:// address that would send\n"
         "              the same GET to this replica\n"
         "  ctrlsrc     the image address of the page followed by a tab, a forged row, control\n"
         "              bytes (0x01, ESC, DEL) and a backslash\n"
         "  backtrack   a 1 MiB listing whose first line opens a photo entry (\"pic_host\":\")\n"
         "              again and again and never closes it; the closing key stands on the\n"
         "              next line\n";
}

bool isFaultKind(const std::string& kind) {
  // Must list the same kinds that applyFault and faultKindsHelp handle, because set rejects
  // anything else.
  return isStatusKind(kind) || isJsonStatusKind(kind) || kind == "empty200" || kind == "short" ||
         kind == "cut" || kind == "stall" || kind == "reset" || kind == "bigheaders" ||
         kind == "earlysrc" || kind == "crlfsrc" || kind == "gophersrc" || kind == "ctrlsrc" ||
         kind == "backtrack";
}

bool FaultTable::set(const std::string& path, Fault fault) {
  // Unknown kinds are rejected before locking. A path holds at most one fault, and a later set
  // replaces it.
  if (!isFaultKind(fault.kind)) return false;
  std::lock_guard lock(mutex_);
  faults_[path] = std::move(fault);
  return true;
}

void FaultTable::clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::optional<Fault> FaultTable::find(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = faults_.find(path);
  if (it == faults_.end()) return std::nullopt;
  // Returns a copy, so the caller can use it after the lock is released.
  return it->second;
}

std::string rawHead(const httplib::Response& res) {
  // Header lines follow the iteration order of res.headers. The empty line appended last ends the
  // head.
  std::string head = "HTTP/1.1 " + std::to_string(res.status) + " " + reasonOf(res.status) + "\r\n";
  for (const auto& [name, value] : res.headers) head += name + ": " + value + "\r\n";
  return head + "\r\n";
}

void applyFault(const Fault& fault, httplib::Response& res) {
  const std::string& kind = fault.kind;
  // The body is copied before any branch replaces res, so rewriting and raw kinds work from the
  // handler's original body.
  std::string body = res.body;
  if (res.status == -1) res.status = 200;  // httplib fills in 200 only after the handler
  if (isStatusKind(kind)) {
    res = statusPage(std::stoi(kind));
  } else if (isJsonStatusKind(kind)) {
    res = httplib::Response();
    res.status = std::stoi(kind.substr(0, 3));
    res.set_content("{\"code\":\"" + kind.substr(0, 3) + "\",\"msg\":\"" + reasonOf(res.status) +
                        "\",\"data\":{}}",
                    "application/json; charset=utf-8");
  } else if (kind == "empty200") {
    res = httplib::Response();
    res.status = 200;
    res.set_content("", "text/html");
  } else if (kind == "bigheaders") {
    // Named so that they sort before Set-Cookie: cookies then come after the filler.
    for (int i = 1; i <= 6; ++i)
      res.headers.emplace("Filler-" + std::to_string(i), std::string(1000, 'a' + i));
  } else if (kind == "earlysrc") {
    // A script element before the page's own image: its src=" comes first.
    res.set_content("<script src=\"/js/early.js\"></script>\n" + body, "text/html");
  } else if (kind == "crlfsrc" || kind == "gophersrc" || kind == "ctrlsrc") {
    // Addresses a hostile page could hand out: one that would add a header line to the
    // image request, one that would forge rows of a tab-separated report, one in a scheme
    // that speaks raw bytes to any port.
    static const std::regex src(R"re(src="http://([^/"]+)(/large/[0-9]+\.jpg)")re");
    // $1 is the host and $2 the /large/N.jpg path. Every matching src in the body is rewritten; a
    // body without one is resent unchanged but labelled text/html.
    const std::string replacement = kind == "crlfsrc" ? "src=\"http://$1$2\r\nX-Injected: yes\""
                                    : kind == "ctrlsrc"
                                        ? "src=\"http://$1$2\t99\tforged\x01\x1b[2J\x7f\\\""
                                        : "src=\"gopher://$1/_GET%20$2%20HTTP/1.0%0D%0A%0D%0A\"";
    res.set_content(std::regex_replace(body, src, replacement), "text/html");
  } else if (kind == "backtrack") {
    // What makes a lazy "opening .*? closing" pattern try every opening up to the line's end.
    static const std::string page = [] {
      std::string line = "{\"result\":true,\"data\":{\"photo_list\":[";
      while (line.size() < (1u << 20) - 32) line += "{\"pic_host\":\"";
      return line + "\n\",\"pic_pid\"]},\"code\":0}\n";
    }();
    res.set_content(page, "application/json; charset=utf-8");
  } else if (kind == "reset") {
    Connection::current()->abort(true);
  } else if (kind == "short") {
    // The announced length always exceeds what is sent. A 10-byte body announces 10 and sends 5; a
    // body of 0 or 1 byte announces 1000 and sends nothing.
    size_t announced = body.size() < 2 ? 1000 : body.size();
    sendHead(res, "Content-Length: " + std::to_string(announced) + "\r\n");
    Connection::current()->sendRaw(body.substr(0, body.size() / 2));
  } else if (kind == "cut") {
    sendHead(res, "");
    Connection::current()->sendRaw(body.substr(0, body.size() / 2));
  } else if (kind == "stall") {
    sendHead(res, "Content-Length: " + std::to_string(body.size()) + "\r\n");
    // The full length is announced up front, and the body follows only after fault.ms
    // milliseconds.
    pauseMs(fault.ms);
    Connection::current()->sendRaw(body);
  }
}

}  // namespace velmorin::replica
