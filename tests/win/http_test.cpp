// The HTTP client against a server inside the test, on 127.0.0.1: what goes
// over the wire, redirects, the retry, bodies, time limits and a server that
// breaks off; "https:" going through the system's TLS; the background
// request with the version in its address.
#include <gtest/gtest.h>

#include "lib/http.h"
#include "lib/http_response.h"
#include "win/support/loopback_server.h"

using namespace palisade;
using testsupport::LoopbackServer;
using Answer = LoopbackServer::Answer;

namespace {

// Shorter limits for one test, so that a slow server costs seconds, not
// minutes; the defaults come back at the end.
struct ShortLimits {
  // httpLimits() hands out a reference, so these four assignments change the limits for whatever
  // request runs next, including one on a background thread. The object therefore has to be alive
  // before the request starts and until it ends.
  explicit ShortLimits(uint32_t statusMs = 800, uint32_t headersMs = 1500, uint32_t readMs = 1500,
                       uint32_t requestMs = 8000) {
    HttpLimits& limits = httpLimits();
    limits.statusLineMs = statusMs;
    limits.headersMs = headersMs;
    limits.readMs = readMs;
    limits.requestMs = requestMs;
  }
  // Assigns a freshly built HttpLimits instead of values saved earlier. If two of these objects
  // overlap, the first to go puts the defaults back for both.
  ~ShortLimits() { httpLimits() = HttpLimits{}; }
};

LoopbackServer::Script always(Answer answer) {
  // The answer is captured by value because the server keeps calling the script after this
  // function has returned and its parameter is gone.
  return [answer](const LoopbackServer::Request&, int) { return answer; };
}

TEST(HttpClient, SendsTheRequestLineAndHost) {
  LoopbackServer server(always(Answer::status(200, "Content-Type: text/plain\r\n", "hello")));
  ASSERT_TRUE(server.listening());
  const std::string port = std::to_string(server.port());
  // The last case combines several rules: the blanks around the address are dropped, an upper-case
  // scheme is accepted, and the space inside the query travels as %20 while the rest of the target
  // stays as written.
  const struct {
    std::string url;
    const char* target;
    std::string host;
  } cases[] = {
      {"http://127.0.0.1:" + port + "/path", "/path", "127.0.0.1:" + port},
      {"127.0.0.1:" + port, "/", "127.0.0.1:" + port},                   // only a host
      {"  HTTP://localhost:" + port + "/a/b?c=d e ", "/a/b?c=d%20e", "localhost:" + port},
  };
  // One server takes the requests of all cases, so request i belongs to case i. That is why the
  // loop waits for i + 1 requests and then reads index i.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].url);
    HttpResponse response;
    std::vector<String> progress;
    EXPECT_EQ(httpRequest(cases[i].url, 0, "", "", response,
                          [&](const String& status) {
                            progress.push_back(status);
                            return true;
                          }),
              200);
    EXPECT_EQ(response.body, "hello");
    EXPECT_EQ(response.mediaType, "text/plain");
    // The whole list is compared, so a status text that is missing, repeated or out of order fails
    // the test as well.
    EXPECT_EQ(progress, (std::vector<String>{"Connecting...", "Querying...", "Receiving status...",
                                             "Receiving headers...", "Downloading..."}));
    ASSERT_TRUE(server.waitForRequests(i + 1, 5000));
    const LoopbackServer::Request request = server.requests()[i];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, cases[i].target);
    EXPECT_EQ(request.version, "HTTP/1.1");
    EXPECT_EQ(request.header("Host"), cases[i].host);
    EXPECT_EQ(request.header("User-Agent"), "Halyard 13.0");
    // Host and User-Agent are the whole header block: a plain GET must not carry a Content-Length,
    // an Accept or anything else.
    EXPECT_EQ(request.headers.size(), 2u);
  }
}

TEST(HttpClient, PostsAMultipartFormWithNothingAfterIt) {
  LoopbackServer server(always(Answer::status(200)));
  ASSERT_TRUE(server.listening());
  // The form string holds its own header lines, a blank line and then the body. It goes in whole
  // as the third argument, which elsewhere carries extra headers, and the separate body argument
  // stays empty.
  const String form = buildMultipartForm({{"email", "a@b.example"}, {"report", "line 1\r\nline 2"}});
  HttpResponse response;
  EXPECT_EQ(httpRequest(server.url("/formmail.php"), HttpFlag::Post, form, "", response), 200);
  ASSERT_TRUE(server.waitForRequests(1, 5000));
  const LoopbackServer::Request request = server.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=AaB03x");
  // The first blank line ends the header lines, and adding 4 skips its "\r\n\r\n"; the blank lines
  // inside the form's parts come later and belong to the body. Equality also rules out a stray
  // line end after the closing boundary.
  EXPECT_EQ(request.body, form.substr(form.find("\r\n\r\n") + 4));
  EXPECT_EQ(std::to_string(request.body.size()), request.header("Content-Length"));
}

