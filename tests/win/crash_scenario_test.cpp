// The crash handler end to end: an installer built on the faulting test
// runtime installs a product with /a and faults at its exit; the "Illegal
// Operation" dialog shows the report, Install.LOG holds it, and the buttons
// do what they say.
#include <gtest/gtest.h>

#include <algorithm>

#include "crash/crash_dialog_ids.h"
#include "win/registry_guard.h"
#include "win/scenario.h"
#include "win/support/loopback_server.h"

using namespace testsupport;

namespace {

// Template for the product's manifest. ENDPOINT and SENDER are filled in by manifestFor, and
// several other values come back in the checks: the maker in the dialog's apology, the edition in
// the report's product line, and the uninstall folder in the path of Install.LOG.
const char* const kProduct = R"(
[product]
name = "Crash Product @"
version = "1.0"

[setup]
flags = ["write-log"]
uninstall-data-folder = "Uninstall"

[crash-report]
endpoint = "ENDPOINT"
sender = "SENDER"
maker = "Faultless Tools"
edition = "Test Edition"

[[files]]
source = "readme.txt"
)";

std::string manifestFor(const std::string& tag, const std::string& endpoint, const std::string& sender) {
  std::string text = tagged(kProduct, tag);
  // The search is case-sensitive, so it passes over the key "endpoint" and lands on the eight
  // capitals of the value. A template without the placeholder would make replace throw, since find
  // then gives npos.
  text.replace(text.find("ENDPOINT"), 8, endpoint);
  text.replace(text.find("SENDER"), 6, sender);
  return text;
}

// The environment variable that makes the test runtime fault, for the
// installers this process starts while it lives.
struct FaultSwitch {
  // A child process inherits a copy of the environment when it starts, so the switch has to exist
  // before the installer is started. Passing nullptr in the destructor removes the variable, and
  // later tests start their installers without it.
  explicit FaultSwitch(const wchar_t* kind) { SetEnvironmentVariableW(L"PALISADE_TEST_FAULT", kind); }
  ~FaultSwitch() { SetEnvironmentVariableW(L"PALISADE_TEST_FAULT", nullptr); }
};

std::wstring faultingRuntime() { return buildFolder() + L"\\palisade-setup-faulting.exe"; }

bool isCrashDialog(HWND window) {
  // #32770 is the window class Windows gives to its dialogs; the caption tells this one from the
  // installer's other dialogs.
  return className(window) == L"#32770" && windowText(window) == L"Illegal Operation";
}

// The text of an edit control of another process: asked for with
// WM_GETTEXT, since GetWindowText answers across processes only for captions.
std::string editText(HWND dialog, int id) {
  HWND edit = GetDlgItem(dialog, id);
  DWORD_PTR length = 0;
  // The timeout keeps a hung installer from hanging the test as well: after ten seconds, or when
  // the control does not exist, the text counts as empty.
  if (!edit || !SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 10000, &length)) return "";
  // WM_GETTEXTLENGTH does not count the closing null, while the size given to WM_GETTEXT must
  // include it, hence the one character more.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(edit, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           10000, &got))
    return "";
  // The answer is the number of characters copied without the null, so this cuts the spare
  // character off again.
  text.resize(got);
  return narrow1252(text);
}

// Under Wine's WoW64 mode the 32-bit runtime faults inside Wine's own 32-bit
// script code as soon as a multi-line edit gets its text, so the dialog
// cannot be shown there (the second fault ends the process); the 32-bit runs
// check what is written before the dialog: Install.LOG with the report.
bool dialogFaultsHere() { return sizeof(void*) == 4; }

// Two hex digits for each byte of a pointer: 16 zeros in a 64-bit run, 8 in a 32-bit one.
std::string hexAddressOfZero() { return std::string(2 * sizeof(void*), '0'); }

// What the person at the screen saw, and the run's end.
struct CrashRun {
  // The defaults are what a run leaves behind when the dialog never came up. The two copy fields
  // are filled only when the caller asked for the copy, and in 32-bit runs the report comes from
  // the log instead of the dialog.
  bool dialogSeen = false;
  std::string apology;
  std::string report;
  bool informUsEnabled = false;
  bool stayedOpenAfterCopy = false;
  std::string clipboard;
  int exitCode = 0;
  std::string log;
};

