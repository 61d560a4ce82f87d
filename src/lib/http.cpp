// The text side of the client: addresses, redirects, the request text, the
// multipart form and the version in a notification address.
#include "lib/http.h"

#include "lib/http_response.h"

namespace palisade {

namespace {

// Line ends count as blanks here, so an address taken from a line of text loses its CR and LF as
// well.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// "1" to "65535" in decimal digits; 0 for anything else.
uint16_t portNumber(std::string_view text) {
  // Five digits keep the value at 99999 or below until the range test, so "65536" gives 0. Leading
  // zeros count as digits: "00080" is 80, "000080" is refused.
  if (text.empty() || text.size() > 5) return 0;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

}  // namespace

bool splitHttpUrl(std::string_view url, HttpAddress& out) {
  // Starting from the defaults clears what an earlier call left and makes port 80 stand unless the
  // scheme or the address says otherwise. `out` is filled in even when the result is false, so the
  // result must be checked first. For example, "host:8080/a" gives host "host:8080", hostName
  // "host", port 8080 and path "/a".
  out = HttpAddress{};
  std::string_view rest = trimmed(url);
  if (startsWithIgnoreCase(rest, "http:")) {
    rest.remove_prefix(5);
  } else if (startsWithIgnoreCase(rest, "https:")) {
    rest.remove_prefix(6);
    out.secure = true;
    out.port = 443;
  }
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  const size_t slash = rest.find('/');
  const std::string_view host = rest.substr(0, slash);
  out.path = slash == std::string_view::npos ? String("/") : String(rest.substr(slash));
  const size_t colon = host.find(':');
  out.host = String(host);
  out.hostName = String(host.substr(0, colon));
  if (colon != std::string_view::npos) {
    // A written port replaces the 80 or 443 chosen by the scheme. A colon with nothing after it
    // yields 0 and fails.
    out.port = portNumber(host.substr(colon + 1));
    if (out.port == 0) return false;
  }
  return !out.hostName.empty();
}

// The port travels inside `host`; the `port` field is not read, so changing that field alone does
// not change the address.
String joinHttpUrl(const HttpAddress& address) {
  return String(address.secure ? "https://" : "http://") + address.host + address.path;
}

String redirectTarget(const HttpAddress& address, std::string_view location) {
  location = trimmed(location);
  HttpAddress next = address;
  if (!location.empty() && location.front() == '/') {
    next.path = String(location);
    return joinHttpUrl(next);
  }
  if (location.find('/') != std::string_view::npos) return String(location);
  // The path is kept up to and including its last "/": "/a/b" with the location "c" becomes
  // "/a/c".
  next.path = address.path.substr(0, address.path.rfind('/') + 1) + String(location);
  return joinHttpUrl(next);
}

String redirectToFollow(const HttpAddress& address, uint32_t flags, int result, const HttpResponse& response) {
  const bool follow = (result == 301 && !(flags & HttpFlag::NoFollow301)) ||
                      (result == 302 && !(flags & HttpFlag::NoFollow302));
  const String* location = follow ? findHeader(response, "location") : nullptr;
  if (!location || isBlankText(*location)) return String();
  String next = redirectTarget(address, *location);
  // What was asked over TLS is not sent on in clear text.
  HttpAddress nextAddress;
  // An address without a scheme splits as clear text, so a location such as "other/x" is not
  // followed from a secure address.
  if (address.secure && splitHttpUrl(next, nextAddress) && !nextAddress.secure) return String();
  return next;
}

const char* httpMethod(uint32_t flags) {
  if (flags & HttpFlag::Post) return "POST";
  if (flags & HttpFlag::Head) return "HEAD";
  return "GET";
}

String requestPath(std::string_view path) {
  // A blank or a line break would end the request line early (and could
  // start a header line of its own): such bytes go as %XX.
  String out;
  for (char c : path) {
    // A signed char would make bytes from 0x80 up negative and let them pass the <= 0x20 test. "%"
    // is left alone, so a path that is already encoded is not encoded twice.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) out += format("%%%02X", byte);
    else out += c;
  }
  return out;
}

String httpRequestText(const char* method, const HttpAddress& address, std::string_view extraHeaders) {
  String text = format("%s %s HTTP/1.1\r\n", method, requestPath(address.path).c_str());
  text += "Host: " + address.host + "\r\n";
  if (findIgnoreCase(extraHeaders, "User-Agent:") == std::string_view::npos) text += "User-Agent: Halyard 13.0\r\n";
  // The extra headers go in as they stand, so each line must end with "\r\n"; the "\r\n" added
  // below then forms the empty line.
  text += extraHeaders;
  // A multipart form brings its own empty line and the form after it; a
  // second one would trail the counted body as stray bytes.
  if (extraHeaders.find("\r\n\r\n") == std::string_view::npos) text += "\r\n";
  return text;
}

String buildMultipartForm(const std::vector<std::pair<String, String>>& pairs) {
  String form;
  for (const auto& [name, value] : pairs)
    form += "--AaB03x\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  // The closing boundary belongs to the counted bytes, so the length is taken only after it is
  // added. With no pairs the form is this line alone and Content-Length is 12.
  form += "--AaB03x--\r\n";
  return "Content-Type: multipart/form-data; boundary=AaB03x\r\n" +
         format("Content-Length: %d\r\n\r\n", static_cast<int>(form.size())) + form;
}

String urlEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  String out;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      // The high four bits come first, then the low four: "+" is 0x2B and becomes "%2B". The
      // unsigned byte keeps both indexes within 0 to 15.
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

String replaceVersionInUrl(std::string_view url, std::string_view version) {
  static constexpr std::string_view kName = "%version%";
  const String encoded = urlEncode(version);
  String out;
  size_t from = 0;
  // The search resumes in `url` behind the name just replaced, not in the output, so inserted text
  // is never searched again. "v=%version%&x" with version "1 b" becomes "v=1%20b&x"; without the
  // name the address comes back unchanged.
  for (size_t at = findIgnoreCase(url, kName); at != std::string_view::npos; at = findIgnoreCase(url, kName, from)) {
    out.append(url.substr(from, at - from));
    out += encoded;
    from = at + kName.size();
  }
  out.append(url.substr(from));
  return out;
}

String utf8ToAnsi(std::string_view text) {
  std::u16string wide;
  utf8ToUtf16(text, wide);
  String out;
  utf16ToCp1252(wide, out);
  return out;
}

}  // namespace palisade
