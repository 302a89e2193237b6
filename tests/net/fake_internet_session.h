#pragma once
// A scripted internet session layer: records every call and answers from its script.
#include <string>
#include <vector>

#include "platform/internet_session.h"

namespace velmorin::testing {

class FakeInternetSession : public InternetSession {
 public:
  // Script
  bool failOpen = false, failConnect = false, failOpenRequest = false;
  std::string body;                                    // served by read()
  std::string rawHeaders = "HTTP/1.1 200 OK\r\n\r\n";  // served by queryRawHeaders()
  // outcome() returns this value as it stands, whatever handle it is asked about.
  TransferOutcome result{
      .stage = TransferStage::answered, .ok = true, .status = 200};  // served by outcome()

  // Record
  struct Call {
    std::string agent, proxy, host, verb, path, version, headers;
    InternetAccess access = InternetAccess::direct;
    int port = 0;
    std::uint32_t flags = 0;
    Bytes sent;
    // Set only when send received the request handle; it stays false if send is never reached.
    bool sendCalled = false;
  } call;
  // "null" covers nullptr and any handle that is not one of the three private objects.
  std::vector<std::string> closed;  // "session", "connection", "request" or "null"
  // The buffer size of every read call, including the last one that returns zero bytes.
  std::vector<std::uint32_t> readSizes;

  InternetHandle open(const Text& agent, InternetAccess access, const Text& proxy) override {
    call.agent = agent.bytes();
    call.access = access;
    call.proxy = proxy.bytes();
    return failOpen ? nullptr : &session_;
  }
  InternetHandle connect(InternetHandle session, const Text& host, int port) override {
    // The handle check comes before anything is recorded, so a wrong session leaves call.host
    // unchanged. With failConnect the host and port are still recorded.
    if (session != &session_) return nullptr;
    call.host = host.bytes();
    call.port = port;
    return failConnect ? nullptr : &connection_;
  }
  InternetHandle openRequest(InternetHandle connection, const Text& verb, const Text& path,
                             const Text& version, std::uint32_t flags) override {
    if (connection != &connection_) return nullptr;
    call.verb = verb.bytes();
    call.path = path.bytes();
    call.version = version.bytes();
    call.flags = flags;
    return failOpenRequest ? nullptr : &request_;
  }
  bool send(InternetHandle request, const Text& headers, const Bytes& sent) override {
    call.sendCalled = request == &request_;
    call.headers = headers.bytes();
    call.sent = sent;
    return true;
  }
  bool read(InternetHandle request, std::uint8_t* buffer, std::uint32_t size,
            std::uint32_t* bytesRead) override {
    readSizes.push_back(size);
    *bytesRead = 0;
    if (request != &request_) return false;
    // Hands out at most 700 bytes per call, as a network read may.
    const size_t n = std::min<size_t>({size, 700, body.size() - offset_});
    std::copy(body.begin() + offset_, body.begin() + offset_ + n, buffer);
    offset_ += n;
    *bytesRead = static_cast<std::uint32_t>(n);
    return true;
  }
  bool queryRawHeaders(InternetHandle request, char* buffer, std::uint32_t* size) override {
    // The buffer must hold the text plus its zero byte: a 5000-byte text needs *size of at least
    // 5001. On failure neither buffer nor *size is written.
    if (request != &request_ || rawHeaders.size() + 1 > *size) return false;
    std::copy(rawHeaders.c_str(), rawHeaders.c_str() + rawHeaders.size() + 1, buffer);
    *size = static_cast<std::uint32_t>(rawHeaders.size());
    return true;
  }
  TransferOutcome outcome(InternetHandle) override { return result; }
  bool close(InternetHandle handle) override {
    closed.push_back(handle == &session_      ? "session"
                     : handle == &connection_ ? "connection"
                     : handle == &request_    ? "request"
                                              : "null");
    // Returns false only for nullptr, so closing the same handle twice still succeeds here.
    return handle != nullptr;
  }

 private:
  InternetObject session_, connection_, request_;
  // Never reset, so each fake serves its body only once.
  size_t offset_ = 0;
};

}  // namespace velmorin::testing
