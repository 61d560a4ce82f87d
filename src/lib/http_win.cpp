// The client's transports: plain "http:" over the program's own socket,
// "https:" through WinINet (the system's TLS); and the request with its
// redirects and its retry, which both share.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <memory>

#include "lib/handle.h"
#include "lib/http.h"
#include "lib/http_response.h"
#include "lib/internet_session_win.h"
#include "lib/monotonic_clock.h"
#include "lib/run_once_win.h"
#include "lib/thread_slot_win.h"
#include "lib/worker_threads.h"

namespace palisade {

namespace {

namespace handle_kind {
// Carries one HTTP request from URL to final answer. httpRequest splits the address and sends
// "https:" to internetRequestWithin, which runs internetRequest on a separate thread, and anything
// else to socketRequest, which connects, sends and hands the reading to readHttpResponse. Both
// routes return a status or a client result, so the retry and the redirects are decided in one
// place. A single deadline, fixed when httpRequest starts, is passed down through each step, and
// the code of the last failed system call travels beside the results in a per-thread slot.
struct Socket {
  using Handle = SOCKET;
  // Zero is not the empty value here: Winsock marks a missing socket with INVALID_SOCKET, and
  // SOCKET is unsigned, so a test for a negative value would not work.
  static Handle empty() noexcept { return INVALID_SOCKET; }
  static bool held(Handle handle) noexcept { return handle != INVALID_SOCKET; }
  static void close(Handle handle) noexcept { closesocket(handle); }
};
// Owns the whole list that getaddrinfo returns. The entries are freed together through the head,
// so connectTo may walk ai_next only while the owner is alive.
struct AddressList {
  using Handle = addrinfo*;
  static Handle empty() noexcept { return nullptr; }
  static bool held(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { freeaddrinfo(handle); }
};
}  // namespace handle_kind
using OwnedSocket = Owned<handle_kind::Socket>;
using OwnedAddressList = Owned<handle_kind::AddressList>;

// Holds codes from several sources: Winsock, the return value of getaddrinfo and GetLastError. It
// belongs to the thread that made the call, so a worker's code has to be carried over by hand.
ThreadSlot<int> tSocketError;

// Milliseconds from now until `deadline`, at most `limit`.
uint32_t waitUntil(uint64_t deadline, uint32_t limit) {
  const uint64_t now = monotonicMs();
  // Without this test the unsigned subtraction below would wrap: a deadline of 1000 at time 1005
  // would become a huge wait instead of none.
  if (now >= deadline) return 0;
  // The smaller value is taken in 64 bits before narrowing, so the cast cannot cut it. With 3000
  // ms left and a limit of 12000 the wait is 3000; with 50000 left it is 12000.
  return static_cast<uint32_t>(std::min<uint64_t>(deadline - now, limit));
}

// Starts Winsock 2.2 at the first call, even when several threads arrive together. The outcome is
// kept: after a failed start, later calls return false without trying again.
bool socketsStarted() {
  static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
  static bool started = false;
  runOnce(once, [] {
    WSADATA data;
    started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  return started;
}

// 1 ready, 0 timed out, -1 failed.
int waitForSocket(SOCKET s, bool forWriting, uint32_t waitMs) {
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  // Whole seconds and the remainder in microseconds: 1500 ms becomes 1 s and 500000 us. A wait of
  // 0 makes select a plain poll.
  timeval time{static_cast<long>(waitMs / 1000), static_cast<long>((waitMs % 1000) * 1000)};
  // Winsock reports a failed non-blocking connect in the third set, not as writable; without it a
  // refused connection would look like a timeout. The first argument is ignored on Windows.
  const int count = select(0, forWriting ? nullptr : &ready, forWriting ? &ready : nullptr, &failed, &time);
  if (count == SOCKET_ERROR) {
    tSocketError = WSAGetLastError();
    return -1;
  }
  if (count == 0) return 0;
  if (FD_ISSET(s, &failed)) {
    int error = 0;
    int size = sizeof error;
    // select says only that the socket failed; the reason is stored on the socket itself and is
    // fetched here.
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
    tSocketError = error;
    return -1;
  }
  return 1;
}

// Borrows the socket: the caller's OwnedSocket must outlive this object.
class SocketSource : public HttpByteSource {
 public:
  explicit SocketSource(SOCKET s) : socket_(s) {}
  int receive(char* buffer, size_t capacity, uint32_t waitMs) override {
    const int ready = waitForSocket(socket_, false, waitMs);
    if (ready <= 0) return ready == 0 ? kTimedOut : kFailed;
    // The cap of 65536 bytes keeps the size within int; the reader simply calls again for more. A
    // result of 0 is passed on as the peer's close.
    const int got = recv(socket_, buffer, static_cast<int>(std::min<size_t>(capacity, 1 << 16)), 0);
    if (got != SOCKET_ERROR) return got;
    tSocketError = WSAGetLastError();
    // A socket reported as ready may still have nothing to give; that counts as a wait without
    // data, not as a broken connection.
    return tSocketError == WSAEWOULDBLOCK ? kTimedOut : kFailed;
  }

 private:
  SOCKET socket_;
};

// A missing callback means carry on; only a callback that returns false cancels.
bool report(const HttpProgress& progress, const char* status) { return !progress || progress(status); }

// A connected socket in non-blocking mode, or a client result.
int connectTo(const HttpAddress& address, const HttpLimits& limits, uint64_t deadline, OwnedSocket& out) {
  if (!socketsStarted()) return HttpResult::SocketNotCreated;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  OwnedAddressList list;
  const String port = std::to_string(address.port);
  const int resolved = getaddrinfo(address.hostName.c_str(), port.c_str(), &hints, list.out());
  if (resolved != 0 || !list) {
    // getaddrinfo returns its error code directly, so that value is stored.
    tSocketError = resolved;
    return HttpResult::HostNotResolved;
  }
  // Stays SocketNotCreated only if no address yields a socket; once one does, the failure becomes
  // NotConnected.
  int result = HttpResult::SocketNotCreated;
  // One time budget for all addresses together, counted from the end of the name lookup. If the
  // first address uses 7000 of 10000 ms, the others share 3000.
  const uint64_t connectEnd = std::min(deadline, monotonicMs() + limits.connectMs);
  for (addrinfo* entry = list.get(); entry; entry = entry->ai_next) {
    // Scoped to one round, so each "continue" closes the socket before the next address is tried.
    OwnedSocket s(socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol));
    if (!s) {
      tSocketError = WSAGetLastError();
      continue;
    }
    result = HttpResult::NotConnected;
    u_long nonBlocking = 1;
    if (ioctlsocket(s.get(), FIONBIO, &nonBlocking) != 0) {
      tSocketError = WSAGetLastError();
      continue;
    }
    if (connect(s.get(), entry->ai_addr, static_cast<int>(entry->ai_addrlen)) != 0) {
      tSocketError = WSAGetLastError();
      // WSAEWOULDBLOCK is the normal start of a non-blocking connect; the socket turns writable
      // once the connection stands.
      if (tSocketError != WSAEWOULDBLOCK) continue;
      if (waitForSocket(s.get(), true, waitUntil(connectEnd, limits.connectMs)) != 1) continue;
    }
    out = std::move(s);
    return 0;
  }
  return result;
}

// Sends first and waits only when the socket takes no more. Each wait gets a fresh sendMs, cut
// short by the deadline. On false, part of the bytes may already have gone out.
bool sendAll(SOCKET s, std::string_view bytes, const HttpLimits& limits, uint64_t deadline) {
  while (!bytes.empty()) {
    const int sent = send(s, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 16)), 0);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    tSocketError = WSAGetLastError();
    if (tSocketError != WSAEWOULDBLOCK) return false;
    if (waitForSocket(s, true, waitUntil(deadline, limits.sendMs)) != 1) return false;
  }
  return true;
}

// One request over the own socket; the socket is closed when it returns.
int socketRequest(const HttpAddress& address, uint32_t flags, const String& extraHeaders, const String& body,
                  HttpResponse& response, const HttpProgress& progress, const HttpLimits& limits,
                  uint64_t deadline) {
  if (!report(progress, "Connecting...")) return HttpResult::Cancelled;
  OwnedSocket s;
  if (const int failed = connectTo(address, limits, deadline, s)) return failed;
  if (!report(progress, "Querying...")) return HttpResult::Cancelled;
  const String request = httpRequestText(httpMethod(flags), address, extraHeaders) + body;
  if (!sendAll(s.get(), request, limits, deadline)) return HttpResult::NotSent;
  SocketSource source(s.get());
  // Post outweighs Head: with both flags set the answer is read with its body.
  return readHttpResponse(source, (flags & (HttpFlag::Post | HttpFlag::Head)) == HttpFlag::Head, limits, progress,
                          response, deadline);
}

// One request through WinINet, which brings the TLS of the system; it does
// not follow redirects itself, so that both transports follow the same rules.
int internetRequest(const HttpAddress& address, uint32_t flags, const String& extraHeaders, const String& body,
                    HttpResponse& response, const HttpLimits& limits) {
  response = HttpResponse{};
  const InternetFunctions* f = internetFunctions();
  HINTERNET session = internetSession();
  if (!f || !session) return HttpResult::NotConnected;
  // Declared before the two handles below, so it is destroyed after them: closeInternetSession
  // leaves the session open until both are closed.
  InternetCallInProgress inProgress;
  OwnedInternet connection(f->connect(session, address.hostName.c_str(), address.port, nullptr, nullptr,
                                      INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) {
    tSocketError = static_cast<int>(GetLastError());
    return HttpResult::NotConnected;
  }
  const DWORD requestFlags = INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_RELOAD |
                             INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES;
  OwnedInternet request(f->openRequest(connection.get(), httpMethod(flags), requestPath(address.path).c_str(),
                                       "HTTP/1.1", nullptr, nullptr, requestFlags, 0));
  if (!request) {
    tSocketError = static_cast<int>(GetLastError());
    return HttpResult::NotConnected;
  }
  // A multipart form brings its header lines and its body in one text.
  String headers = extraHeaders;
  String data;
  // For "A: 1\r\n\r\nxyz" the split is at 4: the data becomes "xyz" and the headers keep "A:
  // 1\r\n", with the line end of their last line.
  const size_t split = headers.find("\r\n\r\n");
  if (split != String::npos) {
    data = headers.substr(split + 4);
    headers.resize(split + 2);
  }
  data += body;  // the agent is the session's
  if (!f->sendRequest(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                      data.empty() ? nullptr : data.data(), static_cast<DWORD>(data.size()))) {
    const DWORD error = GetLastError();
    tSocketError = static_cast<int>(error);
    if (error == ERROR_INTERNET_NAME_NOT_RESOLVED) return HttpResult::HostNotResolved;
    if (error == ERROR_INTERNET_TIMEOUT) return HttpResult::Cancelled;
    return HttpResult::NotConnected;
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!f->queryInfo(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
    return HttpResult::NotConnected;
  response.status = static_cast<int>(status);
  // Room for the largest header block the limits allow, 8192 * 100 = 819200 bytes by default. If
  // the query fails, the headers stay empty and the status still counts.
  String raw(limits.maxLineBytes * limits.maxHeaderLines, '\0');
  size = static_cast<DWORD>(raw.size());
  if (f->queryInfo(request.get(), HTTP_QUERY_RAW_HEADERS_CRLF, raw.data(), &size, nullptr)) {
    raw.resize(size);
    const size_t firstLine = raw.find('\n');  // the status line
    if (firstLine != String::npos) parseHeaderLines(std::string_view(raw).substr(firstLine + 1), response.headers);
  }
  if ((flags & (HttpFlag::Post | HttpFlag::Head)) == HttpFlag::Head) return response.status;
  char buffer[8192];
  for (;;) {
    DWORD got = 0;
    if (!f->readFile(request.get(), buffer, sizeof buffer, &got)) return HttpResult::NotConnected;
    if (got == 0) break;
    response.body.append(buffer, got);
    // Tested after appending, so the body can pass the limit by at most one buffer before the
    // request is given up; a body of exactly maxBodyBytes is accepted.
    if (response.body.size() > limits.maxBodyBytes) return HttpResult::Cancelled;
  }
  finishResponseBody(response);
  return response.status;
}

// A WinINet request on a thread of its own: WinINet's time limits do not
// cover everything (under Wine, a TLS handshake with a silent server waits
// as long as the server does), so the caller waits only until its deadline
// and then leaves the request to that thread, with its own copy of
// everything it touches.
struct InternetJob {
  HttpAddress address;
  uint32_t flags = 0;
  String extraHeaders;
  String body;
  HttpLimits limits;
  HttpResponse response;
  int result = HttpResult::Cancelled;
  int error = 0;
};

DWORD WINAPI runInternetJob(void* parameter) {
  // A fault inside WinINet here ends the process without a crash report, as
  // on every other worker of the library.
  const WorkerThreadScope worker(GetCurrentThreadId());
  const std::unique_ptr<std::shared_ptr<InternetJob>> own(static_cast<std::shared_ptr<InternetJob>*>(parameter));
  InternetJob& job = **own;
  job.result = internetRequest(job.address, job.flags, job.extraHeaders, job.body, job.response, job.limits);
  job.error = tSocketError;
  return 0;
}

// The progress callback runs only on the calling thread, before the wait. After a cancel or a
// timeout the worker goes on writing to the job, never to the caller's response.
int internetRequestWithin(const HttpAddress& address, uint32_t flags, const String& extraHeaders, const String& body,
                          HttpResponse& response, const HttpProgress& progress, const HttpLimits& limits,
                          uint64_t deadline) {
  response = HttpResponse{};
  if (!report(progress, "Connecting...")) return HttpResult::Cancelled;
  auto job = std::make_shared<InternetJob>();
  job->address = address;
  job->flags = flags;
  job->extraHeaders = extraHeaders;
  job->body = body;
  job->limits = limits;
  // The thread gets a pointer to its own shared_ptr. If CreateThread fails, the unique_ptr frees
  // it; once the thread runs, release() gives it up without touching the object, which the worker
  // may already have deleted.
  auto parameter = std::make_unique<std::shared_ptr<InternetJob>>(job);
  OwnedHandle thread(CreateThread(nullptr, 0, runInternetJob, parameter.get(), 0, nullptr));
  if (!thread) {
    tSocketError = static_cast<int>(GetLastError());
    return HttpResult::NotConnected;
  }
  (void)parameter.release();
  if (!report(progress, "Querying...")) return HttpResult::Cancelled;
  if (WaitForSingleObject(thread.get(), waitUntil(deadline, UINT32_MAX)) != WAIT_OBJECT_0)
    return HttpResult::Cancelled;
  // The job may be read only here, after the wait has shown that the thread ended; before that the
  // worker may still be writing.
  response = std::move(job->response);
  tSocketError = job->error;
  return job->result;
}

}  // namespace

int httpRequest(const String& url, uint32_t flags, const String& extraHeaders, const String& body,
                HttpResponse& response, const HttpProgress& progress) {
  const HttpLimits limits = httpLimits();
  // Covers all redirects and retries together: if the first address takes 45000 of 60000 ms, the
  // rest have 15000.
  const uint64_t deadline = monotonicMs() + limits.requestMs;
  response = HttpResponse{};
  tSocketError = 0;
  String current = url;
  int result = HttpResult::EmptyAddress;
  for (int redirects = 0;; ++redirects) {
    HttpAddress address;
    // Also reached for a redirect target that cannot be split, which then ends the request with
    // EmptyAddress.
    if (!splitHttpUrl(current, address)) return HttpResult::EmptyAddress;
    auto once = [&] {
      return address.secure
                 ? internetRequestWithin(address, flags, extraHeaders, body, response, progress, limits, deadline)
                 : socketRequest(address, flags, extraHeaders, body, response, progress, limits, deadline);
    };
    result = once();
    // One retry for each address; a second 500 stands as the result.
    if (result == 500) result = once();  // with a new connection
    // The count starts at 0, so ten redirects are followed and the eleventh address is the last
    // one asked; its status is returned even if it redirects again.
    if (redirects == 10) break;
    current = redirectToFollow(address, flags, result, response);
    if (current.empty()) break;
  }
  return result;
}

// Meaningful only after a failed request on the same thread: a successful connect can leave
// WSAEWOULDBLOCK behind, or the code of an address that was passed over.
int httpSocketError() { return tSocketError; }

}  // namespace palisade
