/*
 * Tests the text work of an HTTP client and its reading of answers without a network. Addresses
 * are split into an HttpAddress, which the redirect and request functions then take instead of the
 * URL. The reader runs on ScriptedSource, which hands out the bytes and is also the clock, so
 * limits of many seconds pass at once. Its result is the number from the status line or an
 * HttpResult: NotConnected when the connection closes too early, Cancelled for refused input, an
 * exceeded limit or a progress callback that says stop.
 */
#include <gtest/gtest.h>

#include <deque>

#include "lib/http.h"
#include "lib/http_response.h"

namespace palisade {
namespace {

TEST(HttpUrl, SplitsAddresses) {
  // host keeps a port that was written, hostName drops it, and port falls back to 80 or 443 by the
  // scheme.
  const struct {
    const char* url;
    bool secure;
    const char* host;
    const char* hostName;
    int port;
    const char* path;
  } cases[] = {
      {"http://example.com/path", false, "example.com", "example.com", 80, "/path"},
      {"example.com", false, "example.com", "example.com", 80, "/"},       // only a host: "/"
      {"  http://example.com\r\n", false, "example.com", "example.com", 80, "/"},
      {"https://example.com:8443/a/b?c=d", true, "example.com:8443", "example.com", 8443, "/a/b?c=d"},
      {"https://example.com/", true, "example.com", "example.com", 443, "/"},
      {"HTTP://Example.com/X", false, "Example.com", "Example.com", 80, "/X"},
      {"http:example.com/x", false, "example.com", "example.com", 80, "/x"},  // no slashes needed
      {"http:////example.com//x", false, "example.com", "example.com", 80, "//x"},
      {"127.0.0.1:8080", false, "127.0.0.1:8080", "127.0.0.1", 8080, "/"},
      {"http://h/p/../q a", false, "h", "h", 80, "/p/../q a"},          // kept as written
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    HttpAddress address;
    ASSERT_TRUE(splitHttpUrl(c.url, address));
    EXPECT_EQ(address.secure, c.secure);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.hostName, c.hostName);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.path, c.path);
  }
}

TEST(HttpUrl, RefusesAddressesWithoutHostOrUsablePort) {
  // Blanks are trimmed to nothing, and a colon after the host demands a port in digits from 1 to
  // 65535. An empty port, 0, 65536, the letter o in 8o and -1 all fail that.
  for (const char* url : {"", "   ", "http://", "https:///", "http://:80/", "http://h:/",
                          "http://h:0/", "http://h:65536/", "http://h:8o/", "http://h:-1/"}) {
    SCOPED_TRACE(url);
    HttpAddress address;
    EXPECT_FALSE(splitHttpUrl(url, address));
  }
}

