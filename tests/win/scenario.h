// End-to-end scenarios: an installer built from a manifest text with the
// builder library and the runtime next to the tests, written into a scratch
// folder and run like a user or a deployment script would run it.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "builder/build.h"
#include "builder/manifest.h"
#include "common/kept_manifests.h"
#include "win/scratch_folder.h"
#include "win/support/process.h"

namespace testsupport {

// Writes each file of `contents` (bytes by a UTF-8 path with "/" or "\\")
// below `folder`, making the folders on the way, `folder` too. False with
// `error` filled.
inline bool writeFilesBelow(const std::wstring& folder, const std::map<std::string, std::string>& contents,
                            std::string& error) {
  for (const auto& [name, bytes] : contents) {
    std::wstring path = folder + L"\\" + widen(name);
    for (wchar_t& c : path) if (c == L'/') c = L'\\';
    for (size_t slash = path.find(L'\\', folder.size()); slash != std::wstring::npos;
         slash = path.find(L'\\', slash + 1))
      CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    if (!writeWholeFile(path, bytes)) {
      error = "cannot write " + name;
      return false;
    }
  }
  return true;
}

class Scenario {
 public:
  // The contents of the manifest's source files, by their path below the
  // manifest's folder.
  using Contents = std::map<std::string, std::string>;

  // Writes `contents` under <scratch>\source and builds `manifest` (whose
  // paths start there) into <scratch>\setup.exe. False with `error` filled.
  bool build(const std::string& manifest, const Contents& contents, std::string& error) {
    const std::wstring source = folder.wide() + L"\\source";
    if (!writeFilesBelow(source, contents, error)) return false;
    palisade::builder::Manifest parsed;
    std::vector<palisade::builder::ManifestError> problems;
    if (!palisade::builder::readManifestText(manifest, "scenario.toml", std::filesystem::path(source), parsed,
                                             problems)) {
      for (const auto& problem : problems) error += problem.text() + "\n";
      return false;
    }
    palisade_test::keepAcceptedManifest(manifest);
    const std::string runtime = readWholeFile(runtimeFile);
    palisade::String installer;
    if (!palisade::builder::buildInstaller(parsed, runtime, installer, error)) return false;
    return writeWholeFile(installerPath(), installer);
  }

  // Runs the installer with `arguments` (after the program name) and waits
  // for it. Returns its exit code, or -1 when it did not end in time; any
  // dialog it shows in the meantime is recorded and closed with its first
  // button, so that a run never hangs on a message box.
  int run(const std::wstring& arguments, DWORD timeoutMs = 120000) {
    dialogs.clear();
    Process process;
    std::wstring commandLine = L"\"" + installerPath() + L"\" " + arguments;
    if (!process.start(installerPath(), commandLine, folder.wide())) {
      ADD_FAILURE() << "the installer did not start: " << process.error();
      return -2;
    }
    const DWORD start = GetTickCount();
    while (process.running()) {
      if (GetTickCount() - start > timeoutMs) {
        process.kill();
        return -1;
      }
      for (HWND window : topLevelWindows(process.id())) {
        if (className(window) != L"#32770") continue;
        dialogs.push_back(messageBoxText(window));
        // IDOK, then IDYES, then IDCANCEL: the box's own default choice.
        if (!pressButton(window, IDOK) && !pressButton(window, IDYES)) pressButton(window, IDCANCEL);
      }
      Sleep(50);
    }
    return process.wait(1000);
  }

  // Runs the installer with `arguments` as a person at the screen would:
  // nothing is answered here; `steps` run on a thread of their own with the
  // installer's process id, find its pages and boxes and act on them. The
  // installer is ended when it is still running `timeoutMs` after its start,
  // or 20 s after the steps ended (a page or box nobody answered). Returns
  // its exit code, -1 when it had to be ended, -2 when it did not start.
  // The steps have ended when this returns.
  int runWithPerson(const std::wstring& arguments, const std::function<void(DWORD)>& steps,
                    DWORD timeoutMs = 120000) const {
    return runProgramWithPerson(installerPath(), L"\"" + installerPath() + L"\" " + arguments, folder.wide(), steps,
                                timeoutMs);
  }

  // The same for any program, started with exactly `commandLine` in `workingFolder`.
  static int runProgramWithPerson(const std::wstring& program, const std::wstring& commandLine,
                                  const std::wstring& workingFolder, const std::function<void(DWORD)>& steps,
                                  DWORD timeoutMs = 120000) {
    Process process;
    if (!process.start(program, commandLine, workingFolder)) {
      ADD_FAILURE() << "the program did not start: " << process.error();
      return -2;
    }
    std::atomic<bool> stepsDone{false};
    const DWORD processId = process.id();
    std::thread person([&] {
      steps(processId);
      stepsDone = true;
    });
    const DWORD start = GetTickCount();
    DWORD doneAt = 0;
    bool ended = false;
    while (process.running()) {
      const DWORD now = GetTickCount();
      if (stepsDone && !doneAt) doneAt = now;
      if (now - start > timeoutMs || (doneAt && now - doneAt > 20000)) {
        process.kill();
        ended = true;
        break;
      }
      Sleep(50);
    }
    person.join();
    const int code = process.wait(1000);
    return ended ? -1 : code;
  }

  std::wstring installerPath() const { return folder.wide() + L"\\setup.exe"; }

  ScratchFolder folder;                 // the installer lives here
  std::wstring runtimeFile = runtimePath();  // the runtime the installer is built on
  std::vector<std::string> dialogs;     // texts of the dialogs the last run showed
};

// `text` with every "@" replaced by `tag`: names that one test owns.
inline std::string tagged(std::string text, const std::string& tag) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + tag.size()))
    text.replace(at, 1, tag);
  return text;
}

}  // namespace testsupport
