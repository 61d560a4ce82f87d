/*
 * Checks the text of a crash report and what surrounds it: durations, the call stack walk, the
 * choice of what to do with an exception, and the form that carries the report. One helper
 * supplies the facts about program and system, another the exception record; tests change their
 * own copies and hand both to buildCrashReport. Modules, times and stack frames are plain data
 * here, so the results don't depend on the running process.
 */
#include "crash/crash_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace palisade {
namespace {

CrashFacts sampleFacts() {
  CrashFacts facts;
  facts.productFamily = "Palisade Setup";
  facts.versionText = "26.1";
  facts.editionName = "Standard";
  facts.threadId = 36;
  facts.mainThreadId = 32;
  // The first number is in seconds, the other two in milliseconds: 175 prints as 2 minutes, 55
  // seconds, and 1500 as 1.5 seconds.
  facts.times = ProcessTimes{175, 250, 1500};
  facts.operatingSystem = "Windows 10";
  facts.internetExplorer = "11.0";
  facts.language = "English (United States)";
  facts.locale = 0x409;
  facts.codePage = 1252;
  facts.modules = {{"C:\\setup.exe", "setup.exe", 0x400000, 0x10000},
                   {"C:\\windows\\system32\\ntdll.dll", "ntdll.dll", 0x7BC00000, 0x1000}};
  // The report appends this text as it stands, so it brings its own line end.
  facts.callStack = "0012FF00 00401234 setup.exe\r\n";
  return facts;
}

// The record is the same for both widths apart from the flag, so differences between the two
// reports come from wide alone.
CrashRecord writeToNull(bool wide) {
  CrashRecord record;
  record.code = 0xC0000005;
  record.address = 0x401234;
  record.writeAccess = true;
  record.memoryAddress = 0;
  record.wide = wide;
  // Each register gets a value of its own, so two swapped registers show up in the report. Index 0
  // holds the flags and prints as 00000100.
  for (int i = 0; i < kRegisterCount; ++i) record.registers[i] = 0x100 + i;
  // This fills all 64 bits, so a 32-bit report must show just the low half, 55667788, and a 64-bit
  // one all sixteen digits.
  record.registers[kRegAx] = 0x1122334455667788ull;
  return record;
}

TEST(CrashReport, WriteToAddressZeroOn32BitHasTheWholeLayout) {
  // Register lines begin with their line break instead of ending with one, so the section after
  // them has to supply the break that closes the SS line. A module's second number is its last
  // address, not its end: 0x400000 + 0x10000 - 1 is 0040FFFF.
  const String expected =
      "Exception: Illegal memory access.\r\n"
      "\r\nProduct: Palisade Setup 26.1 Standard\r\n"
      "Exception code: C0000005\r\nAddress: 00401234\r\n"
      "Module: setup.exe\r\n"
      "Read/write: write\r\nMemory address: 00000000\r\n"
      "Thread ID: 36  Main Thread: 32\r\n"
      "Process/kernel/user time: 2 minutes, 55 seconds / 250 milliseconds / 1.5 seconds\r\n"
      "OS: Windows 10\r\n"
      "IE: 11.0\r\n"
      "Language: English (United States)\r\n"
      "Locale: 0x409  Codepage: 1252\r\n"
      "\r\nCPU Registers:\r\nFlags: 00000100"
      "\r\n  EAX: 55667788\r\n  EBX: 00000102\r\n  ECX: 00000103\r\n  EDX: 00000104"
      "\r\n  EDI: 00000105\r\n  ESI: 00000106\r\n  EIP: 00000107\r\n  EBP: 00000108\r\n  ESP: 00000109"
      "\r\n   CS: 0000010A\r\n   DS: 0000010B\r\n   ES: 0000010C\r\n   FS: 0000010D\r\n   GS: 0000010E"
      "\r\n   SS: 0000010F"
      "\r\n\r\nModules:\r\n"
      "00400000 0040FFFF C:\\setup.exe\r\n"
      "7BC00000 7BC00FFF C:\\windows\\system32\\ntdll.dll\r\n"
      "\r\nCall Stack:\r\n"
      "0012FF00 00401234 setup.exe\r\n";
  EXPECT_EQ(buildCrashReport(writeToNull(false), sampleFacts()), expected);
}

TEST(CrashReport, On64BitAddressesAndGeneralRegistersHaveSixteenDigits) {
  const String report = buildCrashReport(writeToNull(true), sampleFacts());
  // Only addresses and the general registers widen to sixteen digits. The flags and the segment
  // registers such as CS and SS keep eight in both widths.
  for (const char* line : {"Address: 0000000000401234\r\n", "Memory address: 0000000000000000\r\n",
                           "\r\nFlags: 00000100\r\n", "\r\n  RAX: 1122334455667788\r\n",
                           "\r\n  RSP: 0000000000000109\r\n", "\r\n   CS: 0000010A\r\n", "\r\n   SS: 0000010F\r\n",
                           "0000000000400000 000000000040FFFF C:\\setup.exe\r\n"}) {
    EXPECT_NE(report.find(line), String::npos) << line << "\n" << report;
  }
  EXPECT_EQ(report.find("EAX"), String::npos);
}

TEST(CrashReport, ExceptionNames) {
  const struct {
    uint32_t code;
    const char* firstLine;
  } cases[] = {
      {0xC0000094, "Exception: Integer divide by zero.\r\n"},
      {0xC00000FD, "Exception: Stack overflow.\r\n"},
      {0xE06D7363, "Exception: Visual C++ structured exception handling.\r\n"},
      {0xC015000F, "Exception: The activation context being deactivated is not the most recently activated one.\r\n"},
      {0x12345678, "Exception: \r\n"},
  };
  // A code without a known name still gets its line, with nothing after the colon.
  for (const auto& c : cases) {
    CrashRecord record;
    record.code = c.code;
    const String report = buildCrashReport(record, sampleFacts());
    // Cuts out the first line with its line feed. Were there none, npos + 1 would wrap to 0 and
    // the empty text would fail the comparison.
    EXPECT_EQ(report.substr(0, report.find('\n') + 1), c.firstLine) << std::hex << c.code;
    // Only an access violation tells its kind of access.
    EXPECT_EQ(report.find("Read/write"), String::npos);
  }
}

TEST(CrashReport, ModuleLinesNameOnlyTheModulesHoldingTheAddress) {
  const struct {
    uint64_t address;
    const char* module;  // null: no module line
  } cases[] = {
      {0x400000, "setup.exe"}, {0x40FFFF, "setup.exe"}, {0x410000, nullptr}, {0x3FFFFF, nullptr},
      {0x7BC00FFF, "ntdll.dll"},
  };
  // The addresses sit on the edges of the ranges. For setup.exe, 0x400000 and 0x40FFFF are inside,
  // while 0x3FFFFF and 0x410000 are just outside and give no line.
  for (const auto& c : cases) {
    CrashRecord record = writeToNull(false);
    record.address = c.address;
    const String report = buildCrashReport(record, sampleFacts());
    // The colon and space keep this from matching the "Modules:" heading, which is in the report
    // in every case.
    const size_t at = report.find("Module: ");
    if (!c.module) {
      EXPECT_EQ(at, String::npos) << std::hex << c.address;
    } else {
      // Must be an ASSERT: with npos the substr below would throw.
      ASSERT_NE(at, String::npos) << std::hex << c.address;
      EXPECT_EQ(report.substr(at, report.find('\r', at) - at), String("Module: ") + c.module);
      // A second match would mean that the address was given to more than one module.
      EXPECT_EQ(report.find("Module: ", at + 1), String::npos);
    }
  }
}

TEST(CrashReport, FatalReportAndTheOutOfMemoryLine) {
  const struct {
    bool fatal;
    const char* message;
    bool outOfMemoryMet;
    bool lineExpected;
  } cases[] = {
      {true, "Internal Fatal Error", true, true},
      {true, "Out Of Memory.\r\nAdvice: x", true, false},
      {false, "", true, true},
      {false, "", false, false},
  };
  // The line about an earlier shortage needs the flag, and it is left out when the fatal message
  // itself reports the lack of memory, as in the second case.
  for (const auto& c : cases) {
    CrashRecord record = writeToNull(false);
    if (c.fatal) {
      // This code makes the report open with the record's message in place of an exception name.
      record.code = kFatalReportCode;
      record.message = c.message;
    }
    CrashFacts facts = sampleFacts();
    facts.outOfMemoryMet = c.outOfMemoryMet;
    // Without times the whole line is dropped, not filled with zeros.
    facts.times.reset();
    const String report = buildCrashReport(record, facts);
    EXPECT_EQ(report.find("A previous out-of-memory condition occurred.\r\n") != String::npos, c.lineExpected)
        << c.message;
    EXPECT_EQ(report.find("Process/kernel/user time"), String::npos);
    if (c.fatal) {
      // Searching backwards from position 0 can match only at the very start, so this tests a
      // prefix.
      EXPECT_EQ(report.rfind(String("Fatal error: ") + c.message + "\r\n\r\nProduct: ", 0), 0u);
      // The record still holds an address, an access kind and registers from writeToNull, so their
      // absence shows that a fatal report skips them on purpose.
      for (const char* absent : {"Exception code", "Address:", "Read/write", "CPU Registers"})
        EXPECT_EQ(report.find(absent), String::npos) << absent;
    }
  }
}

TEST(CrashReport, WithoutModulesThereIsNoModulesSection) {
  CrashFacts facts = sampleFacts();
  facts.modules.clear();
  facts.callStack.clear();
  const String report = buildCrashReport(writeToNull(false), facts);
  EXPECT_EQ(report.find("Modules:"), String::npos);
  EXPECT_EQ(report.find("Module: "), String::npos);
  // The break before the call stack heading here only ends the SS line, so no empty line stands
  // between them. The heading is written even when the stack text is empty.
  const String end = "\r\n   SS: 0000010F\r\nCall Stack:\r\n";
  EXPECT_EQ(report.substr(report.size() - end.size()), end);
}

TEST(CrashReport, DurationTexts) {
  // Seconds stand alone up to 99, and 100 becomes 1 minute, 40 seconds. Days begin only above
  // 1,440 minutes: 86400 seconds are exactly 1,440 and stay 24 hours, while 86460 make 1,441 and
  // give 1 day.
  const std::map<int64_t, String> elapsed = {
      {0, "0 seconds"},
      {99, "99 seconds"},
      {100, "1 minute, 40 seconds"},
      {3599, "59 minutes, 59 seconds"},
      {3600, "1 hour, 0 minutes"},
      {7260, "2 hours, 1 minutes"},
      {86400, "24 hours, 0 minutes"},  // 1,440 minutes still counts in hours
      {86460, "1 day, 0 hours"},
      {3 * 86400 + 5 * 3600, "3 days, 5 hours"},
  };
  for (const auto& [seconds, text] : elapsed) EXPECT_EQ(elapsedTimeText(seconds), text) << seconds;
  // These are milliseconds, and the parts are cut off, not rounded: 3599999 stays at 59 minutes,
  // 59 seconds. Between 1 and 100 seconds one decimal is shown, so 12345 gives 12.3.
  const std::map<int64_t, String> processor = {
      {0, "0 milliseconds"},
      {1, "1 millisecond"},
      {999, "999 milliseconds"},
      {1000, "1.0 seconds"},
      {12345, "12.3 seconds"},
      {100000, "1 minute, 40 seconds"},
      {3599999, "59 minutes, 59 seconds"},
      {3600000, "1 hour, 0 minutes"},
      {86340000, "23 hours, 59 minutes"},
      {86400000, "1 day, 0 hours"},  // 1,440 minutes already counts in days
  };
  for (const auto& [ms, text] : processor) EXPECT_EQ(processorTimeText(ms), text) << ms;
}

TEST(CrashReport, CallStackFollowsTheFrameChain) {
  // Frame pointer -> (next frame pointer, return address).
  const std::map<uint64_t, std::pair<uint64_t, uint64_t>> memory = {
      {0x1000, {0x1100, 0x402000}},
      {0x1100, {0x1203, 0x403000}},  // the next frame pointer is not a multiple of 4
      {0x2000, {0x2100, 0}},         // the return address is 0
      {0x3000, {0x3000, 0x404000}},  // a frame that points to itself
  };
  // Stands in for reading the stack. A frame that isn't in the map counts as unreadable, and then
  // the two results are left untouched.
  const ReadFrame read = [&](uint64_t frame, uint64_t& next, uint64_t& returnAddress) {
    auto found = memory.find(frame);
    if (found == memory.end()) return false;
    next = found->second.first;
    returnAddress = found->second.second;
    return true;
  };
  // Only one address has a description; for the others the line ends after the space that follows
  // the address.
  const DescribeAddress describe = [](uint64_t address) { return address == 0x401000 ? String("setup.exe main") : String(); };

  // The first line pairs the starting frame with the given address. Reading 0x1000 then yields
  // frame 0x1100 and return address 0x402000 for the second line, and reading 0x1100 yields
  // 0x1203, which ends the walk.
  EXPECT_EQ(walkCallStack(0x1000, 0x401000, false, read, describe),
            "00001000 00401000 setup.exe main\r\n"
            "00001100 00402000 \r\n");
  // A frame pointer that is not a multiple of 4 ends the walk before its line.
  EXPECT_EQ(walkCallStack(0x1203, 0x403000, false, read, describe), "");
  // The return address 0 ends the walk after the first line, though the next frame pointer is a
  // multiple of 4.
  EXPECT_EQ(walkCallStack(0x2000, 0x401000, true, read, describe), "0000000000002000 0000000000401000 setup.exe main\r\n");
  // The frame can't be read, yet its line appears, because a line is written before the walk tries
  // to go on from it.
  EXPECT_EQ(walkCallStack(0x5000, 0x401000, false, read, describe), "00005000 00401000 setup.exe main\r\n");
  // A loop ends after 128 frames.
  const String looped = walkCallStack(0x3000, 0x404000, false, read, describe);
  // Each line holds one line feed, so this counts the frames written.
  EXPECT_EQ(std::count(looped.begin(), looped.end(), '\n'), 128);
}

TEST(CrashReport, FilterActions) {
  const struct {
    uint32_t code;
    bool worker, routine, active;
    FilterAction action;
  } cases[] = {
      {0xC0000005, false, true, false, FilterAction::Report},
      {0xC00000FD, false, true, false, FilterAction::Report},
      {0x12345678, false, true, false, FilterAction::Report},
      {0x80000003, false, true, false, FilterAction::ContinueSearch},
      {0x80000004, false, true, false, FilterAction::ContinueSearch},
      {0xC0000025, false, true, false, FilterAction::ContinueSearch},
      {0xE06D7363, false, true, false, FilterAction::ContinueSearch},
      {0xE06D7363, true, true, false, FilterAction::ContinueSearch},
      {0xC0000005, true, true, false, FilterAction::EndProcess},
      {0xC0000005, true, false, true, FilterAction::EndProcess},
      {0xC0000005, false, false, false, FilterAction::ContinueSearch},
      {0xC0000005, false, true, true, FilterAction::ContinueSearch},
  };
  // Codes to be passed on come first: 0xE06D7363 continues the search even with worker set. For
  // the access violation, worker ends the process whatever the other two flags say; without worker
  // a report needs routine set and active clear.
  for (const auto& c : cases) {
    EXPECT_EQ(filterAction(c.code, c.worker, c.routine, c.active), c.action)
        << std::hex << c.code << " worker " << c.worker << " routine " << c.routine << " active " << c.active;
  }
}

TEST(CrashReportForm, FieldsInOrderWithTheUsersAdditions) {
  ReportSettings settings = defaultReportSettings();
  settings.sender = "crash@maker.example";
  const String report = "Exception: Stack overflow.\r\n";
  // The subject keeps only the part after the last backslash; the check at the end of this test
  // shows a bare file name used whole.
  const String subject = crashReportSubject("26.1", "C:\\Downloads\\setup.exe");
  EXPECT_EQ(subject, "Exception - Installer 26.1: setup.exe");

  const struct {
    const char* extraHeader;
    const char* email;
    const char* comments;
    const char* headers;
    const char* bodyAfterReport;
  } cases[] = {
      {"X-Brackwell-Internal: 2", "", "", "X-Brackwell-Internal: 2\r\n", ""},
      {"X-Brackwell-Internal: 2 \t\r\n\r\n", "", "", "X-Brackwell-Internal: 2\r\n", ""},
      {"", "", "", "", ""},
      {"", "me@home.example", "", "X-Exception-Email: me@home.example\r\nReply-To: me@home.example\r\n",
       "\r\nEmail: me@home.example\r\n"},
      {"X-Brackwell-Internal: 2", "me@home.example", "It broke\r\nat once",
       "X-Brackwell-Internal: 2\r\nX-Exception-Email: me@home.example\r\nReply-To: me@home.example\r\n",
       "\r\nEmail: me@home.example\r\n\r\nComments:\r\nIt broke\r\nat once"},
      {"X-Brackwell-Internal: 2", "", "steps", "X-Brackwell-Internal: 2\r\n", "\r\nComments:\r\nsteps"},
  };
  // Blanks and line breaks at the end of the extra header are trimmed before one line end is
  // added, so no empty line gets in among the headers. An address adds two header lines and one
  // body line; comments go last in the body, without a line end of their own.
  for (const auto& c : cases) {
    settings.extraHeader = c.extraHeader;
    const FormFields form = crashReportForm(settings, report, subject, c.email, c.comments);
    // The headers entry is expected even when its text is empty.
    const FormFields expected = {{"from", "crash@maker.example"},
                                 {"body", report + c.bodyAfterReport},
                                 {"subject", subject},
                                 {"headers", c.headers}};
    EXPECT_EQ(form, expected) << c.extraHeader << "|" << c.email << "|" << c.comments;
  }
  EXPECT_EQ(crashReportSubject("26.1", "setup.exe"), "Exception - Installer 26.1: setup.exe");
}

TEST(CrashReportForm, ApologyNamesTheMaker) {
  // The adjacent literals join into one text, with two spaces between its sentences.
  EXPECT_EQ(crashApology("Brackwell"),
            "We apologize for the inconvenience, but the program has performed an illegal operation and must close.  "
            "Please report this problem to Brackwell by clicking the \"Inform Us\" button below.");
}

}  // namespace
}  // namespace palisade
