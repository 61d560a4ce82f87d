// Reading an HTTP answer from a stream of bytes: the status line, the header
// lines and the body (chunked, counted, or up to the end of the
// connection). Portable: the socket client feeds it from a socket, the tests
// and the fuzzer from memory.
//
// The server is a stranger: every line, the number of header lines, the body
// and the time each phase takes are bounded, so no answer can make the
// installer wait or grow without end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/http.h"

namespace palisade {

struct HttpLimits {
  uint32_t connectMs = 10000;
  uint32_t sendMs = 12000;        // each wait until the socket takes more
  uint32_t statusLineMs = 5000;   // the status line, from the end of the request
  uint32_t headersMs = 12000;     // every header line, from the status line
  uint32_t readMs = 12000;        // each wait for more of the body
  uint32_t requestMs = 60000;     // one whole request with its redirects and retry
  size_t maxLineBytes = 8192;     // the status line, a header line, a chunk-size line
  size_t maxHeaderLines = 100;
  size_t maxBodyBytes = 8u << 20;
};

// The limits that httpRequest uses; tests shorten them. The defaults are the
// limits above.
HttpLimits& httpLimits();

// Where the bytes of an answer come from.
class HttpByteSource {
 public:
  static constexpr int kTimedOut = -1;
  static constexpr int kFailed = -2;

  virtual ~HttpByteSource() = default;
  // Up to `capacity` bytes, waiting at most `waitMs` for the first: the
  // count, 0 when the peer closed the connection, kTimedOut or kFailed.
  virtual int receive(char* buffer, size_t capacity, uint32_t waitMs) = 0;
  // A steady clock in milliseconds, by which the phases are timed.
  virtual uint64_t nowMs();
};

// Reads one answer into `response` and returns its status, or
// HttpResult::NotConnected when the connection ended or failed before the
// answer did, or HttpResult::Cancelled when the progress callback cancelled,
// a phase ran out of time, `deadlineMs` (on the source's clock) passed, or the
// answer went beyond the limits or could not be read. A status line without
// a number gives status 0. For a HEAD request (`head`) nothing is read after
// the headers. A UTF-8 text body is converted to the ANSI code page.
int readHttpResponse(HttpByteSource& source, bool head, const HttpLimits& limits, const HttpProgress& progress,
                     HttpResponse& response, uint64_t deadlineMs = UINT64_MAX);

// The value of the first header named `name` (any case); nullptr when absent.
const String* findHeader(const HttpResponse& response, std::string_view name);

// Splits a header block (lines ending in CR LF or LF, up to an empty line) into
// name/value pairs: the name before the first ":", the value after it with
// blanks trimmed. Lines without a ":" are skipped. Used for the headers that
// WinINet hands over.
void parseHeaderLines(std::string_view block, std::vector<std::pair<String, String>>& headers);

// Media type and charset from "content-type", and the conversion of a UTF-8
// text body; what the reader does after the body, and what the WinINet path
// does with its answer.
void finishResponseBody(HttpResponse& response);

}  // namespace palisade
