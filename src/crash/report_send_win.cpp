#include "crash/report_send.h"
#include "lib/http.h"

namespace palisade {

int postCrashReport(const String& endpoint, const FormFields& fields) {
  // The client starts the socket layer itself, once per process.
  HttpResponse response;
  return httpRequest(endpoint, HttpFlag::Post, buildMultipartForm(fields), String(), response);
}

}  // namespace palisade
