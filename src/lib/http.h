// The HTTP/1.1 client: one request with redirects over the program's own
// sockets, the multipart form of a report, and the one background request
// that tells the publisher about an installation or a removal.
//
// An "https:" address never goes over the own socket in clear text: it is
// requested through the system's Internet functions (WinINet), which bring
// the system's TLS. Everything here that is pure text (the address rules,
// the request text, the form) is portable; the sockets and WinINet live in
// the _win.cpp files.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/text.h"

namespace palisade {

struct HttpResponse {
  int status = 0;
  std::vector<std::pair<String, String>> headers;  // in the order received
  String body;
  String mediaType;  // lower case, e.g. "text/html"
  String charset;    // lower case, without quotes
};

// Receives short status texts ("Connecting...", "Querying...", ...); false
// cancels the request.
using HttpProgress = std::function<bool(const String& status)>;

namespace HttpFlag {
constexpr uint32_t Post = 1u << 0;
constexpr uint32_t NoFollow302 = 1u << 1;
constexpr uint32_t NoFollow301 = 1u << 2;
constexpr uint32_t Head = 1u << 5;  // Post wins when both are set
}  // namespace HttpFlag

// The client's own results, next to the HTTP status codes.
namespace HttpResult {
constexpr int Ok = 200;
constexpr int EmptyAddress = 1004;     // no host (or an unusable port) in the address
constexpr int NotConnected = 1005;     // no connection, or it broke before the answer ended
constexpr int Cancelled = 1006;        // cancelled, timed out, or an answer beyond the client's bounds
constexpr int HostNotResolved = 1008;
constexpr int SocketNotCreated = 1009;
constexpr int NotSent = 1012;
}  // namespace HttpResult

// One request with redirects. Returns the HTTP status of the last answer
// (200 is success) or one of HttpResult's own numbers; `response` holds the
// last answer.
int httpRequest(const String& url, uint32_t flags, const String& extraHeaders, const String& body,
                HttpResponse& response, const HttpProgress& progress = {});

// The system's error code behind the last HttpResult::NotConnected (or
// another failure of the connection) of the calling thread; 0 when none.
int httpSocketError();

// The multipart form: its own header lines, the empty line, then the form.
// Pass it to httpRequest as the extra headers (with an empty body).
String buildMultipartForm(const std::vector<std::pair<String, String>>& pairs);

// Requests `url` in the background, with every "%version%" in it replaced by
// `newVersion` (URL-encoded); the answer is ignored. An empty URL does
// nothing, and only one request runs per process.
void startBackgroundRequest(const String& url, const String& newVersion);
// Waits until the background request has ended (within the request's time
// limits), then withdraws the firewall authorization it was given and closes
// the WinINet session of the process. The orderly exit calls it.
void waitForBackgroundRequest();

// The firewall authorization of the program's own executable that the
// background request needs. The firewall lives above this library, so the
// program installs the two functions at start-up; without them nothing is
// authorized. `authorize` returns true when the executable was authorized;
// only then does `withdraw` run after the request.
struct BackgroundRequestFirewall {
  std::function<bool()> authorize;
  std::function<void()> withdraw;
};
// Installing them also registers the withdrawal as a final step of the
// process (lib/fatal.h), so that a fatal stop or a crash withdraws it too.
void setBackgroundRequestFirewall(BackgroundRequestFirewall firewall);
// Withdraws the authorization now, once, when it was given, without waiting
// for the request.
void withdrawBackgroundRequestFirewall();
// The name under which the executable is authorized.
inline constexpr const char* kBackgroundRequestFirewallName = "Palisade Setup Installer";

// ---- Portable parts ----

// An address split into what the connection needs.
struct HttpAddress {
  bool secure = false;  // "https:": port 443 and the system's TLS
  String host;          // as written, with ":port" when the address gives one
  String hostName;      // without the port: what is resolved
  uint16_t port = 80;
  String path;          // begins with "/"
};

// Splits an address: blanks trimmed, a leading "http:" or "https:" (any
// case) and the slashes after it removed, the host up to the first "/", the
// rest the path ("/" when there is none). False when no host is left or its
// port is not a number from 1 to 65535.
bool splitHttpUrl(std::string_view url, HttpAddress& out);

// The address again, in the form splitHttpUrl reads.
String joinHttpUrl(const HttpAddress& address);

// The address that a "location" answer leads to from `address`: a location
// beginning with "/" replaces the path on the same host; one with a "/"
// anywhere else is a whole new address; a bare name replaces the last part
// of the path.
String redirectTarget(const HttpAddress& address, std::string_view location);

// The address that `response` (the answer to a request for `address`,
// whose result was `result`) sends the request on to, or empty when it is
// not followed: only a 301 or 302 with a "location", each unless its flag
// holds it back, and never from an "https:" address to one in clear text.
String redirectToFollow(const HttpAddress& address, uint32_t flags, int result, const HttpResponse& response);

// "POST", "HEAD" or "GET" by the flags.
const char* httpMethod(uint32_t flags);

// The path as the request line carries it: blanks and control characters
// as %XX, everything else as written.
String requestPath(std::string_view path);

// The request text up to the body: the request line (with requestPath),
// Host, the User-Agent unless the extra headers bring their own, the extra
// headers, and the empty line that ends the headers (unless the extra
// headers already end with it, as a multipart form does).
String httpRequestText(const char* method, const HttpAddress& address, std::string_view extraHeaders);

// Every "%version%" (any case) replaced by `version`, URL-encoded.
String replaceVersionInUrl(std::string_view url, std::string_view version);
// Letters, digits and "-._~" as they are; every other byte as %XX.
String urlEncode(std::string_view text);

// UTF-8 text in the installer's ANSI code page, "?" for characters it lacks.
String utf8ToAnsi(std::string_view text);

}  // namespace palisade
