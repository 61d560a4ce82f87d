#include <winsock2.h>
#include <windows.h>

#include <mutex>

#include "crash/report_send.h"

#if __has_include("lib/http.h")
#include "lib/http.h"
#define PALISADE_HAVE_HTTP_CLIENT 1
#endif

namespace palisade {

#if PALISADE_HAVE_HTTP_CLIENT
int postCrashReport(const String& endpoint, const FormFields& fields) {
  static std::once_flag sockets;
  std::call_once(sockets, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
  HttpResponse response;
  return httpRequest(endpoint, HttpFlag::Post, buildMultipartForm(fields), String(), response);
}
#else
// Without the HTTP client in this tree nothing can be sent: "request not sent".
int postCrashReport(const String&, const FormFields&) { return 1012; }
#endif

}  // namespace palisade