std::string clipboardText() {
  std::string text;
  // Another process may hold the clipboard open for a moment, so opening is tried up to 20 times,
  // 100 ms apart, about two seconds in all.
  for (int attempt = 0; attempt < 20 && !OpenClipboard(nullptr); ++attempt) Sleep(100);
  // The handle still belongs to the clipboard after this call, so it is unlocked but not freed,
  // and the text is copied out before the clipboard is closed.
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
      text = bytes;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

CrashRun runFaulting(const wchar_t* kind, const std::string& tag, const std::string& sender, bool copyFirst,
                     int leaveWith) {
  CrashRun run;
  Scenario scenario;
  scenario.runtimeFile = faultingRuntime();
  std::string error;
  EXPECT_TRUE(scenario.build(manifestFor(tag, "http://127.0.0.1:9/formmail.php", sender),
                             {{"readme.txt", "read me"}}, error))
      << error;
  if (!error.empty()) return run;
  const std::string folder = narrow1252(scenario.folder.wide()) + "\\Product";
  FaultSwitch fault(kind);
  run.exitCode = scenario.runWithPerson(L"/a /d:\"" + widen(folder) + L"\"", [&](DWORD pid) {
    if (dialogFaultsHere()) return;
    HWND dialog = waitForWindow(pid, isCrashDialog, 90000);
    if (!dialog) return;
    run.dialogSeen = true;
    Sleep(300);
    run.apology = controlText1252(dialog, IDC_CRASH_APOLOGY);
    run.report = editText(dialog, IDC_CRASH_REPORT);
    run.informUsEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_CRASH_INFORM_US));
    if (copyFirst) {
      pressButton(dialog, IDC_CRASH_COPY);
      Sleep(1000);
      run.stayedOpenAfterCopy = IsWindow(dialog) && IsWindowVisible(dialog);
      run.clipboard = clipboardText();
    }
    pressButton(dialog, leaveWith);
  });
  run.log = readWholeFile(widen(folder + "\\Uninstall\\Install.LOG"));
  if (dialogFaultsHere()) {
    const size_t crashed = run.log.find("INSTALLER CRASHED!\r\n");
    if (crashed != std::string::npos) run.report = run.log.substr(crashed + 20);
  }
  return run;
}

TEST(CrashScenario, EachFaultShowsTheReportWritesTheLogAndTheDialogEndsTheProcess) {
  const struct {
    const wchar_t* kind;
    const char* sender;  // empty: "Inform Us" is disabled
    std::vector<std::string> lines;
    int leaveWith = IDC_CRASH_EXIT;
  } cases[] = {
      {L"access", "crash@maker.example",
       {"Exception: Illegal memory access.\r\n", "Exception code: C0000005\r\n", "Read/write: write\r\n",
        "Memory address: " + hexAddressOfZero() + "\r\n"}},
      // As inside an allocation: the heaps' locks are held by the faulting
      // thread. The report is left with "Inform Us" (the endpoint answers
      // nothing), which ends the process from the filter, not through the
      // system's own crash handling that follows "Exit": under Wine that
      // attaches its debugger, whose thread in the process waits for the
      // heap lock for good.
      {L"heap", "crash@maker.example",
       {"Exception: Illegal memory access.\r\n", "Exception code: C0000005\r\n", "Read/write: write\r\n"},
       IDC_CRASH_INFORM_US},
      {L"divide", "", {"Exception: Integer divide by zero.\r\n", "Exception code: C0000094\r\n"}},
      {L"stack", "crash@maker.example", {"Exception: Stack overflow.\r\n", "Exception code: C00000FD\r\n"}},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow1252(c.kind));
    // The first run also copies the report before it leaves.
    const bool copyFirst = index == 0;
    const CrashRun run = runFaulting(c.kind, "f" + std::to_string(index++), c.sender, copyFirst, c.leaveWith);
    if (dialogFaultsHere()) {
      ASSERT_FALSE(run.report.empty()) << "Install.LOG holds no crash report: " << run.log;
      EXPECT_NE(run.report.find("\r\n  EAX: "), std::string::npos) << run.report;
    } else {
      ASSERT_TRUE(run.dialogSeen) << "no \"Illegal Operation\" dialog; exit code " << run.exitCode;
      EXPECT_NE(run.exitCode, -1) << "the process did not end after the dialog";
      EXPECT_EQ(run.apology,
                "We apologize for the inconvenience, but the program has performed an illegal operation and must "
                "close.  Please report this problem to Faultless Tools by clicking the \"Inform Us\" button below.");
      EXPECT_EQ(run.informUsEnabled, *c.sender != '\0');
      EXPECT_NE(run.report.find("\r\n  RAX: "), std::string::npos) << run.report;
    }
    EXPECT_EQ(run.report.rfind(c.lines.front(), 0), 0u) << run.report;
    for (const std::string& line : c.lines) EXPECT_NE(run.report.find(line), std::string::npos) << line;
    for (const char* part : {"\r\nProduct: Palisade Setup 26.1 Test Edition\r\n", "\r\nThread ID: ",
                             "\r\nCPU Registers:\r\nFlags: ", "\r\n\r\nModules:\r\n", "\\setup.exe\r\n", "\r\nCall Stack:\r\n"})
      EXPECT_NE(run.report.find(part), std::string::npos) << part << "\n" << run.report;
    EXPECT_NE(run.log.find("INSTALLER CRASHED!\r\n" + run.report), std::string::npos) << run.log;
    if (copyFirst && !dialogFaultsHere()) {
      EXPECT_TRUE(run.stayedOpenAfterCopy);
      EXPECT_EQ(run.clipboard, run.report);
    }
  }
}

}  // namespace

