#include "win/support/process.h"

#include "win/scratch_folder.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {

Process::~Process() { kill(); }

bool Process::start(const std::wstring& program, const std::wstring& commandLine,
                    const std::wstring& workingFolder, HANDLE output, HANDLE errorOutput) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  const bool redirected = output || errorOutput;
  if (redirected) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = errorOutput;
  }
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  PROCESS_INFORMATION info{};
  // Wine very rarely refuses to start a program that starts on the next
  // try (seen once in a whole suite): a refusal is retried twice, and each
  // one is reported on the test's error output.
  for (int attempt = 1;; ++attempt) {
    std::vector<wchar_t> copy = line;  // the system may write into it
    if (CreateProcessW(program.c_str(), copy.data(), nullptr, nullptr, redirected, 0, nullptr,
                       workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &info))
      break;
    error_ = "CreateProcessW failed with " + std::to_string(GetLastError());
    std::fprintf(stderr, "starting %ls (attempt %d): %s\n", program.c_str(), attempt, error_.c_str());
    if (attempt == 3) return false;
    Sleep(250);
  }
  handles_ = palisade::OwnedProcess(info);
  id_ = info.dwProcessId;
  return true;
}

namespace {

// A file for a child's output: inheritable, emptied.
palisade::OwnedHandle outputFile(const std::wstring& path) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return palisade::OwnedHandle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

ConsoleRun runConsoleProgram(const std::wstring& program, const std::wstring& commandLine,
                             const std::wstring& workingFolder, DWORD timeoutMs) {
  const std::wstring outPath = workingFolder + L"\\console-out.txt";
  const std::wstring errPath = workingFolder + L"\\console-err.txt";
  ConsoleRun run;
  {
    palisade::OwnedHandle out = outputFile(outPath);
    palisade::OwnedHandle err = outputFile(errPath);
    Process process;
    if (!out || !err || !process.start(program, commandLine, workingFolder, out.get(), err.get())) {
      run.err = "cannot start " + narrow1252(program) + ": " + process.error();
      return run;
    }
    run.exitCode = process.wait(timeoutMs);
  }
  run.out = readWholeFile(outPath);
  run.err = readWholeFile(errPath);
  DeleteFileW(outPath.c_str());
  DeleteFileW(errPath.c_str());
  return run;
}

// A program that was never started gives -1 as well. A timeout leaves the program running, so the
// caller can wait again or call kill().
int Process::wait(DWORD timeoutMs) {
  if (!handles_.process) return -1;
  if (WaitForSingleObject(handles_.process.get(), timeoutMs) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(handles_.process.get(), &code);
  return static_cast<int>(code);
}

// A wait of zero only polls the handle. Unlike a look at the exit code, it cannot mistake a
// program that ended with 259 (STILL_ACTIVE) for a running one.
bool Process::running() const {
  return handles_.process && WaitForSingleObject(handles_.process.get(), 0) == WAIT_TIMEOUT;
}

// Does nothing for a program that has ended or never started, so the destructor can call it
// unconditionally.
void Process::kill() {
  if (running()) {
    TerminateProcess(handles_.process.get(), 255);
    // TerminateProcess only begins the ending; the wait, of at most five seconds, gives the
    // process time to be gone.
    WaitForSingleObject(handles_.process.get(), 5000);
  }
}

namespace {
struct EnumContext {
  DWORD pid;
  bool includeHidden;
  std::vector<HWND> windows;
};

BOOL CALLBACK collect(HWND window, LPARAM param) {
  auto* context = reinterpret_cast<EnumContext*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == context->pid && (context->includeHidden || IsWindowVisible(window)))
    context->windows.push_back(window);
  // TRUE keeps the enumeration going, so that every window of the process is collected.
  return TRUE;
}
}  // namespace

std::vector<HWND> topLevelWindows(DWORD pid, bool includeHidden) {
  EnumContext context{pid, includeHidden, {}};
  EnumWindows(collect, reinterpret_cast<LPARAM>(&context));
  return context.windows;
}

// Looks at least once, even with a timeout of 0, then every 50 ms.
HWND waitForWindow(DWORD pid, const std::function<bool(HWND)>& match, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (true) {
    for (HWND window : topLevelWindows(pid))
      if (match(window)) return window;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (GetTickCount() - start > timeoutMs) return nullptr;
    Sleep(50);
  }
}

HWND waitForDialog(DWORD pid, DWORD timeoutMs) {
  return waitForWindow(pid, [](HWND w) { return className(w) == L"#32770"; }, timeoutMs);
}

std::wstring className(HWND window) {
  wchar_t buffer[256] = {};
  int length = GetClassNameW(window, buffer, 256);
  return std::wstring(buffer, length > 0 ? length : 0);
}

std::wstring windowText(HWND window) {
  int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  // The length asked for beforehand may be larger than the text, so the count actually copied
  // decides the final size.
  length = GetWindowTextW(window, text.data(), length + 1);
  text.resize(length > 0 ? length : 0);
  return text;
}

// The first call measures and the second converts. Lengths are passed explicitly, so no terminator
// is counted; empty text returns early because the API rejects a length of 0.
std::string narrow1252(const std::wstring& text) {
  if (text.empty()) return std::string();
  int size = WideCharToMultiByte(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(1252, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

std::string windowText1252(HWND window) { return narrow1252(windowText(window)); }

std::string messageBoxText(HWND box) {
  // The message text is a static control; its identifier is 0xFFFF on
  // Windows. Fall back to the first static control that holds text.
  HWND text = GetDlgItem(box, 0xFFFF);
  if (text) return windowText1252(text);
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (_wcsicmp(className(child).c_str(), L"Static") == 0 && GetWindowTextLengthW(child) > 0)
      return windowText1252(child);
  }
  return std::string();
}

// An empty result can mean no such control or one without text; hasControl tells them apart.
std::string controlText1252(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  return control ? windowText1252(control) : std::string();
}

bool hasControl(HWND dialog, int id) { return GetDlgItem(dialog, id) != nullptr; }

bool pressButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return false;
  // Posted, not sent, so the caller isn't held up while the dialog handles the press, for instance
  // by opening another modal box. True means only that the message was queued.
  return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

std::wstring buildFolder() {
  wchar_t buffer[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::wstring path(buffer);
  // Cuts the program's name and the separator before it, so callers add their own backslash.
  return path.substr(0, path.find_last_of(L"\\/"));
}

std::wstring runtimePath() { return buildFolder() + L"\\palisade-setup.exe"; }

std::string whyNo32BitPrograms() {
  const char* reason = std::getenv("PALISADE_NO_32BIT");
  return reason != nullptr ? reason : "";
}

}  // namespace testsupport