TEST(HttpUrl, FollowsLocations) {
  // A relative location borrows scheme, host and port from the request. Against /a/b the name
  // c.html replaces b and gives /a/c.html. With a slash further in and no scheme, the text is
  // taken as a host and its path.
  const struct {
    const char* from;
    const char* location;
    const char* to;
  } cases[] = {
      {"http://h:81/a/b", "/c", "http://h:81/c"},                       // a path on the same host and port
      {"https://h/a/b", "/c?d", "https://h/c?d"},                       // and the same scheme
      {"http://h/a/b", "http://other/x", "http://other/x"},             // a whole address
      {"http://h/a/b", "https://other:8443/x", "https://other:8443/x"},
      {"http://h/a/b", "other.example/x", "other.example/x"},           // a "/" past the start: a new address
      {"http://h/a/b", "c.html", "http://h/a/c.html"},                  // a bare name: the last part
      {"http://h/", "c", "http://h/c"},
      {"http://h/a/b", "  /c\t", "http://h/c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.location);
    HttpAddress address;
    ASSERT_TRUE(splitHttpUrl(c.from, address));
    EXPECT_EQ(redirectTarget(address, c.location), c.to);
  }
}

TEST(HttpUrl, ChoosesWhichRedirectsToFollow) {
  // Of the numbers tried, only 301 and 302 are followed, and each NoFollow flag stops just its
  // own. A secure address may lead to another host but not to plain http; other/b names no scheme,
  // counts as plain http and is refused too.
  const struct {
    const char* from;
    int result;
    const char* location;  // nullptr: no location header
    uint32_t flags;
    const char* to;        // empty: not followed
  } cases[] = {
      {"http://h/a", 302, "/b", 0, "http://h/b"},
      {"http://h/a", 301, "/b", 0, "http://h/b"},
      {"http://h/a", 302, "/b", HttpFlag::NoFollow302, ""},
      {"http://h/a", 302, "/b", HttpFlag::NoFollow301, "http://h/b"},
      {"http://h/a", 301, "/b", HttpFlag::NoFollow301, ""},
      {"http://h/a", 301, "/b", HttpFlag::NoFollow302, "http://h/b"},
      {"http://h/a", 303, "/b", 0, ""},
      {"http://h/a", 307, "/b", 0, ""},
      {"http://h/a", 200, "/b", 0, ""},
      {"http://h/a", 302, nullptr, 0, ""},
      {"http://h/a", 302, "  ", 0, ""},
      {"http://h/a", 302, "https://h/b", 0, "https://h/b"},   // up to TLS
      {"https://h/a", 302, "/b", 0, "https://h/b"},
      {"https://h/a", 302, "https://other/b", 0, "https://other/b"},
      {"https://h/a", 302, "http://other/b", 0, ""},          // never down to clear text
      {"https://h/a", 302, "other/b", 0, ""},                 // no scheme is clear text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.result) + " " + (c.location ? c.location : "-"));
    HttpAddress address;
    ASSERT_TRUE(splitHttpUrl(c.from, address));
    HttpResponse response;
    // The location comes second and its name is in capitals, so it has to be found by name without
    // regard to case.
    response.headers = {{"Server", "x"}};
    if (c.location) response.headers.emplace_back("LOCATION", c.location);
    EXPECT_EQ(redirectToFollow(address, c.flags, c.result, response), c.to);
  }
}

TEST(HttpRequestText, LinesOfARequest) {
  HttpAddress address;
  ASSERT_TRUE(splitHttpUrl("http://example.com/path", address));
  EXPECT_EQ(httpRequestText(httpMethod(0), address, ""),
            "GET /path HTTP/1.1\r\nHost: example.com\r\nUser-Agent: Halyard 13.0\r\n\r\n");
  EXPECT_EQ(httpRequestText(httpMethod(HttpFlag::Head), address, "Accept: */*\r\n"),
            "HEAD /path HTTP/1.1\r\nHost: example.com\r\nUser-Agent: Halyard 13.0\r\nAccept: */*\r\n\r\n");
  // The caller's own agent replaces ours, whatever its case.
  EXPECT_EQ(httpRequestText(httpMethod(HttpFlag::Post), address, "user-agent: Other\r\n"),
            "POST /path HTTP/1.1\r\nHost: example.com\r\nuser-agent: Other\r\n\r\n");
  // With both flags set, Post wins.
  EXPECT_STREQ(httpMethod(HttpFlag::Post | HttpFlag::Head), "POST");

  // Blanks and line breaks cannot end the request line early.
  ASSERT_TRUE(splitHttpUrl("http://h/a b\r\nX-Injected: 1\t\x7F/\xE9", address));
  // The line break becomes %0D%0A, the tab %09 and the byte 0x7F %7F, so X-Injected stays part of
  // the path and does not become a header. The byte 0xE9 goes out unchanged.
  EXPECT_EQ(httpRequestText("GET", address, ""),
            "GET /a%20b%0D%0AX-Injected:%201%09%7F/\xE9 HTTP/1.1\r\nHost: h\r\nUser-Agent: Halyard 13.0\r\n\r\n");

  // A port in the address stays in the Host line.
  ASSERT_TRUE(splitHttpUrl("example.com:8443", address));
  EXPECT_EQ(httpRequestText("GET", address, ""),
            "GET / HTTP/1.1\r\nHost: example.com:8443\r\nUser-Agent: Halyard 13.0\r\n\r\n");
}

TEST(HttpRequestText, MultipartFormEndsTheHeadersItself) {
  const String form = buildMultipartForm({{"name", "Ann"}, {"comments", "two\r\nlines"}});
  const String part =
      "--AaB03x\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nAnn\r\n"
      "--AaB03x\r\nContent-Disposition: form-data; name=\"comments\"\r\n\r\ntwo\r\nlines\r\n"
      "--AaB03x--\r\n";
  // The length runs from the first boundary to the line end after the last one: 62 bytes for the
  // first field, 73 for the second and 12 for the end, 147 in all.
  EXPECT_EQ(form, "Content-Type: multipart/form-data; boundary=AaB03x\r\nContent-Length: " +
                      std::to_string(part.size()) + "\r\n\r\n" + part);
  EXPECT_EQ(buildMultipartForm({}), "Content-Type: multipart/form-data; boundary=AaB03x\r\n"
                                    "Content-Length: 12\r\n\r\n--AaB03x--\r\n");

  // Sent as the extra headers, the form is the last thing in the request:
  // exactly Content-Length bytes follow the empty line.
  HttpAddress address;
  ASSERT_TRUE(splitHttpUrl("http://h/formmail.php", address));
  // The form already holds the empty line that ends the headers. httpRequestText must not add
  // another line end after it, as it does after a plain Accept line, or two bytes beyond the
  // announced length would follow.
  const String request = httpRequestText("POST", address, form);
  EXPECT_EQ(request, "POST /formmail.php HTTP/1.1\r\nHost: h\r\nUser-Agent: Halyard 13.0\r\n" + form);
  EXPECT_EQ(request.size() - (request.find("\r\n\r\n") + 4), part.size());
}

TEST(HttpUrl, ReplacesTheVersionEncoded) {
  // The name is matched in any case and the version is percent-encoded before it goes in. The text
  // is gone through once, so a version of %version% becomes %25version%25 and is not replaced
  // again.
  const struct {
    const char* url;
    const char* version;
    const char* result;
  } cases[] = {
      {"http://h/count?v=%version%", "2.1", "http://h/count?v=2.1"},
      {"http://h/%VERSION%/x?%Version%", "1.0 beta+", "http://h/1.0%20beta%2B/x?1.0%20beta%2B"},
      {"http://h/%version", "1", "http://h/%version"},                     // not the whole name
      {"http://h/%version%%version%", "a&b=c", "http://h/a%26b%3Dca%26b%3Dc"},
      {"http://h/v=%version%", "", "http://h/v="},
      {"http://h/%version%", "%version%", "http://h/%25version%25"},        // no second round
      {"http://h/x", "9", "http://h/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(replaceVersionInUrl(c.url, c.version), c.result);
  }
  // Slash and question mark are encoded too, so this suits a single value and would break a whole
  // URL.
  EXPECT_EQ(urlEncode("Az09-._~ /?#\xE9"), "Az09-._~%20%2F%3F%23%E9");
}

TEST(HttpText, Utf8BecomesAnsi) {
  EXPECT_EQ(utf8ToAnsi("plain"), "plain");
  // The literal is split before the e because a hex escape takes every hex digit that follows:
  // \x9Fe would be read as one escape.
  EXPECT_EQ(utf8ToAnsi("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"), "Gr\xFC\xDF" "e \x80");  // ü ß €
  EXPECT_EQ(utf8ToAnsi("\xE6\x97\xA5 \xF0\x9F\x98\x80"), "? ??");  // no Windows-1252 form; the emoji is a pair
}

// ---- Reading answers ----

// An answer in pieces, each arriving `delayMs` after the previous one was
// taken, on a clock of its own, so that time limits run without waiting.
// After the last piece the connection closes, or stays silent when `silent`.
class ScriptedSource : public HttpByteSource {
 public:
  // delayMs is the time still to pass before the bytes arrive; receive() counts it down, so one
  // delay can span several calls.
  struct Piece {
    std::string bytes;
    uint64_t delayMs = 0;
  };
  explicit ScriptedSource(std::deque<Piece> pieces, bool silent = false) : pieces_(std::move(pieces)), silent_(silent) {}

  // Returns the number of bytes, 0 once the connection is closed, or kTimedOut when nothing came
  // within waitMs. The clock moves only in here, by the time waited.
  int receive(char* buffer, size_t capacity, uint32_t waitMs) override {
    ++receives;
    if (pieces_.empty()) {
      if (!silent_) return 0;
      // A silent connection uses up the whole wait. Without this the clock would stand still, and
      // a reader looping until its time limit would never reach it.
      clock_ += waitMs;
      return kTimedOut;
    }
    Piece& piece = pieces_.front();
    // A piece due exactly at the end of the wait still arrives. With 6000 ms to go and a wait of
    // 5000, the call times out and leaves 1000 for the next one.
    if (piece.delayMs > waitMs) {
      piece.delayMs -= waitMs;
      clock_ += waitMs;
      return kTimedOut;
    }
    clock_ += piece.delayMs;
    // The delay is paid once: if the buffer is too small, the rest of the piece comes without a
    // further wait.
    piece.delayMs = 0;
    const size_t take = std::min(capacity, piece.bytes.size());
    std::copy_n(piece.bytes.data(), take, buffer);
    piece.bytes.erase(0, take);
    // A piece leaves the queue only when all of it was taken. One without bytes returns 0, which
    // reads as a close.
    if (piece.bytes.empty()) pieces_.pop_front();
    return static_cast<int>(take);
  }
  uint64_t nowMs() override { return clock_; }

  uint64_t clock() const { return clock_; }
  int receives = 0;

 private:
  std::deque<Piece> pieces_;
  bool silent_;
  // Deadlines are points on this clock and not durations, so the tests below count from this 1000.
  uint64_t clock_ = 1000;
};

int readAnswer(const std::string& bytes, HttpResponse& response, bool head = false) {
  ScriptedSource source({{bytes}});
  return readHttpResponse(source, head, HttpLimits{}, {}, response);
}

TEST(HttpResponseReader, ReadsStatusHeadersAndBody) {
  // Chunked framing goes before Content-Length, and with neither the body runs to the close. Chunk
  // sizes are hexadecimal: A is 10 bytes, while 10 announces 16, so three bytes and a close give
  // NotConnected. A bad size is refused from its line alone: 800001 is 8388609, one more than 8
  // MB, and the two bytes after it never reach the body.
  const struct {
    const char* name;
    std::string answer;
    int result;
    std::string body;
  } cases[] = {
      {"counted", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more", 200, "hello"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n0\r\n\r\n", 200, "Wiki"},
      {"chunks with extensions and case", "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n"
                                          "3;x=y\r\nabc\r\nA \r\n0123456789\r\n0\r\n", 200, "abc0123456789"},
      {"chunked wins over a length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n"
                                     "3\r\nabc\r\n0\r\n\r\n", 200, "abc"},
      {"up to the close", "HTTP/1.0 404 Not Found\r\nServer: x\r\n\r\nnot here", 404, "not here"},
      {"bare line feeds", "HTTP/1.1 302 Found\nLocation: /x\n\nmoved", 302, "moved"},
      {"empty counted body", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", 204, ""},
      {"no number in the status line", "HELLO\r\n\r\nbody", 0, "body"},
      {"closed before the status line", "", HttpResult::NotConnected, ""},
      {"status line cut off", "HTTP/1.1 200 OK", HttpResult::NotConnected, ""},
      {"closed in the headers", "HTTP/1.1 200 OK\r\nServer: x\r\n", HttpResult::NotConnected, ""},
      {"counted body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", HttpResult::NotConnected,
       "short"},
      {"chunk cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", HttpResult::NotConnected,
       "abc"},
      {"no zero chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n", HttpResult::NotConnected,
       "a"},
      {"chunk size not hexadecimal", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       HttpResult::Cancelled, ""},
      {"empty chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\n", HttpResult::Cancelled, ""},
      {"huge chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\nab",
       HttpResult::Cancelled, ""},
      {"chunk size just over the limit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n800001\r\nab",
       HttpResult::Cancelled, ""},
      {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nab", HttpResult::Cancelled,
       ""},
      {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\nab", HttpResult::Cancelled, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResponse response;
    EXPECT_EQ(readAnswer(c.answer, response), c.result);
    // Failures are compared as well: a body cut short keeps what had arrived, while a refused size
    // leaves it empty.
    EXPECT_EQ(response.body, c.body);
  }
}

TEST(HttpResponseReader, KeepsHeadersAndTypes) {
  HttpResponse response;
  // The line without a colon is skipped, and a repeated name is kept as an entry of its own.
  // Content-Length counts the two bytes as sent; they become one byte only after the body was
  // read.
  ASSERT_EQ(readAnswer("HTTP/1.1 200 OK\r\nX-One:  first  \r\nno colon here\r\nx-one: second\r\n"
                       "Content-Type: Text/HTML; Charset=\"UTF-8\"\r\nEmpty:\r\nContent-Length: 2\r\n\r\n\xC3\xA9",
                       response),
            200);
  const std::vector<std::pair<String, String>> expected = {
      {"X-One", "first"}, {"x-one", "second"}, {"Content-Type", "Text/HTML; Charset=\"UTF-8\""},
      {"Empty", ""}, {"Content-Length", "2"}};
  EXPECT_EQ(response.headers, expected);
  ASSERT_NE(findHeader(response, "X-ONE"), nullptr);
  EXPECT_EQ(*findHeader(response, "X-ONE"), "first");
  EXPECT_EQ(findHeader(response, "missing"), nullptr);
  EXPECT_EQ(response.mediaType, "text/html");
  EXPECT_EQ(response.charset, "utf-8");
  EXPECT_EQ(response.body, "\xE9");  // é in Windows-1252

  // Another charset stays as it came.
  ASSERT_EQ(readAnswer("HTTP/1.1 200 OK\r\nContent-Type: text/plain;format=flowed; charset=iso-8859-1\r\n\r\n\xC3\xA9",
                       response),
            200);
  // The same response is filled a second time, so the values of the first answer must be replaced.
  EXPECT_EQ(response.mediaType, "text/plain");
  EXPECT_EQ(response.charset, "iso-8859-1");
  EXPECT_EQ(response.body, "\xC3\xA9");
}

TEST(HttpResponseReader, HeadStopsAfterTheHeaders) {
  // Silent rather than closed: a reader waiting for the 100 bytes would time out and push the
  // clock past 1000.
  ScriptedSource source({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"}}, /*silent=*/true);
  HttpResponse response;
  EXPECT_EQ(readHttpResponse(source, true, HttpLimits{}, {}, response), 200);
  EXPECT_EQ(source.clock(), 1000u);  // no wait for the announced body
}

TEST(HttpResponseReader, BoundsWhatAHostileServerSends) {
  HttpResponse response;
  std::string many = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 100; ++i) many += "X-Header: " + std::to_string(i) + "\r\n";
  EXPECT_EQ(readAnswer(many + "\r\n", response), 200);  // a hundred lines are fine
  EXPECT_EQ(readAnswer(many + "One-Too-Many: x\r\n\r\n", response), HttpResult::Cancelled);

  // A line without an end: given up at the line limit, not at the close.
  ScriptedSource endless({{"HTTP/1.1 200 " + std::string(100000, 'x')}}, /*silent=*/true);
  EXPECT_EQ(readHttpResponse(endless, false, HttpLimits{}, {}, response), HttpResult::Cancelled);
  // Cancelled alone proves little, since a time-out on the silent source gives it as well; so the
  // number of reads is bounded too.
  EXPECT_LT(endless.receives, 10);
  EXPECT_EQ(readAnswer("HTTP/1.1 200 OK\r\nX: " + std::string(9000, 'y') + "\r\n\r\n", response),
            HttpResult::Cancelled);

  // A body up to the close is cut at the body limit.
  HttpLimits small;
  // The limit is inclusive: 1000 bytes are read, 5000 are refused. Both sources close at the end,
  // so no time limit is involved.
  small.maxBodyBytes = 1000;
  ScriptedSource flood({{"HTTP/1.1 200 OK\r\n\r\n" + std::string(5000, 'z')}});
  EXPECT_EQ(readHttpResponse(flood, false, small, {}, response), HttpResult::Cancelled);
  ScriptedSource exact({{"HTTP/1.1 200 OK\r\n\r\n" + std::string(1000, 'z')}});
  EXPECT_EQ(readHttpResponse(exact, false, small, {}, response), 200);
  // Chunks that each fit but together exceed the limit.
  std::string chunks = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Hexadecimal 190 is 400 bytes: two chunks make 800 and fit, the third brings 1200 against a
  // limit of 1000.
  for (int i = 0; i < 3; ++i) chunks += "190\r\n" + std::string(400, 'c') + "\r\n";
  ScriptedSource chunked({{chunks + "0\r\n\r\n"}});
  EXPECT_EQ(readHttpResponse(chunked, false, small, {}, response), HttpResult::Cancelled);
}

TEST(HttpResponseReader, EachPhaseHasItsTimeLimit) {
  const HttpLimits limits;  // 5 s for the status line, 12 s for the headers, 12 s per body read
  // Status line and headers each have one limit for the whole phase: three steps of 2000 ms exceed
  // 5000, and headers pass with 6000 + 5999 but not with 6000 + 6001. The body's limit starts anew
  // with each read, so three gaps of 11000 ms are accepted and one of 12001 is not. The last case
  // has neither a length nor a close, so the wait for the end runs out.
  const struct {
    const char* name;
    std::deque<ScriptedSource::Piece> pieces;
    int result;
  } cases[] = {
      {"silent server", {}, HttpResult::Cancelled},
      {"status line just in time", {{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 4999}}, 200},
      {"status line too late", {{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 5001}}, HttpResult::Cancelled},
      {"status line dripping", {{"HTTP", 2000}, {"/1.1", 2000}, {" 200 OK\r\n\r\n", 2000}}, HttpResult::Cancelled},
      {"headers within their limit", {{"HTTP/1.1 200 OK\r\n"}, {"Content-Length: 0\r\n", 6000}, {"\r\n", 5999}},
       200},
      {"headers dripping past their limit", {{"HTTP/1.1 200 OK\r\n"}, {"Content-Length: 0\r\n", 6000}, {"\r\n", 6001}},
       HttpResult::Cancelled},
      {"body reads each within their limit",
       {{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n"}, {"a", 11000}, {"b", 11000}, {"c", 11000}}, 200},
      {"body read too slow", {{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n"}, {"a", 11000}, {"bc", 12001}},
       HttpResult::Cancelled},
      {"silent before the close", {{"HTTP/1.1 200 OK\r\n\r\nabc"}}, HttpResult::Cancelled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Once its pieces are used up the source stays silent, so a late case ends at its limit; a
    // close would give NotConnected. The pieces are copied because receive() consumes them.
    ScriptedSource source(c.pieces, /*silent=*/true);
    HttpResponse response;
    EXPECT_EQ(readHttpResponse(source, false, limits, {}, response), c.result);
  }
}

TEST(HttpResponseReader, ADeadlineEndsEvenADripFeed) {
  // One body byte every 10 s stays within every per-read limit; the deadline
  // of the whole request still ends it.
  std::deque<ScriptedSource::Piece> pieces = {{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"}};
  for (int i = 0; i < 1000; ++i) pieces.push_back({"x", 10000});
  ScriptedSource source(pieces);
  HttpResponse response;
  // The last argument is a point on the source's clock: its start of 1000 plus 60 seconds. At one
  // byte every 10 seconds, at most six arrive by then.
  EXPECT_EQ(readHttpResponse(source, false, HttpLimits{}, {}, response, 1000 + 60000), HttpResult::Cancelled);
  // A time-out moves the clock by the whole wait, so a wait longer than the time left could carry
  // it past the deadline.
  EXPECT_LE(source.clock(), 1000u + 60000u);
  EXPECT_LT(response.body.size(), 10u);
}

TEST(HttpResponseReader, ProgressNamesEachPhaseAndMayCancel) {
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  std::vector<String> seen;
  ScriptedSource source({{answer}});
  HttpResponse response;
  EXPECT_EQ(readHttpResponse(source, false, HttpLimits{},
                             [&](const String& status) {
                               seen.push_back(status);
                               return true;
                             },
                             response),
            200);
  EXPECT_EQ(seen, (std::vector<String>{"Receiving status...", "Receiving headers...", "Downloading..."}));

  for (const char* cancelAt : {"Receiving status...", "Receiving headers...", "Downloading..."}) {
    SCOPED_TRACE(cancelAt);
    ScriptedSource again({{answer}});
    // Returns false for one phase only, so the loop shows that a stop is obeyed in each of the
    // three. Every round needs a fresh source, as reading uses it up.
    EXPECT_EQ(readHttpResponse(again, false, HttpLimits{}, [&](const String& status) { return status != cancelAt; },
                               response),
              HttpResult::Cancelled);
  }
}

}  // namespace
}  // namespace palisade
