/*
 * Reads one HTTP response from a byte source, within limits on time, line length, header count and
 * body size. readHttpResponse takes a Reader through the status line, the headers and the body;
 * bytes received beyond one line stay buffered for the next read. A read that stops short returns
 * false and leaves its reason in the Reader, which result() turns into an HttpResult number.
 * Progress is reported before each phase and can cancel there. finishResponseBody comes last,
 * because it needs the headers and the whole body.
 */
#include "lib/http_response.h"

#include <algorithm>

#include "lib/monotonic_clock.h"

namespace palisade {

// One instance serves the whole process. It is handed out by mutable reference, so a change made
// through it is seen by later callers.
HttpLimits& httpLimits() {
  static HttpLimits limits;
  return limits;
}

uint64_t HttpByteSource::nowMs() { return monotonicMs(); }

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (isBlank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

String lowerAscii(std::string_view text) {
  String out(text);
  for (char& c : out) c = toLowerAscii(c);
  return out;
}

// Why a read stopped short.
enum class Stop { None, Closed, Cancelled };

// Buffers the source for line and byte reads. In buffer_, everything before start_ has been
// consumed and everything from start_ on is received but still unread. The source and the limits
// are held by reference and must outlive the Reader.
class Reader {
 public:
  Reader(HttpByteSource& source, const HttpLimits& limits, uint64_t deadline)
      : source_(source), limits_(limits), deadline_(deadline) {}

  Stop stop() const { return stop_; }

  // One line without its line end, by `phaseEnd`. A line longer than the
  // limit, or one the connection cuts off, fails.
  bool readLine(uint64_t phaseEnd, String& line) {
    line.clear();
    for (;;) {
      const size_t end = buffer_.find('\n', start_);
      if (end != String::npos) {
        if (end - start_ > limits_.maxLineBytes) return fail(Stop::Cancelled);
        line.assign(buffer_, start_, end - start_);
        start_ = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      // The check above covers a line whose end has arrived; this one stops a line that never ends
      // from growing the buffer without bound. Both count a trailing "\r".
      if (buffer_.size() - start_ > limits_.maxLineBytes) return fail(Stop::Cancelled);
      if (!fill(phaseEnd)) return false;
    }
  }

  // Exactly `count` bytes appended to `out`, each wait at most the read limit.
  bool readBytes(uint64_t count, String& out) {
    while (count > 0) {
      // Buffered bytes are used up before the source is asked again. Each wait gets a fresh read
      // limit, while the overall deadline still bounds the sum.
      if (start_ == buffer_.size() && !fill(readEnd())) return false;
      const size_t take = static_cast<size_t>(std::min<uint64_t>(count, buffer_.size() - start_));
      out.append(buffer_, start_, take);
      start_ += take;
      count -= take;
    }
    return true;
  }

  // Everything up to the end of the connection, within `maxBytes`.
  bool readToEnd(String& out, size_t maxBytes) {
    for (;;) {
      out.append(buffer_, start_, String::npos);
      start_ = buffer_.size();
      if (out.size() > maxBytes) return fail(Stop::Cancelled);
      // Here the end of the connection is the normal end of the body, so Closed is reset to None
      // and counts as success. A timeout still fails.
      if (!fill(readEnd())) return stop_ == Stop::Closed ? (stop_ = Stop::None, true) : false;
    }
  }

  uint64_t now() { return source_.nowMs(); }
  // The earlier of `ms` from now and the deadline of the whole request, so no phase can extend the
  // request.
  uint64_t phaseEnd(uint32_t ms) { return std::min(deadline_, now() + ms); }
  uint64_t readEnd() { return phaseEnd(limits_.readMs); }
  bool fail(Stop why) {
    stop_ = why;
    return false;
  }

 private:
  // Waits for more bytes until `end`.
  bool fill(uint64_t end) {
    // Dropping consumed bytes keeps a long body from piling up in the buffer. It happens only when
    // nothing is unread, so start_ stays valid.
    if (start_ > 0 && start_ == buffer_.size()) {
      buffer_.clear();
      start_ = 0;
    }
    char chunk[4096];
    for (;;) {
      const uint64_t current = now();
      if (current >= end) return fail(Stop::Cancelled);
      // receive takes a 32-bit wait. A longer one is cut to that range, and the loop then waits
      // again for the rest.
      const uint64_t wait = std::min<uint64_t>(end - current, UINT32_MAX);
      const int got = source_.receive(chunk, sizeof chunk, static_cast<uint32_t>(wait));
      if (got > 0) {
        buffer_.append(chunk, static_cast<size_t>(std::min<int>(got, static_cast<int>(sizeof chunk))));
        return true;
      }
      if (got == 0 || got == HttpByteSource::kFailed) return fail(Stop::Closed);
      // Timed out: the loop looks at the clock again.
    }
  }

  HttpByteSource& source_;
  const HttpLimits& limits_;
  const uint64_t deadline_;
  String buffer_;
  size_t start_ = 0;
  Stop stop_ = Stop::None;
};

// The number after the first blank of a status line; 0 when there is none.
int statusCode(std::string_view line) {
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return 0;
  int code = 0;
  // The bound on `code` ends the loop before an int can overflow: at most 999999 comes out.
  // "HTTP/1.1 404 Not Found" gives 404.
  for (size_t i = blank + 1; i < line.size() && line[i] >= '0' && line[i] <= '9' && code < 100000; ++i)
    code = code * 10 + (line[i] - '0');
  return code;
}

// A decimal count; false when the text is not one or exceeds `limit`.
bool decimalCount(std::string_view text, uint64_t limit, uint64_t& value) {
  text = trimmed(text);
  value = 0;
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Testing after every digit stops an overlong number early: with a limit of 1000, "10000"
    // fails at its fifth digit. `value` is meaningful only when the result is true.
    if (value > limit) return false;
  }
  return true;
}

// A chunk-size line: hexadecimal digits, then optional extensions after ";".
bool chunkSize(std::string_view line, uint64_t limit, uint64_t& value) {
  line = trimmed(line.substr(0, line.find(';')));
  value = 0;
  if (line.empty()) return false;
  for (char c : line) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    // "1A3;x=y" is cut to "1A3" and read as 1, then 1 * 16 + 10 = 26, then 26 * 16 + 3 = 419.
    value = value * 16 + static_cast<uint64_t>(digit);
    if (value > limit) return false;
  }
  return true;
}

// Meant for use after a failed read; a timeout and an exceeded limit both come out as Cancelled.
int result(const Reader& reader) {
  return reader.stop() == Stop::Closed ? HttpResult::NotConnected : HttpResult::Cancelled;
}

bool report(const HttpProgress& progress, const char* status) { return !progress || progress(status); }

}  // namespace

