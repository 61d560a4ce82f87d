// The fatal stop and the orderly exit, shared by every part of the program.
// Both live at the bottom of the layers: the parts above register what the
// exit must tear down, and the installer registers how a fatal text is shown.
#pragma once

#include <functional>

#include "lib/text.h"

namespace palisade {

// The product family that names the program in captions and library texts.
inline constexpr const char* kProductFamily = "Palisade Setup";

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

// A consistency failure inside the library: the fatal stop naming the source
// file of the failed check and its line.
[[noreturn]] void internalFatal(const char* module, int line);
#define PALISADE_INTERNAL_FATAL() ::palisade::internalFatal(__FILE__, __LINE__)

// What the orderly exit tears down, in phase order and, within a phase, in
// registration order: the windows first, then what the stages opened (the
// stage log, the notification thread, the firewall authorization), then the
// system services the process initialised (OLE).
enum class ExitPhase { Windows, Stages, System };
using ExitStep = std::function<void()>;
void addExitStep(ExitPhase phase, ExitStep step);
void runExitSteps();

// What must be undone however the process ends (the firewall authorization
// the program gave itself): the orderly exit runs these after its steps, a
// second fatal stop before it ends the process at once, and the crash
// handler before the process ends. They run once, on whichever thread comes
// first; a step must work on any thread.
using FinalStep = void (*)();
void addFinalStep(FinalStep step);
void runFinalSteps();

// The orderly exit: runs the exit steps once, then the final steps, and ends
// the process with `code`. Named apart from the C library's exit, which
// skips every step.
[[noreturn]] void orderlyExit(int code);

// Ends the process at once, without any teardown.
[[noreturn]] void terminateNow(int code);

// The library's own fatal display, used when no callback is registered.
void libraryFatalDisplay(const String& text);

}  // namespace palisade
