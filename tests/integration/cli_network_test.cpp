// velmorin-cli on the network as users have it: the proxy variables of their environment,
// --proxy, and --limit-rate, against a forwarding proxy of the test's own that records
// every request line it is asked.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "integration/cli_fixture.h"
#include "support/raw_server.h"
#include "support/saved_variable.h"

namespace velmorin {
namespace {

using namespace velmorin::testing;

bool hopByHop(const std::string& name) {
  for (const char* hop : {"host", "connection", "proxy-connection", "keep-alive",
                          "transfer-encoding", "content-length", "te", "upgrade"})
    if (strcasecmp(name.c_str(), hop) == 0) return true;
  return false;
}

// A plain-http forward proxy: takes "GET http://host:port/path HTTP/1.1", records that
// line, asks the origin the same and hands its answer back (bodies as they came, content
// codings untouched).
class RecordingProxy {
 public:
  RecordingProxy()
      : server_([](const RawRequest& request, RawConnection& connection) {
          forward(request, connection);
        }) {}

  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  std::vector<std::string> requestLines() const {
    std::vector<std::string> out;
    for (const RawRequest& r : server_.requests()) out.push_back(r.requestLine);
    return out;
  }

 private:
  static void forward(const RawRequest& request, RawConnection& connection) {
    const std::string& target = request.target;
    const size_t authority = target.rfind("http://", 0) == 0 ? 7 : std::string::npos;
    const size_t path = authority == std::string::npos ? authority : target.find('/', authority);
    if (path == std::string::npos) {
      connection.send(answer(400, "not a proxy request\n"));
      return;
    }
    httplib::Client origin(target.substr(0, path));
    origin.set_decompress(false);
    httplib::Request asked;
    asked.method = request.method;
    asked.path = target.substr(path);
    asked.body = request.body;
    for (const auto& [name, value] : request.headers)
      if (!hopByHop(name)) asked.headers.emplace(name, value);
    const httplib::Result got = origin.send(asked);
    if (!got) {
      connection.send(answer(502, "the origin did not answer\n"));
      return;
    }
    RawHeaders headers;
    for (const auto& [name, value] : got->headers)
      if (!hopByHop(name)) headers.emplace_back(name, value);
    connection.send(answer(got->status, got->body, headers));
  }

  RawServer server_;
};

// Every proxy variable libcurl reads, in both cases, put back after the test.
class Network : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      saved_.push_back(std::make_unique<SavedVariable>(name));
      ::unsetenv(name);
    }
  }
  std::vector<std::unique_ptr<SavedVariable>> saved_;
};

TEST_F(Network, RequestsTakeTheProxyOfTheEnvironmentOrOfTheCommandLine) {
  RecordingProxy proxy;
  // Nothing listens there: a request sent to it fails.
  const std::string deadProxy = "http://127.0.0.1:9";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> options;
    bool proxied;
  } cases[] = {
      {"no proxy anywhere", {}, {}, false},
      {"http_proxy", {{"http_proxy", proxy.url()}}, {}, true},
      {"all_proxy", {{"all_proxy", proxy.url()}}, {}, true},
      {"https_proxy leaves http alone", {{"https_proxy", deadProxy}}, {}, false},
      {"no_proxy names the album host",
       {{"http_proxy", deadProxy}, {"no_proxy", "127.0.0.1"}},
       {},
       false},
      {"--proxy", {}, {"--proxy", proxy.url()}, true},
      {"--proxy before http_proxy", {{"http_proxy", deadProxy}}, {"--proxy", proxy.url()}, true},
      {"--proxy \"\" goes direct", {{"http_proxy", deadProxy}}, {"--proxy", ""}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, value] : c.env) ::setenv(name.c_str(), value.c_str(), 1);
    std::filesystem::remove_all(dest());  // else the photos of the last case are kept
    start({.photos = 3});
    const size_t before = proxy.requestLines().size();
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--retries", "0"});
    const Outcome o = download(options);
    for (const auto& [name, value] : c.env) ::unsetenv(name.c_str());

    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(lines(o.out).size(), 3u);
    EXPECT_EQ(readFileOr(originals(3)), replica_->largeImage(3));
    const std::vector<std::string> seen = proxy.requestLines();
    const std::vector<std::string> through(seen.begin() + static_cast<long>(before), seen.end());
    if (!c.proxied) {
      EXPECT_TRUE(through.empty()) << through.front();
      continue;
    }
    // Every request the replica got came through the proxy, in absolute form.
    EXPECT_EQ(through.size(), replica_->requests().size());
    const std::string image = "GET " + replica_->baseUrl() + "large/3.jpg HTTP/1.1";
    EXPECT_NE(std::find(through.begin(), through.end(), image), through.end()) << through.size();
  }
}

TEST_F(Network, LimitRateSlowsEachDownload) {
  // 2 images of 96 KiB at 128 KiB/s: three quarters of a second each at least.
  start({.photos = 2, .imageBytes = 96 * 1024});
  const auto started = std::chrono::steady_clock::now();
  const Outcome o = download({"--limit-rate", "128k"});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(readFileOr(originals(2)), replica_->largeImage(2));
  EXPECT_GE(seconds, 1.5);

  for (const char* bad : {"fast", "-5k", "0", "2X", "k", ""}) {
    SCOPED_TRACE(bad);
    const Outcome refused = download({"--limit-rate", bad});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("--limit-rate"), std::string::npos) << refused.err;
  }
}

}  // namespace
}  // namespace velmorin
