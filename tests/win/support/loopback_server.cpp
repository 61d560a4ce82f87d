/*
 * Runs a scripted HTTP server on threads of its own. The acceptor gives each connection it takes a
 * worker, which reads one request, asks the script for an answer, records the request, sends the
 * answer in pieces and closes. lock_ guards workers_ and requests_, while the atomic stopping_ is
 * what the accepting, reading and pausing loops watch. Shutdown joins the acceptor before the
 * workers, because only the acceptor adds workers.
 */
#include "win/support/loopback_server.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace testsupport {

namespace {

constexpr size_t kMaxRequestBytes = 1 << 20;
constexpr DWORD kRequestWaitMs = 5000;  // for the first byte of a request
constexpr DWORD kQuietMs = 500;         // silence that ends a request without an HTTP head

bool sameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::string trim(std::string text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Splits the head of a request (up to its empty line) into its parts.
void parseHead(const std::string& head, LoopbackServer::Request& request) {
  size_t at = head.find("\r\n");
  const std::string line = head.substr(0, at);
  const size_t first = line.find(' ');
  const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
  // Without two spaces this is no request line: method, target, version and headers all stay
  // empty, and only the raw bytes tell what came.
  if (second == std::string::npos) return;
  request.method = line.substr(0, first);
  request.target = line.substr(first + 1, second - first - 1);
  request.version = line.substr(second + 1);
  // `at` stands on the CR LF before the next header. For "GET / HTTP/1.1", CR LF, "Host: a", CR LF
  // it is 14, next is 23, and the header is the 23 - 14 - 2 = 7 characters from 16. Then at + 2
  // reaches the size of 25 and the loop ends.
  while (at != std::string::npos && at + 2 < head.size()) {
    const size_t next = head.find("\r\n", at + 2);
    const std::string header = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    at = next;
    if (header.empty()) break;
    const size_t colon = header.find(':');
    if (colon != std::string::npos)
      request.headers.emplace_back(header.substr(0, colon), trim(header.substr(colon + 1)));
  }
}

// 1 readable, 0 timed out, -1 failed.
int waitReadable(SOCKET s, DWORD ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval time{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
  // Winsock ignores the first argument of select, so 0 will do.
  const int count = select(0, &set, nullptr, nullptr, &time);
  return count == SOCKET_ERROR ? -1 : count;
}

}  // namespace

std::string LoopbackServer::Request::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (sameText(key, name)) return value;
  return "";
}

size_t LoopbackServer::Request::headerCount(const std::string& name) const {
  return static_cast<size_t>(
      std::count_if(headers.begin(), headers.end(), [&](const auto& header) { return sameText(header.first, name); }));
}

LoopbackServer::Answer LoopbackServer::Answer::bytes(std::string text) {
  Answer answer;
  answer.pieces.push_back({std::move(text), 0});
  return answer;
}

LoopbackServer::Answer LoopbackServer::Answer::status(int code, const std::string& headerLines,
                                                      const std::string& body) {
  return bytes("HTTP/1.1 " + std::to_string(code) + " X\r\n" + headerLines +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

LoopbackServer::Answer LoopbackServer::Answer::silence(DWORD ms) {
  Answer answer;
  answer.holdMs = ms;
  return answer;
}

LoopbackServer::LoopbackServer(Script script, uint16_t port, DWORD lifetimeMs, int maxConnections)
    : script_(std::move(script)) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener_ == INVALID_SOCKET) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  int size = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    closesocket(listener_);
    listener_ = INVALID_SOCKET;
    return;
  }
  // For port 0 the system has chosen one, and getsockname has put it into address. port_ is set
  // before the acceptor starts and stays 0 when any step above fails, which is what listening()
  // goes by.
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this, lifetimeMs, maxConnections] { acceptLoop(lifetimeMs, maxConnections); });
}

LoopbackServer::~LoopbackServer() {
  stop();
  WSACleanup();
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  // Workers record their requests in whatever order they get done, so a copy is sorted by
  // connection index. The copy is made under the lock and leaves requests_ untouched for later
  // calls.
  std::vector<std::pair<int, Request>> sorted = requests_;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Request> out;
  for (auto& entry : sorted) out.push_back(std::move(entry.second));
  return out;
}

bool LoopbackServer::waitForRequests(size_t count, DWORD timeoutMs) const {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (requests_.size() >= count) return true;
    }
    if (GetTickCount64() >= end) return false;
    Sleep(20);
  }
}

