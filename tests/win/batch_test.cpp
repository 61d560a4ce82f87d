// The batch runner and the process launcher on Wine: real batches through
// Wine's command interpreter, their effects on the file system and their
// captured output in the stage log.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/batch.h"
#include "engine/process_launcher.h"
#include "engine/stages.h"
#include "lib/os_version.h"
#include "lib/path.h"
#include "state/install_state.h"
#include "win/private_batch.h"
#include "win/scratch_folder.h"
#include "win/support/process.h"

namespace palisade {
namespace {

using testsupport::readWholeFile;
using testsupport::ScratchFolder;
using testsupport::widenAscii;

bool exists(const String& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A state for a batch run in `folder`, in automatic mode so that no message
// box stops the test.
InstallState batchState(const String& folder) {
  InstallState state;
  state.automaticMode = true;
  state.installationFolder = folder;
  state.productName = "Batch Tool";
  state.setup.productVersion = "2.5";
  state.oldVersion = "2.0";
  return state;
}

// Closes the next message box of this process from another thread and
// keeps its caption and text.
class MessageBoxCatcher {
 public:
  MessageBoxCatcher()
      : thread_([this] {
          HWND box = testsupport::waitForDialog(GetCurrentProcessId(), 20000);
          if (!box) return;
          caption_ = testsupport::windowText1252(box);
          text_ = testsupport::messageBoxText(box);
          seen_ = true;
          testsupport::pressButton(box, IDOK);
        }) {}
  ~MessageBoxCatcher() {
    if (thread_.joinable()) thread_.join();
  }
  void join() { thread_.join(); }
  bool seen() const { return seen_; }
  const std::string& caption() const { return caption_; }
  const std::string& text() const { return text_; }

 private:
  std::atomic<bool> seen_{false};
  std::string caption_, text_;
  std::thread thread_;
};

// A drive letter that names no drive on this machine.
char missingDrive() {
  for (char letter = 'Q'; letter > 'C'; --letter) {
    const char root[] = {letter, ':', '\\', 0};
    if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) return letter;
  }
  return 0;
}

TEST(BatchOnWine, PreInstallationBatchRunsWithVariablesAndAdditions) {
  ScratchFolder folder;
  InstallState state = batchState(folder.path());
  state.setup.preInstallationBatch =
      "echo hello from %ProductName% %Version%\n"
      "echo %InstallDir%>where.txt\n"
      "@ pause\r"
      "echo %InstallDrive%;%OldVersion%;%Bits%>values.txt";
  state.batchAdditions[0] = "echo added>added.txt";
  state.setupFlags = uint64_t{1} << 23;  // hidden: its PAUSE lines go
  state.setupOptions = 1u << 6;          // captured into the stage log
  runBatch(state, BatchKind::PreInstallation);

  EXPECT_EQ(readWholeFile(widenAscii(folder.path("where.txt"))), folder.path() + "\r\n");
  EXPECT_EQ(readWholeFile(widenAscii(folder.path("values.txt"))),
            folder.path().substr(0, 2) + ";2.0;" + bitness() + "\r\n");
  EXPECT_EQ(readWholeFile(widenAscii(folder.path("added.txt"))), "added\r\n");
  EXPECT_EQ(state.stageLog.memoryText(), "\r\nRunning Pre-Installation Batch...\r\nhello from Batch Tool 2.5\r\n\r\n");
  // The batch and its log exist only while the batch runs.
  EXPECT_FALSE(exists(folder.path("SETUPBAT.BAT")));
  EXPECT_FALSE(exists(folder.path("hx_batch.log")));
}

// The command processor reads "%" and "&" as syntax and the file in the
// console's code page: a folder and a product name holding them still reach
// the batch exactly, and a path the batch builds from them names the folder.
TEST(BatchOnWine, ValuesTheCommandProcessorReadsAsSyntaxArriveExactly) {
  ScratchFolder scratch;
  const String install = scratch.path() + "\\B\xFCro 100% & Co";  // Windows-1252
  const std::u16string wideInstall = toWidePath(install);
  ASSERT_TRUE(CreateDirectoryW(wideChars(wideInstall), nullptr));
  InstallState state = batchState(install);
  state.productName = "Ben & J\xFCrgen's 100% Tools";
  // The batch compares each variable with the text it must hold and leaves a
  // file in the folder it names when they match. It reads them through
  // delayed expansion: Wine's command processor expands a "%" inside an
  // expanded value once more, which a real one does not. The texts in the
  // body are the publisher's: their "%" doubled, the paths quoted.
  const auto same = [](const char* name, const String& expected) {
    return "if \"!" + String(name) + "!\"==\"" + replaceAll(expected, "%", "%%") + "\" echo same>\"!InstallDir!\\" +
           name + ".txt\"\r\n";
  };
  state.setup.postInstallationBatch = "setlocal EnableDelayedExpansion\r\n" + same("InstallDir", install) +
                                      same("ProductName", state.productName) + same("InstallDrive", install.substr(0, 2));
  runBatch(state, BatchKind::PostInstallation);

  const std::wstring wideFolder(wideInstall.begin(), wideInstall.end());
  for (const wchar_t* name : {L"InstallDir", L"ProductName", L"InstallDrive"})
    EXPECT_EQ(readWholeFile(wideFolder + L"\\" + name + L".txt"), "same\r\n") << name;
  // Nothing the values held ran as a command, and nothing landed beside the
  // folder under a name cut short.
  WIN32_FIND_DATAW data;
  OwnedFind search(FindFirstFileW((scratch.wide() + L"\\*").c_str(), &data));
  ASSERT_TRUE(search);
  std::vector<std::wstring> names;
  do {
    if (std::wstring(data.cFileName) != L"." && std::wstring(data.cFileName) != L"..") names.push_back(data.cFileName);
  } while (FindNextFileW(search.get(), &data));
  EXPECT_EQ(names, std::vector<std::wstring>{std::wstring(wideFolder.substr(scratch.wide().size() + 1))});
}

TEST(BatchOnWine, EachKindItsTextHideBitAndCapture) {
  struct Row {
    BatchKind kind;
    String SetupData::*text;
    int additions;
    const char* loggedAs;  // empty: never captured
  };
  const Row rows[] = {
      {BatchKind::PreInstallation, &SetupData::preInstallationBatch, 0, "Pre-Installation Batch"},
      {BatchKind::Upgrade, &SetupData::upgradeBatch, -1, "Upgrade Batch"},
      {BatchKind::Reinstallation, &SetupData::reinstallationBatch, -1, "Reinstall Batch"},
      {BatchKind::PostInstallation, &SetupData::postInstallationBatch, 1, "Post-Installation Batch"},
      {BatchKind::InstallationExit, &SetupData::installationExitBatch, 2, ""},
      {BatchKind::FirstUninstall, &SetupData::firstUninstallBatch, -1, ""},
      {BatchKind::SecondUninstall, &SetupData::secondUninstallBatch, -1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.kind));
    ScratchFolder folder;
    InstallState state = batchState(folder.path());
    // Every batch text is set; only the one of this kind may run.
    for (const Row& other : rows) state.setup.*other.text = "echo other>other.txt";
    state.setup.*row.text = "echo own text";
    for (int i = 0; i < 3; ++i) state.batchAdditions[i] = "echo addition>addition.txt";
    state.setupFlags = ~uint64_t{0};
    state.setupOptions = ~uint32_t{0};
    runBatch(state, row.kind);
    EXPECT_FALSE(exists(folder.path("other.txt")));
    EXPECT_EQ(exists(folder.path("addition.txt")), row.additions >= 0);
    const String expectedLog =
        *row.loggedAs ? "\r\nRunning " + String(row.loggedAs) + "...\r\nown text\r\n\r\n" : String();
    EXPECT_EQ(state.stageLog.memoryText(), expectedLog);
  }
}

TEST(BatchOnWine, CaptureNeedsItsOptionAndOutput) {
  ScratchFolder folder;
  InstallState state = batchState(folder.path());
  state.setup.postInstallationBatch = "echo not captured";
  runBatch(state, BatchKind::PostInstallation);  // option bit 7 clear
  EXPECT_EQ(state.stageLog.memoryText(), "");

  // Captured, but the batch prints nothing: no "Running" entry either.
  state.setupOptions = 1u << 7;
  state.setup.postInstallationBatch = "echo quiet>quiet.txt";
  runBatch(state, BatchKind::PostInstallation);
  EXPECT_TRUE(exists(folder.path("quiet.txt")));
  EXPECT_EQ(state.stageLog.memoryText(), "");
}

// Under its old name in the installation folder a batch file could be
// planted beforehand (here a link to another's file, which a write through
// the name would change); a path with "&" cut the unquoted command line in
// two, running "inst" or "tmp" beside it. The batch now goes into a private
// folder of a random name, under quoted paths, and leaves nothing behind.
TEST(BatchOnWine, APlantedBatchIsNotWrittenThroughAndAPathWithAnAmpersandStaysWhole) {
  ScratchFolder scratch;
  const String install = scratch.path("inst&all");
  const String temp = scratch.path("tmp&dir");
  ASSERT_TRUE(CreateDirectoryA(install.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(temp.c_str(), nullptr));
  ASSERT_TRUE(testsupport::plantLink(install + "\\SETUPBAT.BAT", scratch.path("victim.txt")));
  for (const char* half : {"inst", "tmp"})
    ASSERT_TRUE(testsupport::writeWholeFile(widenAscii(scratch.path() + "\\" + half + ".bat"),
                                            "echo planted>\"%~dp0planted.txt\"\r\n"));
  InstallState state = batchState(install);
  state.setupOptions = 1u << 7;  // captured: the log's path is on the command line too
  state.setup.postInstallationBatch = "echo ran>ran.txt\r\necho captured";
  {
    testsupport::TemporaryFolderAs temporary(widenAscii(temp));
    runBatch(state, BatchKind::PostInstallation);
  }
  EXPECT_EQ(readWholeFile(widenAscii(install + "\\ran.txt")), "ran\r\n");
  EXPECT_EQ(state.stageLog.memoryText(), "\r\nRunning Post-Installation Batch...\r\ncaptured\r\n\r\n");
  EXPECT_FALSE(exists(scratch.path("planted.txt"))) << "a planted batch ran";
  EXPECT_EQ(readWholeFile(widenAscii(scratch.path("victim.txt"))), "victim") << "written through the planted name";
  WIN32_FIND_DATAA found;
  HANDLE left = FindFirstFileA((temp + "\\*.*").c_str(), &found);
  int entries = 0;
  if (left != INVALID_HANDLE_VALUE) {
    do ++entries;
    while (FindNextFileA(left, &found));
    FindClose(left);
  }
  EXPECT_EQ(entries, 2) << "only . and .. stay in the temporary folder";
}

TEST(BatchOnWine, BlankBatchRunsNothing) {
  ScratchFolder folder;
  InstallState state = batchState(folder.path());
  state.automaticMode = false;  // nothing may ask anything either
  EXPECT_TRUE(runBatchText(state, folder.path(), false, " \r\n\t\r\n", "Blank"));
  EXPECT_EQ(state.stageLog.memoryText(), "");
  EXPECT_FALSE(exists(folder.path("SETUPBAT.BAT")));
  EXPECT_FALSE(exists(folder.path("hx_batch.log")));
}

TEST(BatchOnWine, AutomaticModeDropsPauseOfAVisibleBatch) {
  ScratchFolder folder;
  InstallState state = batchState(folder.path());
  // Visible, but automatic mode: the pause would wait for a key that never comes.
  EXPECT_TRUE(runBatchText(state, folder.path(), false, "pause\r\necho after>after.txt\r\nPAUSE", "Paused"));
  EXPECT_EQ(readWholeFile(widenAscii(folder.path("after.txt"))), "after\r\n");
}

TEST(BatchOnWine, BatchFileThatCannotBeWrittenIsReported) {
  const char drive = missingDrive();
  ASSERT_NE(drive, 0);
  const String folder = String(1, drive) + ":\\Nowhere\\App";
  InstallState state = batchState(folder);

  // Automatic mode: no message, the run goes on.
  EXPECT_FALSE(runBatchText(state, folder, true, "echo x", ""));

  state.automaticMode = false;
  MessageBoxCatcher box;
  EXPECT_FALSE(runBatchText(state, folder, true, "echo x", ""));
  box.join();
  ASSERT_TRUE(box.seen());
  EXPECT_EQ(box.caption(), "Error");
  const std::string expectedStart = "Unable to create batch file \"" + folder + "\\SETUPBAT.BAT\".\r\n\r\n";
  EXPECT_EQ(box.text().substr(0, expectedStart.size()), expectedStart) << box.text();
  EXPECT_GT(box.text().size(), expectedStart.size()) << "the system's reason is missing";
}

TEST(BatchOnWine, TheCommandInterpreterIsTheSystemsWhateverComspecSays) {
  char saved[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableA("COMSPEC", saved, MAX_PATH);
  ASSERT_GT(length, 0u);
  char system[MAX_PATH] = {};
  const UINT systemLength = GetSystemDirectoryA(system, MAX_PATH);
  ASSERT_GT(systemLength, 0u);
  const String expected = String(system, systemLength) + "\\cmd.exe";
  const char* const values[] = {saved, "C:\\Other\\shell.exe", "cmd.exe", "  ", nullptr};
  for (const char* comspec : values) {
    SCOPED_TRACE(comspec ? comspec : "(none)");
    SetEnvironmentVariableA("COMSPEC", comspec);
    EXPECT_EQ(commandInterpreter(), expected);
  }
  SetEnvironmentVariableA("COMSPEC", saved);
}

TEST(BatchOnWine, DetachedBatchRunsOnItsOwn) {
  ScratchFolder folder;
  const String batch = folder.path("detached.bat");
  const String done = folder.path("done.txt");
  ASSERT_TRUE(testsupport::writeWholeFile(widenAscii(batch), "@echo off\r\necho detached>\"" + done +
                                                                 "\"\r\ndel \"" + batch + "\"\r\n"));
  ASSERT_TRUE(startBatchDetached(batch));
  // Not waited for: look for its traces until they appear.
  for (int i = 0; i < 400 && (!exists(done) || exists(batch)); ++i) Sleep(50);
  EXPECT_EQ(readWholeFile(widenAscii(done)), "detached\r\n");
  EXPECT_FALSE(exists(batch));
}

TEST(ProcessLauncherOnWine, ExitCodesAndFailures) {
  ScratchFolder folder;
  EXPECT_EQ(launchProcess("cmd.exe /c exit 7", LaunchFlag::Wait | LaunchFlag::Hidden), 7u);
  EXPECT_EQ(launchProcess("cmd.exe /c exit 0", LaunchFlag::Wait | LaunchFlag::PumpMessages), 0u);
  EXPECT_EQ(launchProcess("cmd.exe /c exit 3", LaunchFlag::Hidden), kLaunchNoExitCode);

  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(launchProcess("", LaunchFlag::Wait), kLaunchNotStarted);
  EXPECT_EQ(GetLastError(), 0u);

  const String missing = folder.path("no such program.exe");
  EXPECT_EQ(launchProcess("\"" + missing + "\"", LaunchFlag::Wait), kLaunchNotStarted);
  EXPECT_NE(GetLastError(), 0u);
}

TEST(ProcessLauncherOnWine, WorkingFolders) {
  ScratchFolder folder;
  const String given = folder.path();
  const String cwd = folder.path("cwd.txt");
  // Given: the child starts there.
  EXPECT_EQ(launchProcess("cmd.exe /c cd>cwd.txt", LaunchFlag::Wait | LaunchFlag::Hidden, given), 0u);
  EXPECT_EQ(readWholeFile(widenAscii(cwd)), given + "\r\n");

  // Not given, ProgramFolder: the folder of the program, when it exists.
  const String sub = folder.path("prog");
  ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  const String program = sub + "\\cmd.exe";
  ASSERT_TRUE(CopyFileA((String(system) + "\\cmd.exe").c_str(), program.c_str(), FALSE));
  // (The rule takes the command line up to its last backslash, so the
  // arguments here have none.)
  EXPECT_EQ(launchProcess("\"" + program + "\" /c cd>from-program.txt",
                          LaunchFlag::ProgramFolder | LaunchFlag::Wait | LaunchFlag::Hidden),
            0u);
  EXPECT_EQ(readWholeFile(widenAscii(sub + "\\from-program.txt")), sub + "\r\n");
}

TEST(ProcessLauncherOnWine, StartFailureBox) {
  ScratchFolder folder;
  const String commandLine = "\"" + folder.path("absent.exe") + "\" /x";
  MessageBoxCatcher box;
  EXPECT_EQ(launchProcess(commandLine, LaunchFlag::ErrorBox | LaunchFlag::Wait), kLaunchNotStarted);
  const DWORD error = GetLastError();
  box.join();
  ASSERT_TRUE(box.seen());
  EXPECT_EQ(box.caption(), "Error");
  EXPECT_EQ(box.text(), "Unable to create process:\r\n" + commandLine);
  // The box leaves the reason of the failure in place.
  EXPECT_NE(error, 0u);
}

// A window that counts the messages it gets and, at the first, lets the
// waiting batch end by making its go-file.
struct PumpProbe {
  static inline int received = 0;
  static inline String goFile;
  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_APP + 7) {
      if (++received == 1) testsupport::writeWholeFile(widenAscii(goFile), "go");
      return 0;
    }
    return DefWindowProcA(window, message, w, l);
  }
};

TEST(ProcessLauncherOnWine, WaitingPumpsTheWindowMessages) {
  ScratchFolder folder;
  PumpProbe::received = 0;
  PumpProbe::goFile = folder.path("go.txt");
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = PumpProbe::proc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "PalisadePumpProbe";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowA("PalisadePumpProbe", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance,
                              nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PostMessageA(window, WM_APP + 7, 0, 0));

  // The batch waits for the go-file that only the window's message makes
  // (and gives up after a bounded number of rounds, so a launcher that does
  // not pump fails instead of hanging).
  const String batch = folder.path("wait.bat");
  ASSERT_TRUE(testsupport::writeWholeFile(
      widenAscii(batch), "@echo off\r\nset n=0\r\n:again\r\nif exist go.txt exit 0\r\nset /a n+=1\r\n"
                         "if %n% gtr 3000 exit 5\r\ngoto again\r\n"));
  const uint32_t code = launchProcess("cmd.exe /c wait.bat", LaunchFlag::Wait | LaunchFlag::PumpMessages |
                                                                 LaunchFlag::Hidden, folder.path());
  EXPECT_EQ(PumpProbe::received, 1);
  EXPECT_EQ(code, 0u);
  DestroyWindow(window);
}

}  // namespace
}  // namespace palisade
