// Which manifest paths the builder refuses, over arbitrary text: no fault; a
// POSIX system refuses none; on Windows a refusal names the path as it was
// written and says what to write instead, and a path that starts with a
// whole drive root, two separators or a relative folder name is never
// refused, whatever follows.
#include <cstddef>
#include <cstdint>
#include <string>

#include "builder/manifest_paths.h"
#include "fuzz_input.h"

using namespace palisade::builder;
using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(fuzzing::inputText(data, size));
  check(manifestPathProblem(text, PathSystem::Posix).empty());
  const std::string problem = manifestPathProblem(text, PathSystem::Windows);
  if (!problem.empty()) {
    check(problem.compare(0, text.size() + 2, "'" + text + "'") == 0);
    check(problem.find("relative to the manifest's folder") != std::string::npos);
  }
  for (const char* start : {"C:\\", "c:/", "\\\\", "//", "dist\\", "..\\", "."}) {
    check(manifestPathProblem(start + text, PathSystem::Windows).empty());
  }
  return 0;
}
