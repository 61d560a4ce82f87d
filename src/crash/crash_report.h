// The crash report: its text, built from the exception record and the facts
// the Windows side gathers, and the form that sends it. Portable, so that the
// layout is checked without a fault.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "lib/text.h"
#include "payload/report_settings.h"

namespace palisade {

// The code that marks a fatal-error report instead of an exception.
constexpr uint32_t kFatalReportCode = 0xD1EB17CC;

// The registers of the report, in its order.
enum CrashRegister {
  kRegFlags, kRegAx, kRegBx, kRegCx, kRegDx, kRegDi, kRegSi, kRegIp, kRegBp, kRegSp,
  kRegCs, kRegDs, kRegEs, kRegFs, kRegGs, kRegSs, kRegisterCount
};

// The exception record: one per process, filled from the system's exception
// information.
struct CrashRecord {
  uint32_t code = 0;
  String message;  // fatal-error reports only
  uint64_t address = 0;
  bool continuable = false;
  bool writeAccess = false;
  uint64_t memoryAddress = 0;
  std::array<uint64_t, kRegisterCount> registers{};
  // A 64-bit process: addresses and the general registers have 16 digits
  // and the register labels name the 64-bit registers (RAX ... RSP).
  bool wide = false;
};

// One loaded module.
struct ProcessModule {
  String path;
  String name;
  uint64_t base = 0;
  uint64_t size = 0;
};

struct ProcessTimes {
  int64_t elapsedSeconds = 0;  // since the process was created
  int64_t kernelMs = 0;
  int64_t userMs = 0;
};

// What the report says about the process and the system.
struct CrashFacts {
  String productFamily;
  String versionText;
  String editionName;
  uint32_t threadId = 0;
  uint32_t mainThreadId = 0;
  std::optional<ProcessTimes> times;  // absent when they cannot be read
  String operatingSystem;
  String internetExplorer;
  String language;
  uint32_t locale = 0;
  uint32_t codePage = 0;
  bool outOfMemoryMet = false;
  std::vector<ProcessModule> modules;
  String callStack;  // the lines of walkCallStack()
};

// The text after "Exception: "; empty for a code the table does not name.
String exceptionName(uint32_t code);

// "%d seconds", "... minute(s), ... seconds", "... hour(s), ... minutes",
// "... day(s), ... hours".
String elapsedTimeText(int64_t seconds);
// The same for processor times in milliseconds, with "... millisecond(s)"
// and "%.1f seconds" below 100 seconds.
String processorTimeText(int64_t milliseconds);

String buildCrashReport(const CrashRecord& record, const CrashFacts& facts);

// The call stack from the faulting frame: `readFrame` gives the two words at
// a frame pointer (the next frame pointer, the return address) or false when
// they cannot be read; `describe` names the module and symbol of an address.
// At most 128 lines, while the instruction pointer is not 0 and the frame
// pointer is a multiple of 4.
using ReadFrame = std::function<bool(uint64_t framePointer, uint64_t& nextFrame, uint64_t& returnAddress)>;
using DescribeAddress = std::function<String(uint64_t address)>;
String walkCallStack(uint64_t framePointer, uint64_t instructionPointer, bool wide, const ReadFrame& readFrame,
                     const DescribeAddress& describe);

// What the filter does with an exception.
enum class FilterAction {
  ContinueSearch,  // 0: the system's own handling follows
  EndProcess,      // 1: a worker thread's fault ends the process without a report
  Report,          // run the report routine
};
FilterAction filterAction(uint32_t code, bool workerThread, bool routineRegistered, bool reportActive);

// The subject of the sent report: the installer's version and its file name
// without the folder.
String crashReportSubject(std::string_view installerVersion, std::string_view ownFileName);

// The form fields of the sent report, in order: "from", "body", "subject",
// "headers". The user's e-mail address and comments go into the body and
// the headers when given.
using FormFields = std::vector<std::pair<String, String>>;
FormFields crashReportForm(const ReportSettings& settings, const String& report, const String& subject,
                           const String& email, const String& comments);

// The explanation at the top of the dialog, naming the maker.
String crashApology(std::string_view maker);

}  // namespace palisade