namespace {

TEST(CrashScenario, AnAllocationNothingCanSatisfyEndsInTheOutOfMemoryStop) {
  Scenario scenario;
  scenario.runtimeFile = faultingRuntime();
  std::string error;
  ASSERT_TRUE(scenario.build(manifestFor("m", "", ""), {{"readme.txt", "read me"}}, error)) << error;
  const std::string folder = narrow1252(scenario.folder.wide()) + "\\Product";
  FaultSwitch fault(L"memory");
  EXPECT_EQ(scenario.run(L"/a /d:\"" + widen(folder) + L"\""), 1);
  ASSERT_EQ(scenario.dialogs.size(), 1u);
  const std::string& text = scenario.dialogs.front();
  // The size the runtime asks for depends on its pointer width, and the message gives it in
  // decimal and in hex: 0x4000000000012345 is 2^62 + 74565, which is 4611686018427462469.
  const std::string size =
      sizeof(void*) > 4 ? "4611686018427462469 (0x4000000000012345)" : "4293993285 (0xFFF12345)";
  const std::string head = "Out Of Memory.\r\nAdvice: Make sure the hard drive is not full.\r\nRequested size = " +
                           size + "\r\n\r\nStack contents:\r11223344 55667788 ";
  EXPECT_EQ(text.substr(0, head.size()), head) << text;
  const std::string stack = text.substr(text.find("Stack contents:") + 15);
  EXPECT_EQ(std::count(stack.begin(), stack.end(), '\r'), 10) << text;
  // 80 words of eight digits, each with one separator: 640 + 80 = 720 characters. Ten of the
  // separators are the CRs counted above, so a line is a CR and eight words joined by seven
  // spaces, 72 characters.
  EXPECT_EQ(stack.size(), 80u * 9) << text;
}

// A stack overflow while the heaps' locks are held: the report needs a
// fresh thread (no stack is left), and that thread waits for the heaps for
// good. The faulting thread waits only so long for the report to be
// written, and then ends the process instead of hanging without a word.
TEST(CrashScenario, AStackOverflowWhileTheHeapsAreLockedEndsTheProcessInsteadOfHanging) {
  Scenario scenario;
  scenario.runtimeFile = faultingRuntime();
  std::string error;
  ASSERT_TRUE(scenario.build(manifestFor("h", "", ""), {{"readme.txt", "read me"}}, error)) << error;
  const std::string folder = narrow1252(scenario.folder.wide()) + "\\Product";
  FaultSwitch fault(L"heap-stack");
  const int exitCode = scenario.run(L"/a /d:\"" + widen(folder) + L"\"");
  EXPECT_EQ(static_cast<DWORD>(exitCode), static_cast<DWORD>(EXCEPTION_STACK_OVERFLOW)) << "exit code " << exitCode;
  EXPECT_TRUE(scenario.dialogs.empty()) << scenario.dialogs.front();
}

// The notification at the end of the installation goes to an "https:"
// address (where nothing listens, so WinINet's own attempt fails and the
// client's https request follows on its own thread), and WinINet faults when
// that request is sent. A fault on a worker thread ends the process without
// a report: no dialog, nothing in Install.LOG, the exception's code as the
// exit code.
TEST(CrashScenario, AFaultInsideWinInetOnTheHttpsRequestThreadEndsTheProcessQuietly) {
  Scenario scenario;
  scenario.runtimeFile = faultingRuntime();
  std::string error;
  const std::string manifest =
      manifestFor("w", "", "") + "\n[texts]\nurl-after-install = \"https://127.0.0.1:9/installed\"\n";
  ASSERT_TRUE(scenario.build(manifest, {{"readme.txt", "read me"}}, error)) << error;
  const std::string folder = narrow1252(scenario.folder.wide()) + "\\Product";
  FaultSwitch fault(L"internet");
  const int exitCode = scenario.run(L"/a /d:\"" + widen(folder) + L"\"");
  EXPECT_EQ(static_cast<DWORD>(exitCode), static_cast<DWORD>(EXCEPTION_ILLEGAL_INSTRUCTION))
      << "exit code " << exitCode;
  EXPECT_TRUE(scenario.dialogs.empty()) << scenario.dialogs.front();
  const std::string log = readWholeFile(widen(folder + "\\Uninstall\\Install.LOG"));
  EXPECT_NE(log, "<unreadable>") << "the installation did not get as far as its log";
  EXPECT_EQ(log.find("INSTALLER CRASHED!"), std::string::npos) << log;
}

// A failure of the C++ library (here a position past the end of a string)
// stops the runtime where it happens, with the internal fatal stop naming the
// library's own text, instead of a silent end.
TEST(CrashScenario, ALibraryFailureNothingCatchesEndsInTheInternalFatalStop) {
  Scenario scenario;
  scenario.runtimeFile = faultingRuntime();
  std::string error;
  ASSERT_TRUE(scenario.build(manifestFor("l", "", ""), {{"readme.txt", "read me"}}, error)) << error;
  const std::string folder = narrow1252(scenario.folder.wide()) + "\\Product";
  FaultSwitch fault(L"library");
  EXPECT_EQ(scenario.run(L"/a /d:\"" + widen(folder) + L"\""), 1);
  ASSERT_EQ(scenario.dialogs.size(), 1u);
  // The middle part is the text libstdc++ gives its out_of_range exception, so this expectation is
  // tied to that library's wording: position 8 in a string of 7.
  EXPECT_EQ(scenario.dialogs.front(),
            "Internal Fatal Error\r\nModule: basic_string::substr: __pos (which is 8) > this->size() (which is 7)"
            "\r\nLine: 0");
}

}  // namespace

