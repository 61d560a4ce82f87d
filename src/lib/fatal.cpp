#include "lib/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace palisade {

namespace {

constexpr size_t kMaxFatalText = 4095;
constexpr int kExitPhases = 3;

// Built on first use, so that registering works even during static initialisation of another
// source file.
std::vector<FatalHook>& hooks() {
  static std::vector<FatalHook> list;
  return list;
}
std::vector<ExitStep>& exitSteps(ExitPhase phase) {
  static std::vector<ExitStep> lists[kExitPhases];
  // The phase is the index, so kExitPhases must match the number of ExitPhase values.
  return lists[static_cast<int>(phase)];
}
FatalCallback gCallback = nullptr;
std::atomic<bool> gFatalShown{false};

// A fixed table: the crash handler runs the steps on a thread of its own,
// without allocating.
constexpr int kMaxFinalSteps = 8;
std::atomic<FinalStep> gFinalSteps[kMaxFinalSteps];
std::atomic<bool> gFinalStepsRun{false};

}  // namespace

void addFatalHook(FatalHook hook) { hooks().push_back(hook); }
void setFatalCallback(FatalCallback callback) { gCallback = callback; }
void addExitStep(ExitPhase phase, ExitStep step) { exitSteps(phase).push_back(std::move(step)); }

void addFinalStep(FinalStep step) {
  for (std::atomic<FinalStep>& slot : gFinalSteps) {
    FinalStep empty = nullptr;
    if (slot.load() == step || slot.compare_exchange_strong(empty, step)) return;
  }
  PALISADE_INTERNAL_FATAL();
}

void runFinalSteps() {
  if (gFinalStepsRun.exchange(true)) return;
  for (std::atomic<FinalStep>& slot : gFinalSteps)
    if (FinalStep step = slot.load()) step();
}

void runExitSteps() {
  for (ExitPhase phase : {ExitPhase::Windows, ExitPhase::Stages, ExitPhase::System})
    for (const ExitStep& step : exitSteps(phase)) step();
}

void fatalStopText(const String& message) {
  String text = message.size() > kMaxFatalText ? message.substr(0, kMaxFatalText) : message;
  if (gFatalShown.exchange(true)) {
    // A stop while the first is shown, or one that the exit steps of the
    // first raised: the process ends at once, but not without the final steps.
    runFinalSteps();
    terminateNow(1);
  }
  for (FatalHook hook : hooks()) hook();
  if (gCallback) {
    gCallback(text);  // the installer's callback shows the box and exits
  } else {
    libraryFatalDisplay(text);
  }
  orderlyExit(1);
}

void fatalStop(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  String text = formatV(fmt, args, kMaxFatalText);
  va_end(args);
  fatalStopText(text);
}

void internalFatal(const char* module, int line) {
  fatalStop("Internal Fatal Error\r\nModule: %s\r\nLine: %d", module, line);
}

#ifndef _WIN32
// Host builds (the builder, unit tests) have no windows to close.
void terminateNow(int code) { std::_Exit(code); }
void libraryFatalDisplay(const String& text) {
  std::fprintf(stderr, "FATAL ERROR - %s\n%s\n", kProductFamily, text.c_str());
}
void orderlyExit(int code) {
  runExitSteps();
  runFinalSteps();
  std::fflush(nullptr);
  std::_Exit(code);
}
#endif

}  // namespace palisade
