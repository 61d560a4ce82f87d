/*
 * Turns crash data into readable text, and decides whether an exception gets a report at all. It
 * makes no system calls itself: walkCallStack reads memory and names addresses through functions
 * passed in. Its lines reach buildCrashReport as facts.callStack, and the finished report goes
 * into crashReportForm as the start of the body. Apart from constant tables the functions share no
 * state, so each result depends on its arguments and on what those passed-in functions return.
 */
#include "crash/crash_report.h"

namespace palisade {

namespace {

struct NamedCode {
  uint32_t code;
  const char* name;
};

constexpr NamedCode kExceptionNames[] = {
    {0xC0000005, "Illegal memory access."},
    {0xC000008C, "Array element is out of bounds."},
    {0x80000003, "Breakpoint encountered."},
    {0x80000002, "Misaligned memory access."},
    {0xC000008D, "One of the operands in a floating-point operation is denormal (too small to represent)."},
    {0xC000008E, "Floating-point division by zero."},
    {0xC000008F, "Floating-point operation cannot be represented exactly as a decimal fraction."},
    {0xC0000090, "Invalid floating point operation."},
    {0xC0000091,
     "The exponent of a floating-point operation is greater than the magnitude allowed by the corresponding type."},
    {0xC0000092, "The stack overflowed or underflowed as the result of a floating-point operation."},
    {0xC0000093,
     "The exponent of a floating-point operation is less than the magnitude allowed by the corresponding type."},
    {0xC000001D, "Invalid instruction executed."},
    {0xC0000006, "Failed to load page into physical memory."},
    {0xC0000094, "Integer divide by zero."},
    {0xC0000095, "Integer overflow."},
    {0xC0000026, "An exception handler returned an invalid disposition."},
    {0xC0000025, "Cannot continue after a noncontinuable exception occurred."},
    {0xC0000096, "Attempt to execute a privileged instruction."},
    {0x80000004, "Single step."},
    {0xC00000FD, "Stack overflow."},
    {0xC000013A, "Ctrl+C pressed."},
    {0x80000001, "Memory Allocated as PAGE_GUARD by VirtualAlloc() was accessed."},
    {0xC0000017,
     "Called by HeapAlloc() if you specify HEAP_GENERATE_EXCEPTIONS and there is no memory or heap corruption."},
    {0xC015000F, "The activation context being deactivated is not the most recently activated one."},
    {0xE06D7363, "Visual C++ structured exception handling."},
};

constexpr uint32_t kAccessViolation = 0xC0000005;
constexpr int kMaxFrames = 128;

// Eight digits is a minimum width, not a limit: a value above 32 bits would print longer, which is
// why callers mask registers first.
String hex8(uint64_t value) { return format("%08llX", static_cast<unsigned long long>(value)); }
// An address or a general register: 8 digits, 16 in a 64-bit process.
String hexAddress(uint64_t value, bool wide) {
  return wide ? format("%016llX", static_cast<unsigned long long>(value)) : hex8(value & 0xFFFFFFFFu);
}

// Takes the leading number of a phrase only; the smaller unit behind it keeps its plural, as in "1
// minute, 1 seconds".
const char* plural(long long leading) { return leading == 1 ? "" : "s"; }

String minutesForm(long long seconds) {
  const long long minutes = seconds / 60;
  return format("%lld minute%s, %lld seconds", minutes, plural(minutes), seconds % 60);
}
String hoursForm(long long minutes) {
  const long long hours = minutes / 60;
  return format("%lld hour%s, %lld minutes", hours, plural(hours), minutes % 60);
}
String daysForm(long long hours) {
  const long long days = hours / 24;
  return format("%lld day%s, %lld hours", days, plural(days), hours % 24);
}

}  // namespace

// A code missing from the table gives an empty text; the report still shows the number on its
// "Exception code" line.
String exceptionName(uint32_t code) {
  for (const NamedCode& entry : kExceptionNames)
    if (entry.code == code) return entry.name;
  return String();
}

// Picks the two largest fitting units and drops the rest: 99 gives "99 seconds", 100 gives "1
// minute, 40 seconds", and 7325 gives "2 hours, 2 minutes". Exactly 86400 seconds are 1440 minutes
// and still read "24 hours, 0 minutes"; days begin at 1441 minutes.
String elapsedTimeText(int64_t seconds) {
  const long long s = seconds;
  if (s < 100) return format("%d seconds", static_cast<int>(s));
  if (s < 3600) return minutesForm(s);
  const long long minutes = s / 60;
  if (minutes <= 1440) return hoursForm(minutes);
  return daysForm(minutes / 60);
}

// Has finer steps at the low end than elapsedTimeText: 1500 gives "1.5 seconds", and 100000 gives
// "1 minute, 40 seconds". Its day limit differs as well: 1440 minutes already read "1 day, 0
// hours".
String processorTimeText(int64_t milliseconds) {
  const long long ms = milliseconds;
  if (ms < 1000) return format("%lld millisecond%s", ms, plural(ms));
  if (ms < 100000) return format("%.1f seconds", static_cast<double>(ms) / 1000.0);
  const long long seconds = ms / 1000;
  if (seconds <= 3599) return minutesForm(seconds);
  const long long minutes = seconds / 60;
  if (minutes <= 1439) return hoursForm(minutes);
  return daysForm(minutes / 60);
}

// Lays the report out in a fixed order. A fatal error shows its message and leaves out the
// exception code, address and registers, which only a processor exception fills with meaning;
// product, system facts, modules and the call stack heading appear in both kinds.
String buildCrashReport(const CrashRecord& record, const CrashFacts& facts) {
  const bool fatal = record.code == kFatalReportCode;
  const bool wide = record.wide;
  String text;
  if (fatal) {
    text += "Fatal error: " + record.message + "\r\n";
  } else {
    text += "Exception: " + exceptionName(record.code) + "\r\n";
  }
  text += "\r\nProduct: " + facts.productFamily + " " + facts.versionText + " " + facts.editionName + "\r\n";
  if (!fatal) {
    text += "Exception code: " + hex8(record.code) + "\r\nAddress: " + hexAddress(record.address, wide) + "\r\n";
    for (const ProcessModule& module : facts.modules) {
      // The subtraction comes after the lower-bound test, so it cannot wrap, and it avoids an
      // overflowing base + size.
      if (module.size != 0 && record.address >= module.base && record.address - module.base < module.size)
        text += "Module: " + module.name + "\r\n";
    }
    if (record.code == kAccessViolation) {
      text += String("Read/write: ") + (record.writeAccess ? "write" : "read") +
              "\r\nMemory address: " + hexAddress(record.memoryAddress, wide) + "\r\n";
    }
  }
  text += format("Thread ID: %u  Main Thread: %u\r\n", facts.threadId, facts.mainThreadId);
  if (facts.times) {
    text += "Process/kernel/user time: " + elapsedTimeText(facts.times->elapsedSeconds) + " / " +
            processorTimeText(facts.times->kernelMs) + " / " + processorTimeText(facts.times->userMs) + "\r\n";
  }
  text += "OS: " + facts.operatingSystem + "\r\n";
  text += "IE: " + facts.internetExplorer + "\r\n";
  text += "Language: " + facts.language + "\r\n";
  text += format("Locale: 0x%X  Codepage: %u\r\n", facts.locale, facts.codePage);
  // The hint is left out when the fatal message already says so. The search is case-sensitive, so
  // it depends on the exact spelling "Out Of Memory".
  if (facts.outOfMemoryMet && !(fatal && record.message.find("Out Of Memory") != String::npos))
    text += "A previous out-of-memory condition occurred.\r\n";
  if (!fatal) {
    // Both label tables are indexed by register number, so their order must match the kReg
    // constants. A new register needs an entry at the same place in each.
    static constexpr const char* kNarrowLabels[kRegisterCount] = {
        "\r\nCPU Registers:\r\nFlags: ", "\r\n  EAX: ", "\r\n  EBX: ", "\r\n  ECX: ", "\r\n  EDX: ", "\r\n  EDI: ",
        "\r\n  ESI: ", "\r\n  EIP: ", "\r\n  EBP: ", "\r\n  ESP: ", "\r\n   CS: ", "\r\n   DS: ", "\r\n   ES: ",
        "\r\n   FS: ", "\r\n   GS: ", "\r\n   SS: "};
    static constexpr const char* kWideLabels[kRegisterCount] = {
        "\r\nCPU Registers:\r\nFlags: ", "\r\n  RAX: ", "\r\n  RBX: ", "\r\n  RCX: ", "\r\n  RDX: ", "\r\n  RDI: ",
        "\r\n  RSI: ", "\r\n  RIP: ", "\r\n  RBP: ", "\r\n  RSP: ", "\r\n   CS: ", "\r\n   DS: ", "\r\n   ES: ",
        "\r\n   FS: ", "\r\n   GS: ", "\r\n   SS: "};
    for (int i = 0; i < kRegisterCount; ++i) {
      // The range test relies on the general registers being numbered consecutively from kRegAx to
      // kRegSp. Flags and segment registers keep 8 digits even in a 64-bit process.
      const bool general = i >= kRegAx && i <= kRegSp;
      text += (wide ? kWideLabels : kNarrowLabels)[i];
      text += general ? hexAddress(record.registers[i], wide) : hex8(record.registers[i] & 0xFFFFFFFFu);
    }
  }
  if (!facts.modules.empty()) {
    text += "\r\n\r\nModules:\r\n";
    for (const ProcessModule& module : facts.modules) {
      // The second column is the module's last address, not the one after it: base 00400000 with
      // size 0x1000 prints 00400FFF.
      text += hexAddress(module.base, wide) + " " + hexAddress(module.base + module.size - 1, wide) + " " +
              module.path + "\r\n";
    }
  }
  text += "\r\nCall Stack:\r\n";
  text += facts.callStack;
  return text;
}

// Follows the chain of saved frame pointers, one line a frame. With frame 0x1000, instruction
// 0x401000 and stored words 0x1020 and 0x402000, the first line shows 00001000 00401000 and the
// second 00001020 00402000. Code that does not keep frame pointers breaks the chain, so the list
// may end early or go astray.
String walkCallStack(uint64_t framePointer, uint64_t instructionPointer, bool wide, const ReadFrame& readFrame,
                     const DescribeAddress& describe) {
  String lines;
  // The frame limit ends a damaged chain that loops back on itself. A zero return address or a
  // frame pointer that is not a multiple of 4 ends the walk sooner.
  for (int frame = 0; frame < kMaxFrames && instructionPointer != 0 && framePointer % 4 == 0; ++frame) {
    lines += hexAddress(framePointer, wide) + " " + hexAddress(instructionPointer, wide) + " " +
             (describe ? describe(instructionPointer) : String()) + "\r\n";
    uint64_t next = 0;
    uint64_t returnAddress = 0;
    // The line is written before the frame is read, so an unreadable frame still shows its own
    // address.
    if (!readFrame || !readFrame(framePointer, next, returnAddress)) break;
    framePointer = next;
    instructionPointer = returnAddress;
  }
  return lines;
}

// The order of the tests matters: the listed codes are passed on even from a worker thread, and a
// worker's other exceptions end the process even when no routine is registered.
FilterAction filterAction(uint32_t code, bool workerThread, bool routineRegistered, bool reportActive) {
  switch (code) {
    case 0x80000003:  // breakpoint
    case 0x80000004:  // single step
    case 0xC0000025:  // non-continuable
    case 0xE06D7363:  // an exception object thrown by compiled code
      return FilterAction::ContinueSearch;
    default:
      break;
  }
  if (workerThread) return FilterAction::EndProcess;
  // An exception raised while a report is being made goes to the system, which keeps the reporting
  // from starting itself again.
  if (!routineRegistered || reportActive) return FilterAction::ContinueSearch;
  return FilterAction::Report;
}

String crashReportSubject(std::string_view installerVersion, std::string_view ownFileName) {
  const size_t slash = ownFileName.find_last_of("\\/");
  // Without a slash the whole name is kept; C:\tmp\setup.exe becomes setup.exe.
  const std::string_view name = slash == std::string_view::npos ? ownFileName : ownFileName.substr(slash + 1);
  return "Exception - Installer " + String(installerVersion) + ": " + String(name);
}

FormFields crashReportForm(const ReportSettings& settings, const String& report, const String& subject,
                           const String& email, const String& comments) {
  String headers = settings.extraHeader;
  // Trailing blanks and line ends are trimmed so that exactly one line end can be added. A
  // leftover empty line would end the header block before the lines appended below.
  while (!headers.empty() && (headers.back() == ' ' || headers.back() == '\t' || headers.back() == '\r' ||
                              headers.back() == '\n'))
    headers.pop_back();
  if (!headers.empty()) headers += "\r\n";
  String body = report;
  if (!email.empty()) {
    headers += "X-Exception-Email: " + email + "\r\nReply-To: " + email + "\r\n";
    body += "\r\nEmail: " + email + "\r\n";
  }
  if (!comments.empty()) body += "\r\nComments:\r\n" + comments;
  return {{"from", settings.sender}, {"body", body}, {"subject", subject}, {"headers", headers}};
}

// Quotes the button by its caption, so the wording here and in the dialog have to change together.
String crashApology(std::string_view maker) {
  return "We apologize for the inconvenience, but the program has performed an illegal operation and must close.  "
         "Please report this problem to " +
         String(maker) + " by clicking the \"Inform Us\" button below.";
}

}  // namespace palisade