namespace {

// The fields of a multipart form with the boundary "AaB03x", in order.
std::vector<std::pair<std::string, std::string>> formFields(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> fields;
  const std::string start = "--AaB03x\r\nContent-Disposition: form-data; name=\"";
  size_t at = 0;
  // Each round needs a complete part header at the current position. The closing boundary has two
  // dashes where a part has CR LF, so it ends the loop.
  while (body.compare(at, start.size(), start) == 0) {
    const size_t nameEnd = body.find("\"\r\n\r\n", at + start.size());
    const size_t valueEnd = body.find("\r\n--AaB03x", nameEnd);
    // If the name's end is missing, the second search starts at npos and finds nothing either, so
    // one check after both is enough.
    if (nameEnd == std::string::npos || valueEnd == std::string::npos) break;
    fields.emplace_back(body.substr(at + start.size(), nameEnd - at - start.size()),
                        body.substr(nameEnd + 5, valueEnd - nameEnd - 5));
    // Skips the CR LF before the next boundary, so that the position stands on its dashes again,
    // where the loop's comparison expects it.
    at = valueEnd + 2;
  }
  // Anything but the exact closing boundary becomes an extra field "<end>", which makes the
  // comparison with the expected fields fail and shows the leftover text.
  if (body.compare(at, std::string::npos, "--AaB03x--\r\n") != 0) fields.emplace_back("<end>", body.substr(at));
  return fields;
}

void setEditText(HWND dialog, int id, const wchar_t* text) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 10000,
                      &ignored);
}

