// The fatal stop and the orderly exit, shared by every part of the program.
#pragma once

#include "lib/text.h"

namespace palisade {

struct InstallState;

using FatalHook = void (*)();
using FatalCallback = void (*)(const String& text);

// Hooks run in registration order, then the callback, the first time only.
void addFatalHook(FatalHook hook);
void setFatalCallback(FatalCallback callback);

// Formats a message of at most 4,095 bytes with printf rules, shows it once
// and ends the process with code 1 through the orderly exit. A second fatal
// stop while the first is being shown exits at once.
[[noreturn]] void fatalStop(const char* fmt, ...) PALISADE_PRINTF(1, 2);
[[noreturn]] void fatalStopText(const String& text);

// A consistency failure inside the library.
#define PALISADE_INTERNAL_FATAL() \
  ::palisade::fatalStop("Internal Fatal Error\r\nModule: %s\r\nLine: %d", __FILE__, __LINE__)

// The orderly exit: closes the windows, the stage log, waits for the
// notification thread, withdraws the firewall authorization, uninitializes
// OLE and ends the process with `code`.
[[noreturn]] void exit(int code);

// The state the orderly exit tears down; set once at start-up.
void setExitState(InstallState* state);
InstallState* exitState();

// Teardown steps that later stages register (stage log, notification thread,
// firewall authorization). They run in registration order inside exit().
using ExitStep = void (*)(InstallState& state);
void addExitStep(ExitStep step);
void runExitSteps();

// Ends the process at once, without any teardown.
[[noreturn]] void terminateNow(int code);

// The library's own fatal display, used when no callback is registered.
void libraryFatalDisplay(const String& text, const String& productFamily);

}  // namespace palisade
