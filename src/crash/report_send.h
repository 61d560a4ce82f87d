// Sending a crash report: the form is posted to the maker's endpoint; the
// answer is not looked at and nothing is shown about it.
#pragma once

#include "crash/crash_report.h"

namespace palisade {

#ifdef _WIN32
// Posts `fields` as a multipart form to `endpoint`. Returns the HTTP status
// or the client's own result number.
int postCrashReport(const String& endpoint, const FormFields& fields);
#endif

}  // namespace palisade