TEST(CrashScenario, InformUsPostsTheReportWithTheUsersAdditions) {
  if (dialogFaultsHere()) GTEST_SKIP() << "the dialog's report edit faults inside Wine's 32-bit script code under WoW64";
  // The server has to be up before the manifest is written, because its URL goes into the
  // installer as the endpoint. It answers each request with status 200.
  LoopbackServer server([](const LoopbackServer::Request&, int) { return LoopbackServer::Answer::status(200); });
  ASSERT_TRUE(server.listening());
  Scenario scenario;
  scenario.runtimeFile = faultingRuntime();
  std::string error;
  ASSERT_TRUE(scenario.build(manifestFor("i", server.url("/formmail.php"), "crash@maker.example"),
                             {{"readme.txt", "read me"}}, error))
      << error;
  const std::string folder = narrow1252(scenario.folder.wide()) + "\\Product";
  FaultSwitch fault(L"access");
  std::string report;
  const int exitCode = scenario.runWithPerson(L"/a /d:\"" + widen(folder) + L"\"", [&](DWORD pid) {
    HWND dialog = waitForWindow(pid, isCrashDialog, 90000);
    if (!dialog) return;
    Sleep(300);
    // Read before anything is typed, since the expected body is this text followed by the address
    // and the comments.
    report = editText(dialog, IDC_CRASH_REPORT);
    setEditText(dialog, IDC_CRASH_EMAIL, L"me@home.example");
    setEditText(dialog, IDC_CRASH_COMMENTS, L"It broke\r\nat once");
    pressButton(dialog, IDC_CRASH_INFORM_US);
  });
  ASSERT_FALSE(report.empty()) << "no \"Illegal Operation\" dialog; exit code " << exitCode;
  EXPECT_NE(exitCode, -1) << "the process did not end after the report was sent";
  // Fatal on purpose: front() below needs at least one request in the list.
  ASSERT_TRUE(server.waitForRequests(1, 10000));
  const LoopbackServer::Request request = server.requests().front();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/formmail.php");
  EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=AaB03x");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"from", "crash@maker.example"},
      {"body", report + "\r\nEmail: me@home.example\r\n\r\nComments:\r\nIt broke\r\nat once"},
      {"subject", "Exception - Installer 26.1: setup.exe"},
      {"headers", "X-Brackwell-Internal: 2\r\nX-Exception-Email: me@home.example\r\nReply-To: me@home.example\r\n"},
  };
  EXPECT_EQ(formFields(request.body), expected) << request.raw;
}

// The notification at the end of the installation has the installer
// authorize itself in the firewall (the test runtime's recording firewall,
// which writes each call to a file). However the run ends, the authorization
// is withdrawn: through the orderly exit, through a fatal stop that the exit
// raises again (the second ends the process at once), and through a crash.
TEST(CrashScenario, TheInstallersOwnFirewallAuthorizationIsWithdrawnOnEveryWayOut) {
  const struct {
    const wchar_t* fault;
    const char* how;
  } cases[] = {
      {L"", "the orderly exit"},
      {L"library", "a fatal stop, raised again by the exit"},
      {L"access", "a crash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Scenario scenario;
    scenario.runtimeFile = faultingRuntime();
    std::string error;
    const std::string manifest =
        manifestFor("f", "", "") + "\n[texts]\nurl-after-install = \"http://127.0.0.1:9/installed\"\n";
    ASSERT_TRUE(scenario.build(manifest, {{"readme.txt", "read me"}}, error)) << error;
    const std::string folder = narrow1252(scenario.folder.wide()) + "\\Product";
    const std::wstring record = scenario.folder.wide() + L"\\firewall.txt";
    SetEnvironmentVariableW(L"PALISADE_TEST_FIREWALL_RECORD", record.c_str());
    FaultSwitch fault(c.fault);
    const int exitCode = scenario.runWithPerson(L"/a /d:\"" + widen(folder) + L"\"", [&](DWORD pid) {
      // Whatever the run shows is answered: the fatal box with OK, the
      // crash dialog with Exit; until the process has gone.
      HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
      for (int round = 0; process && round < 1200 && WaitForSingleObject(process, 50) == WAIT_TIMEOUT; ++round) {
        for (HWND window : topLevelWindows(pid)) {
          if (isCrashDialog(window))
            pressButton(window, IDC_CRASH_EXIT);
          else if (className(window) == L"#32770")
            pressButton(window, IDOK);
        }
      }
      if (process) CloseHandle(process);
    });
    SetEnvironmentVariableW(L"PALISADE_TEST_FIREWALL_RECORD", nullptr);
    EXPECT_NE(exitCode, -1) << "the run did not end";
    const std::string program = narrow1252(scenario.installerPath());
    const std::string calls = readWholeFile(record);
    const size_t added = calls.find("add " + program + " as Palisade Setup Installer\n");
    ASSERT_NE(added, std::string::npos) << "the installer never authorized itself:\n" << calls;
    EXPECT_NE(calls.find("remove " + program + "\n", added), std::string::npos)
        << "the authorization stayed (exit code " << exitCode << "):\n" << calls;
  }
}

}  // namespace