// The first match wins when a header is repeated. The pointer leads into response.headers and is
// valid only while that list is unchanged.
const String* findHeader(const HttpResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (equalsIgnoreCase(key, name)) return &value;
  return nullptr;
}

// Appends to `headers` without clearing it, so it can be fed line by line. Lines may end in "\n"
// or "\r\n"; an empty line ends the block and a line without a colon is skipped. Only the first
// colon splits, so a value may contain more.
void parseHeaderLines(std::string_view block, std::vector<std::pair<String, String>>& headers) {
  while (!block.empty()) {
    const size_t end = block.find('\n');
    std::string_view line = block.substr(0, end);
    block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    headers.emplace_back(String(trimmed(line.substr(0, colon))), String(trimmed(line.substr(colon + 1))));
  }
}

// Call it once per response: charset stays "utf-8" after the body has been converted, so a second
// call would convert the body again. The header `text/html; charset="UTF-8"` gives mediaType
// "text/html" and charset "utf-8".
void finishResponseBody(HttpResponse& response) {
  response.mediaType.clear();
  response.charset.clear();
  if (const String* type = findHeader(response, "content-type")) {
    std::string_view rest = *type;
    size_t semicolon = rest.find(';');
    response.mediaType = lowerAscii(trimmed(rest.substr(0, semicolon)));
    while (semicolon != std::string_view::npos) {
      rest.remove_prefix(semicolon + 1);
      semicolon = rest.find(';');
      const std::string_view parameter = trimmed(rest.substr(0, semicolon));
      if (!startsWithIgnoreCase(parameter, "charset=")) continue;
      std::string_view value = trimmed(parameter.substr(8));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      response.charset = lowerAscii(value);
      break;
    }
  }
  if (response.charset == "utf-8") response.body = utf8ToAnsi(response.body);
}

int readHttpResponse(HttpByteSource& source, bool head, const HttpLimits& limits, const HttpProgress& progress,
                     HttpResponse& response, uint64_t deadlineMs) {
  response = HttpResponse{};
  Reader reader(source, limits, deadlineMs);

  if (!report(progress, "Receiving status...")) return HttpResult::Cancelled;
  String line;
  if (!reader.readLine(reader.phaseEnd(limits.statusLineMs), line)) return result(reader);
  response.status = statusCode(line);

  if (!report(progress, "Receiving headers...")) return HttpResult::Cancelled;
  // A single time limit covers all header lines together, so a server sending them slowly cannot
  // renew it.
  const uint64_t headersEnd = reader.phaseEnd(limits.headersMs);
  for (size_t count = 0;; ++count) {
    if (!reader.readLine(headersEnd, line)) return result(reader);
    if (line.empty()) break;
    // Tested after the empty line, so exactly maxHeaderLines lines are still accepted.
    if (count == limits.maxHeaderLines) return HttpResult::Cancelled;
    parseHeaderLines(line, response.headers);
  }
  // An answer to HEAD has no body even when it states a length; reading on would only wait for
  // bytes that do not come.
  if (head) return response.status;

  if (!report(progress, "Downloading...")) return HttpResult::Cancelled;
  const String* encoding = findHeader(response, "transfer-encoding");
  const String* length = findHeader(response, "content-length");
  // Chunked encoding takes precedence over a stated length. With neither, the body runs until the
  // connection ends.
  if (encoding && findIgnoreCase(*encoding, "chunked") != String::npos) {
    for (;;) {
      uint64_t size = 0;
      if (!reader.readLine(reader.readEnd(), line)) return result(reader);
      // Each chunk may use only what earlier chunks left of the body limit, so the total stays
      // within it and the subtraction cannot go below zero.
      if (!chunkSize(line, limits.maxBodyBytes - response.body.size(), size)) return HttpResult::Cancelled;
      if (size == 0) break;
      if (!reader.readBytes(size, response.body)) return result(reader);
      if (!reader.readLine(reader.readEnd(), line)) return result(reader);  // the chunk's line end
    }
  } else if (length) {
    uint64_t size = 0;
    if (!decimalCount(*length, limits.maxBodyBytes, size)) return HttpResult::Cancelled;
    if (!reader.readBytes(size, response.body)) return result(reader);
  } else if (!reader.readToEnd(response.body, limits.maxBodyBytes)) {
    return result(reader);
  }
  finishResponseBody(response);
  return response.status;
}

}  // namespace palisade
