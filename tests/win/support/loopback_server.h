// A small HTTP server inside a Windows test: it listens on 127.0.0.1 only,
// records every request it gets and answers each connection as the test's
// script says (a normal answer, an answer in slow pieces, silence, an early
// close). Every loop is bounded: the server accepts at most a given number
// of connections, stops by itself after its lifetime, and its destructor
// stops it and waits for its threads.
#pragma once

#include <winsock2.h>

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class LoopbackServer {
 public:
  struct Request {
    std::string raw;      // every byte received on the connection, up to its end
    std::string method;   // empty when the bytes were no HTTP request (a TLS handshake ...)
    std::string target;   // the path as sent
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;     // by Content-Length
    // The first header named `name` (any case); empty when absent.
    std::string header(const std::string& name) const;
    size_t headerCount(const std::string& name) const;
  };

  // What the server does on one connection after reading its request.
  struct Answer {
    struct Piece {
      std::string bytes;
      DWORD delayMs = 0;  // waited before the piece is sent
    };
    std::vector<Piece> pieces;
    DWORD holdMs = 0;  // kept open (and silent) after the last piece, then closed

    // A whole answer at once.
    static Answer bytes(std::string text);
    // "HTTP/1.1 <status> X", the header lines (each ending in CR LF), a
    // Content-Length for the body, and the body.
    static Answer status(int code, const std::string& headerLines = "", const std::string& body = "");
    // Nothing at all for `ms`, then the close.
    static Answer silence(DWORD ms);
  };

  // Answers connection number `index` (from 0) whose request was `request`.
  using Script = std::function<Answer(const Request& request, int index)>;

  // Listens on 127.0.0.1:`port` (0: a free port). The server stops after
  // `maxConnections` connections have been answered or `lifetimeMs` have
  // passed, whichever comes first.
  explicit LoopbackServer(Script script, uint16_t port = 0, DWORD lifetimeMs = 90000, int maxConnections = 40);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool listening() const { return port_ != 0; }
  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path = "/") const;

  // The requests so far, in the order their connections were accepted.
  std::vector<Request> requests() const;
  // True once `count` requests have been recorded, false after `timeoutMs`.
  bool waitForRequests(size_t count, DWORD timeoutMs) const;

  // How many connections ran their whole answer: every piece sent and the
  // hold waited out.
  int finishedAnswers() const { return finished_; }

  // Stops accepting, cuts every wait short, closes the connections and waits
  // for the threads. Safe to call more than once.
  void stop();

 private:
  void acceptLoop(DWORD lifetimeMs, int maxConnections);
  void serve(SOCKET connection, int index);
  // Sleeps `ms` in short steps; false when the server was stopped meanwhile.
  bool pause(DWORD ms) const;

  Script script_;
  SOCKET listener_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> finished_{0};
  std::thread acceptor_;
  mutable std::mutex lock_;
  std::vector<std::thread> workers_;
  std::vector<std::pair<int, Request>> requests_;
};

}  // namespace testsupport
