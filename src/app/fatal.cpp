/*
 * Carries a fatal message from formatting through the hooks and the display to the exit steps,
 * which work on the state given to setExitState.
 */
#include "app/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/install_state.h"

namespace palisade {

namespace {

constexpr size_t kMaxFatalText = 4095;

// A local static exists from the first call, so registration works even during static
// initialization.
std::vector<FatalHook>& hooks() {
  static std::vector<FatalHook> list;
  return list;
}
std::vector<ExitStep>& exitSteps() {
  static std::vector<ExitStep> list;
  return list;
}
FatalCallback gCallback = nullptr;
std::atomic<bool> gFatalShown{false};
InstallState* gExitState = nullptr;

}  // namespace

void addFatalHook(FatalHook hook) { hooks().push_back(hook); }
void setFatalCallback(FatalCallback callback) { gCallback = callback; }
void setExitState(InstallState* state) { gExitState = state; }
InstallState* exitState() { return gExitState; }
void addExitStep(ExitStep step) { exitSteps().push_back(step); }

void runExitSteps() {
  // Without a state the steps are skipped, since each takes it by reference.
  if (!gExitState) return;
  for (ExitStep step : exitSteps()) step(*gExitState);
}

void fatalStopText(const String& message) {
  String text = message.size() > kMaxFatalText ? message.substr(0, kMaxFatalText) : message;
  // A second stop, raised by a hook, the callback or another thread, ends here instead of
  // repeating the sequence.
  if (gFatalShown.exchange(true)) terminateNow(1);
  for (FatalHook hook : hooks()) hook();
  if (gCallback) {
    gCallback(text);  // the installer's callback shows the box and exits
  } else {
    libraryFatalDisplay(text, gExitState ? gExitState->productFamily : String("Palisade Setup"));
  }
  // Inside this namespace the name means palisade::exit, not the C library's, so the exit steps
  // run even if the callback returns.
  exit(1);
}

void fatalStop(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  String text = formatV(fmt, args, kMaxFatalText);
  va_end(args);
  fatalStopText(text);
}

#ifndef _WIN32
// Host builds (the builder, unit tests) have no windows to close.
void terminateNow(int code) { std::_Exit(code); }
void libraryFatalDisplay(const String& text, const String& productFamily) {
  std::fprintf(stderr, "FATAL ERROR - %s\n%s\n", productFamily.c_str(), text.c_str());
}
void exit(int code) {
  runExitSteps();
  // _Exit need not flush the C streams, so buffered output is written first.
  std::fflush(nullptr);
  std::_Exit(code);
}
#endif

}  // namespace palisade