TEST(HttpClient, FollowsRedirectsUpToTen) {
  // Every answer sends the client on to the next hop.
  LoopbackServer server([](const LoopbackServer::Request&, int index) {
    // The index counts from 0, so /hop0 is answered with /hop1, and the eleventh request, /hop10,
    // with /hop11. That last address must not be asked for; the caller gets the 302 itself.
    return Answer::status(302, "Location: /hop" + std::to_string(index + 1) + "\r\n");
  });
  ASSERT_TRUE(server.listening());
  HttpResponse response;
  EXPECT_EQ(httpRequest(server.url("/hop0"), 0, "", "", response), 302);
  ASSERT_TRUE(server.waitForRequests(11, 5000));
  Sleep(300);  // a twelfth request would have arrived by now
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 11u) << "the first request and ten redirects";
  for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i].target, "/hop" + std::to_string(i));
}

TEST(HttpClient, RedirectKindsAndTheirFlags) {
  // Each row gives the final status and the full list of paths the server should see. A bare name
  // replaces the last part of the current path: /dir/start with "other.html" becomes
  // /dir/other.html. Each flag holds back its own status code and leaves the other one alone.
  const struct {
    const char* name;
    int status;
    std::string location;
    uint32_t flags;
    int result;
    std::vector<std::string> targets;
  } cases[] = {
      {"302 to a path", 302, "/next", 0, 200, {"/dir/start", "/next"}},
      {"301 to a bare name", 301, "other.html", 0, 200, {"/dir/start", "/dir/other.html"}},
      {"302 not followed", 302, "/next", HttpFlag::NoFollow302, 302, {"/dir/start"}},
      {"301 not followed", 301, "/next", HttpFlag::NoFollow301, 301, {"/dir/start"}},
      {"302 followed when only 301 is held", 302, "/next", HttpFlag::NoFollow301, 200, {"/dir/start", "/next"}},
      {"303 is no redirect", 303, "/next", 0, 303, {"/dir/start"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The script captures these two by reference. They are declared before the server, so they are
    // destroyed after it and stay valid as long as it can call the script.
    const int status = c.status;
    const std::string location = c.location;
    LoopbackServer server([&](const LoopbackServer::Request&, int index) {
      return index == 0 ? Answer::status(status, "Location: " + location + "\r\n") : Answer::status(200, "", "done");
    });
    ASSERT_TRUE(server.listening());
    HttpResponse response;
    EXPECT_EQ(httpRequest(server.url("/dir/start"), c.flags, "", "", response), c.result);
    ASSERT_TRUE(server.waitForRequests(c.targets.size(), 5000));
    // The wait above is satisfied by the expected number of requests; the pause gives a surplus
    // one time to arrive, so that the comparison of the lists can catch it.
    Sleep(200);
    std::vector<std::string> targets;
    for (const auto& request : server.requests()) targets.push_back(request.target);
    EXPECT_EQ(targets, c.targets);
  }
}

TEST(HttpClient, RetriesA500ExactlyOnce) {
  for (bool secondSucceeds : {false, true}) {
    SCOPED_TRACE(secondSucceeds ? "500, then 200" : "500 every time");
    LoopbackServer server([&](const LoopbackServer::Request&, int index) {
      // Index 1 is the retry. A third request would get a 500 again in both rounds, and the count
      // below would show it.
      return index == 1 && secondSucceeds ? Answer::status(200, "", "second") : Answer::status(500);
    });
    ASSERT_TRUE(server.listening());
    HttpResponse response;
    EXPECT_EQ(httpRequest(server.url("/x"), 0, "", "", response), secondSucceeds ? 200 : 500);
    ASSERT_TRUE(server.waitForRequests(2, 5000));
    Sleep(300);
    // Two in both rounds: a second 500 is returned to the caller without another attempt.
    EXPECT_EQ(server.requests().size(), 2u);
  }
}

TEST(HttpClient, ReadsChunkedBodiesInPieces) {
  Answer answer;
  // The number beside a piece is the pause before it in milliseconds. The cuts fall inside the
  // data on purpose: the chunk of 4 arrives as "Wi" and "ki". The next chunk counts bytes, not
  // characters: C3, A9 and "!" make 3.
  answer.pieces = {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                    "Content-Type: text/plain; charset=UTF-8\r\n\r\n4\r\nWi"},
                   {"ki\r\n", 100},
                   {"3\r\n\xC3\xA9!\r\n0\r\n\r\n", 100}};
  answer.holdMs = 5000;  // the client stops at the zero chunk, not at the close
  LoopbackServer server(always(answer));
  ASSERT_TRUE(server.listening());
  // With a read limit of 1500 ms against a connection held for 5000, a client that waited for the
  // close would run out of time and not return 200.
  ShortLimits limits;
  HttpResponse response;
  EXPECT_EQ(httpRequest(server.url("/"), 0, "", "", response), 200);
  // The chunks carry 7 bytes but the body has 6: the UTF-8 pair C3 A9 is converted to the single
  // byte E9.
  EXPECT_EQ(response.body, "Wiki\xE9!");
  EXPECT_EQ(response.charset, "utf-8");
}

TEST(HttpClient, SlowServersRunIntoTheTimeLimits) {
  const struct {
    const char* name;
    Answer answer;
  } cases[] = {
      {"no status line", Answer::silence(20000)},
      {"headers never end", [] {
         Answer a;
         a.pieces.push_back({"HTTP/1.1 200 OK\r\n"});
         for (int i = 0; i < 100; ++i) a.pieces.push_back({"X: y\r\n", 100});
         return a;
       }()},
      {"body stalls", [] {
         // Three of the ten announced bytes arrive and the connection then stays open, which
         // leaves the client waiting on a single read until readMs ends it.
         Answer a = Answer::bytes("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
         a.holdMs = 20000;
         return a;
       }()},
      {"body drips forever", [] {
         Answer a = Answer::bytes("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
         // A byte every 100 ms keeps each read well inside readMs. It takes the limit on the whole
         // request, 6000 ms here, to end a body that would go on for 20 seconds.
         for (int i = 0; i < 200; ++i) a.pieces.push_back({"z", 100});
         return a;
       }()},
  };
  ShortLimits limits(800, 1500, 1500, 6000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(always(c.answer));
    ASSERT_TRUE(server.listening());
    HttpResponse response;
    EXPECT_EQ(httpRequest(server.url("/"), 0, "", "", response), HttpResult::Cancelled);
    server.stop();
  }
}

TEST(HttpClient, AServerThatBreaksOffLeavesTheRequestUnfinished) {
  // Each row closes the connection at a later stage of the answer. In the last one the chunk size
  // is hexadecimal, so "10" announces 16 bytes, of which three arrive.
  const struct {
    const char* name;
    Answer answer;
  } cases[] = {
      {"closed at once", Answer::silence(0)},
      {"closed in the status line", Answer::bytes("HTTP/1.1 20")},
      {"closed in the headers", Answer::bytes("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n")},
      {"closed in a counted body", Answer::bytes("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc")},
      {"closed in a chunk", Answer::bytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc")},
  };
  ShortLimits limits;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(always(c.answer));
    ASSERT_TRUE(server.listening());
    HttpResponse response;
    // A close yields NotConnected, where a time limit yields Cancelled. This holds even after a
    // 200 status line has been read, so a truncated body is not reported as success.
    EXPECT_EQ(httpRequest(server.url("/"), 0, "", "", response), HttpResult::NotConnected);
  }
  // The same body, counted and whole, is an answer.
  LoopbackServer whole(always(Answer::bytes("HTTP/1.1 200 OK\r\n\r\nall of it")));
  HttpResponse response;
  // With neither a Content-Length nor chunks, the close itself marks the end of the body, so here
  // it completes the answer.
  EXPECT_EQ(httpRequest(whole.url("/"), 0, "", "", response), 200);
  EXPECT_EQ(response.body, "all of it");
}

TEST(HttpClient, AddressesThatLeadNowhere) {
  HttpResponse response;
  EXPECT_EQ(httpRequest("http://", 0, "", "", response), HttpResult::EmptyAddress);
  // A port and a path do not make up for a missing host: the address still counts as empty.
  EXPECT_EQ(httpRequest("http://:80/path", 0, "", "", response), HttpResult::EmptyAddress);
  EXPECT_EQ(httpRequest("", 0, "", "", response), HttpResult::EmptyAddress);
  // A port that nobody listens on: a server that was there and is gone.
  uint16_t port;
  {
    LoopbackServer gone(always(Answer::status(200)));
    // The number has to be copied out inside this block, because the closing brace destroys the
    // server and so frees the port.
    port = gone.port();
  }
  EXPECT_EQ(httpRequest("http://127.0.0.1:" + std::to_string(port) + "/", 0, "", "", response),
            HttpResult::NotConnected);
  EXPECT_NE(httpSocketError(), 0);
  // The top-level domain "invalid" is reserved and has no hosts, so the lookup fails whatever
  // network the test runs on.
  EXPECT_EQ(httpRequest("http://no-such-host.invalid/", 0, "", "", response), HttpResult::HostNotResolved);
}

// An "https:" address with port 8443: the connection goes to that port and
// what arrives there is a TLS handshake (a record of type 22), never the
// request in clear text.
TEST(HttpClient, HttpsGoesThroughTheSystemsTlsToItsPort) {
  // Held by pointer so that each attempt can replace the server. Fifty attempts 200 ms apart give
  // a busy port about ten seconds to become free.
  std::unique_ptr<LoopbackServer> server;
  for (int attempt = 0; attempt < 50; ++attempt) {  // another test run may hold the port for a moment
    server = std::make_unique<LoopbackServer>(always(Answer::silence(0)), 8443);
    if (server->listening()) break;
    Sleep(200);
  }
  ASSERT_TRUE(server->listening()) << "port 8443 stays taken";
  HttpResponse response;
  // The path, the extra header and the body are all given recognisable text, so that the raw bytes
  // can be searched for it below.
  const int result = httpRequest("https://127.0.0.1:8443/secret-path", HttpFlag::Post, "X-Report: private\r\n",
                                 "report text", response);
  // The server closes without answering the handshake, so which error comes back is left open; a
  // 200 would be impossible.
  EXPECT_NE(result, 200);
  ASSERT_TRUE(server->waitForRequests(1, 15000)) << "nothing connected to port 8443";
  for (const auto& request : server->requests()) {
    ASSERT_FALSE(request.raw.empty());
    EXPECT_EQ(static_cast<unsigned char>(request.raw[0]), 0x16) << "not a TLS handshake";
    EXPECT_EQ(request.raw.find("secret-path"), std::string::npos);
    EXPECT_EQ(request.raw.find("report text"), std::string::npos);
    // Handshake bytes do not parse as a request line, which leaves the method empty.
    EXPECT_EQ(request.method, "");
  }
}

// A server that takes the TLS connection and then says nothing: the request
// ends within its limits while the server still holds the connection.
TEST(HttpClient, HttpsToASilentServerEnds) {
  LoopbackServer server(always(Answer::silence(60000)));
  ASSERT_TRUE(server.listening());
  ShortLimits limits(800, 1500, 1500, 3000);
  HttpResponse response;
  EXPECT_EQ(httpRequest("https://127.0.0.1:" + std::to_string(server.port()) + "/", 0, "", "", response),
            HttpResult::Cancelled);
  // The answer lasts 60 seconds and the request may take 3, so a finished answer would mean that
  // the client had waited for the server.
  EXPECT_EQ(server.finishedAnswers(), 0);
  EXPECT_EQ(server.requests().size(), 1u);
}

// ---- The background request ----

struct FirewallRecord {
  int authorized = 0;
  int withdrawn = 0;
};

class BackgroundRequest : public testing::Test {
 protected:
  void install(bool authorizes) {
    // The first hook is called before the request and its result says whether the firewall was
    // opened; the second takes that back. Both count in this fixture through the captured pointer,
    // so they must be removed before it is destroyed.
    setBackgroundRequestFirewall({[this, authorizes] {
                                    ++firewall.authorized;
                                    return authorizes;
                                  },
                                  [this] { ++firewall.withdrawn; }});
  }
  void TearDown() override {
    // Waiting comes first: a request still running could call the hooks, which point into this
    // fixture.
    waitForBackgroundRequest();
    setBackgroundRequestFirewall({});
  }
  FirewallRecord firewall;
};

TEST_F(BackgroundRequest, SendsTheVersionInTheAddressThroughWinInet) {
  LoopbackServer server(always(Answer::status(200, "", "counted")));
  ASSERT_TRUE(server.listening());
  install(true);
  // Both spellings of the placeholder are replaced, and the version is escaped on the way: the
  // space becomes %20 and the plus %2B, since a bare plus in a query is commonly read as a space.
  startBackgroundRequest(server.url("/count.php?v=%VERSION%&again=%version%"), "2.0 beta+1");
  waitForBackgroundRequest();
  EXPECT_EQ(firewall.authorized, 1);
  EXPECT_EQ(firewall.withdrawn, 1) << "withdrawn after the request";
  ASSERT_TRUE(server.waitForRequests(1, 5000));
  Sleep(300);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u) << "WinINet got an answer: no second request";
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/count.php?v=2.0%20beta%2B1&again=2.0%20beta%2B1");
  EXPECT_EQ(requests[0].header("User-Agent"), "Palisade Setup");
  EXPECT_EQ(requests[0].header("Accept"), "*/*");
}

TEST_F(BackgroundRequest, FallsBackToTheOwnClientWhenWinInetGetsNoAnswer) {
  // WinINet's request meets silence until WinINet gives up; the own client,
  // asking after it, is answered.
  LoopbackServer server([](const LoopbackServer::Request& request, int) {
    // The User-Agent tells the two clients apart: the own client calls itself "Halyard 13.0",
    // WinINet's request "Palisade Setup". Each WinINet request meets silence, however often it
    // asks.
    return request.header("User-Agent") == "Halyard 13.0" ? Answer::status(200) : Answer::silence(40000);
  });
  ASSERT_TRUE(server.listening());
  // A refused authorization does not stop the request; it just leaves nothing to withdraw.
  install(false);
  startBackgroundRequest(server.url("/notify?v=%version%"), "3.1");
  waitForBackgroundRequest();
  EXPECT_EQ(firewall.authorized, 1);
  EXPECT_EQ(firewall.withdrawn, 0) << "nothing to withdraw when the authorization failed";
  const auto requests = server.requests();
  // At least two, not exactly two, because WinINet may repeat its request by itself. The order is
  // still fixed: WinINet's come first and the own client's is last.
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests.front().header("User-Agent"), "Palisade Setup");
  EXPECT_EQ(requests.back().header("User-Agent"), "Halyard 13.0");
  for (const auto& request : requests) EXPECT_EQ(request.target, "/notify?v=3.1");
}

TEST_F(BackgroundRequest, OnlyOneRunsAndAnEmptyAddressDoesNothing) {
  startBackgroundRequest("", "1.0");
  waitForBackgroundRequest();  // returns at once: nothing was started
  LoopbackServer server(always(Answer::status(200)));
  ASSERT_TRUE(server.listening());
  install(true);
  startBackgroundRequest(server.url("/first"), "1");
  // The second start is dropped, not queued: after the wait there is one authorization, one
  // withdrawal and one request, for /first.
  startBackgroundRequest(server.url("/second"), "1");  // the first still runs
  waitForBackgroundRequest();
  EXPECT_EQ(firewall.authorized, 1);
  EXPECT_EQ(firewall.withdrawn, 1);
  Sleep(300);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/first");
}

// A server that keeps WinINet reading header lines without end: the wait at
// exit ends WinINet's request after its time and the own client gives up
// within its limits, long before the server would stop by itself.
TEST_F(BackgroundRequest, TheWaitEndsWhenTheServerNeverFinishes) {
  ShortLimits limits;
  Answer endless;
  endless.pieces.push_back({"HTTP/1.1 200 OK\r\n"});
  for (int i = 0; i < 600; ++i) endless.pieces.push_back({"X-Drip: " + std::to_string(i) + "\r\n", 200});
  LoopbackServer server(always(endless));
  ASSERT_TRUE(server.listening());
  startBackgroundRequest(server.url("/slow"), "1");
  ASSERT_TRUE(server.waitForRequests(1, 10000));
  // Called in the body and not left to TearDown, because the server and the short limits are
  // locals that are gone by then.
  waitForBackgroundRequest();
  // The server drips for two minutes: the wait ended while it was still
  // sending, so the request was given up, not the answer finished.
  EXPECT_EQ(server.finishedAnswers(), 0);
  EXPECT_GE(server.requests().size(), 1u);
}

}  // namespace