void LoopbackServer::stop() {
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The threads are moved out and joined without lock_, because a worker needs that lock to
    // record its request and joining under it would deadlock. A second call finds nothing left to
    // join.
    workers.swap(workers_);
  }
  for (std::thread& worker : workers) worker.join();
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
  listener_ = INVALID_SOCKET;
}

bool LoopbackServer::pause(DWORD ms) const {
  const ULONGLONG end = GetTickCount64() + ms;
  // Sleeping at most 20 ms at a time lets stop() take effect quickly. Even a pause of 0 ms returns
  // false once stopping_ is set, so serve() starts no further piece.
  while (!stopping_) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return true;
    Sleep(static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)));
  }
  return false;
}

void LoopbackServer::acceptLoop(DWORD lifetimeMs, int maxConnections) {
  const ULONGLONG end = GetTickCount64() + lifetimeMs;
  for (int index = 0; index < maxConnections && !stopping_ && GetTickCount64() < end;) {
    // The short wait brings the loop back to its stop and lifetime tests. index grows only with an
    // accepted connection, so idle rounds do not use up maxConnections.
    if (waitReadable(listener_, 50) != 1) continue;
    SOCKET connection = accept(listener_, nullptr, nullptr);
    if (connection == INVALID_SOCKET) continue;
    std::lock_guard<std::mutex> hold(lock_);
    workers_.emplace_back([this, connection, index] { serve(connection, index); });
    ++index;
  }
  // Late connections are refused from here on.
  closesocket(listener_);
  listener_ = INVALID_SOCKET;
}

void LoopbackServer::serve(SOCKET connection, int index) {
  Request request;
  // The request: its head up to the empty line and a counted body; bytes
  // that never form a head (a TLS handshake) end after a quiet spell.
  size_t headEnd = std::string::npos;
  size_t needed = SIZE_MAX;
  const ULONGLONG giveUp = GetTickCount64() + kRequestWaitMs;
  char buffer[4096];
  while (!stopping_ && request.raw.size() < needed && request.raw.size() < kMaxRequestBytes &&
         GetTickCount64() < giveUp) {
    // Between the first byte and the end of the head, one long silence decides that no head is
    // coming. Before and after that stretch the wait is a short poll, so stop() is noticed soon,
    // and kRequestWaitMs limits how long an absent request or a missing rest of the body is waited
    // for.
    const int ready = waitReadable(connection, request.raw.empty() || headEnd != std::string::npos ? 50 : kQuietMs);
    if (ready < 0) break;
    if (ready == 0) {
      if (!request.raw.empty() && headEnd == std::string::npos) break;  // quiet: no HTTP head is coming
      continue;
    }
    const int got = recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    request.raw.append(buffer, static_cast<size_t>(got));
    // The search covers all bytes so far, since the empty line may be split between two reads.
    // With headEnd at 100 and a Content-Length of 20, needed becomes 100 + 4 + 20 = 124. The head
    // is passed on with 2 bytes more, so that its last header keeps its CR LF.
    if (headEnd == std::string::npos && (headEnd = request.raw.find("\r\n\r\n")) != std::string::npos) {
      parseHead(request.raw.substr(0, headEnd + 2), request);
      const std::string length = request.header("Content-Length");
      needed = headEnd + 4 + std::strtoul(length.c_str(), nullptr, 10);
    }
  }
  if (headEnd != std::string::npos) request.body = request.raw.substr(std::min(headEnd + 4, request.raw.size()));
  // The script runs without lock_ and possibly on several workers at once, so state it shares
  // needs protection of its own. It is also asked when the connection sent nothing. The request is
  // recorded only after it returns, so a test that has waited for a request knows its script call
  // is over.
  const Answer answer = script_(request, index);
  {
    std::lock_guard<std::mutex> hold(lock_);
    requests_.emplace_back(index, std::move(request));
  }
  bool sent = true;
  for (const Answer::Piece& piece : answer.pieces) {
    if (!pause(piece.delayMs) ||
        send(connection, piece.bytes.data(), static_cast<int>(piece.bytes.size()), 0) == SOCKET_ERROR) {
      sent = false;
      break;
    }
  }
  if (sent && pause(answer.holdMs)) ++finished_;
  shutdown(connection, SD_BOTH);
  closesocket(connection);
}

}  // namespace testsupport
