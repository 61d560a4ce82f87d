// The installer reads its payload from the file the system loaded it from,
// never from the file its command line names, and refuses a file that has
// taken the running program's name.
#include <windows.h>

#include <gtest/gtest.h>

#include "lib/file.h"
#include "lib/handle.h"
#include "lib/image_file.h"
#include "win/registry_guard.h"
#include "win/scenario.h"

using namespace testsupport;

namespace {

// Tests the link between a loaded image and its file at two levels. The first test asks the
// library directly, through isFileOf, about modules loaded in this process. The two scenarios
// start built installers as separate processes and judge them by what they leave on disk. Both
// scenarios begin with TwoInstallers::build(), which must succeed before an installer path is
// used. The two products install a readme.txt with different texts, so the installed text tells
// which payload was read.
constexpr const wchar_t* kOwnWidth = sizeof(void*) == 8 ? L"64" : L"32";

std::wstring ownProgram() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// A file that cannot be opened also gives false, so a false answer alone does not prove that the
// files differ. The true cases in the table show that opening with these flags works.
bool isFileOf(const std::wstring& path, const void* image) {
  palisade::File file;
  if (file.open(narrow1252(path), palisade::OpenFlag::MustExist | palisade::OpenFlag::NoWrite |
                                      palisade::OpenFlag::ShareRead) != 0)
    return false;
  return palisade::isFileOfImage(file, image);
}

TEST(OwnFile, TheLoadedFileIsToldFromAByteCopy) {
  ScratchFolder folder;
  const std::wstring copy = folder.wide() + L"\\copy.exe";
  ASSERT_TRUE(CopyFileW(ownProgram().c_str(), copy.c_str(), FALSE));
  const std::wstring library = folder.wide() + L"\\library.dll";
  const std::wstring libraryCopy = folder.wide() + L"\\library-copy.dll";
  // LoadLibraryW loads only a library of the process's own width, so a 64-bit test program takes
  // planted-64.dll and a 32-bit one planted-32.dll.
  const std::wstring fixture = buildFolder() + L"\\fixtures\\planted-" + kOwnWidth + L".dll";
  ASSERT_TRUE(CopyFileW(fixture.c_str(), library.c_str(), FALSE));
  // Both copies come from one fixture, so their bytes are equal and only the identity of the file
  // can tell them apart.
  ASSERT_TRUE(CopyFileW(fixture.c_str(), libraryCopy.c_str(), FALSE));
  // Declared after the folder and so destroyed before it: Windows does not delete a library's file
  // while it is still mapped.
  const palisade::OwnedModule loaded(LoadLibraryW(library.c_str()));
  ASSERT_TRUE(loaded);

  struct Case {
    const char* what;
    std::wstring path;
    const void* image;
    bool same;
  };
  const Case cases[] = {
      {"this program's own file", ownProgram(), GetModuleHandleW(nullptr), true},
      {"a byte copy of it", copy, GetModuleHandleW(nullptr), false},
      {"a library's own file", library, loaded.get(), true},
      {"a byte copy of the library", libraryCopy, loaded.get(), false},
      {"another program's file for the library", ownProgram(), loaded.get(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isFileOf(c.path, c.image), c.same) << c.what;
  // A File that was never opened must match no image.
  palisade::File closed;
  EXPECT_FALSE(palisade::isFileOfImage(closed, GetModuleHandleW(nullptr)));
}

// The product's Uninstall key, removed again when the test ends.
struct ProductKey : SavedRegistryValue {
  explicit ProductKey(const std::string& name)
      : SavedRegistryValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name,
                           "DisplayName") {}
};

std::string product(const std::string& name) {
  return R"(
[product]
name = ")" + name + R"("
version = "1.0"

[setup]
flags = ["register-uninstaller"]
uninstall-data-folder = "Uninstall"
uninstaller-name = "uninstall.exe"

[[files]]
source = "readme.txt"
)";
}

// Two installers: the one that runs, and another one that someone names.
struct TwoInstallers {
  // These names must equal the ones build() passes to product(), or the guards would watch other
  // keys than the products' own.
  ProductKey ownKey{"Own File Product"};
  ProductKey otherKey{"Other File Product"};
  Scenario own, other;
  // A failed ASSERT_TRUE returns only from this method, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  void build() {
    std::string error;
    ASSERT_TRUE(own.build(product("Own File Product"), {{"readme.txt", "own product"}}, error)) << error;
    ASSERT_TRUE(other.build(product("Other File Product"), {{"readme.txt", "other product"}}, error)) << error;
  }
};

TEST(OwnFileScenario, ThePayloadComesFromTheLoadedFileNotTheNameOnTheCommandLine) {
  TwoInstallers installers;
  ASSERT_NO_FATAL_FAILURE(installers.build());
  const std::wstring folder = installers.own.folder.wide() + L"\\Product";
  // The first word of a command line is only a convention: here it names the other installer,
  // while the program started is the own one.
  const std::wstring commandLine = L"\"" + installers.other.installerPath() + L"\" /a /d:\"" + folder + L"\"";
  EXPECT_EQ(Scenario::runProgramWithPerson(installers.own.installerPath(), commandLine,
                                           installers.own.folder.wide(), [](DWORD) {}),
            1);
  EXPECT_EQ(readWholeFile(folder + L"\\readme.txt"), "own product");
  // The uninstaller is a copy of the installer that ran.
  const std::string uninstaller = readWholeFile(folder + L"\\Uninstall\\uninstall.exe");
  // Compared inside EXPECT_TRUE so that a failure prints a size and not two whole programs.
  EXPECT_TRUE(uninstaller == readWholeFile(installers.own.installerPath()))
      << "the uninstaller has " << uninstaller.size() << " bytes";
}

TEST(OwnFileScenario, AFileThatTookTheRunningInstallersNameIsRefused) {
  TwoInstallers installers;
  ASSERT_NO_FATAL_FAILURE(installers.build());
  const std::wstring program = installers.own.installerPath();
  const std::wstring folder = installers.own.folder.wide() + L"\\Product";
  // Not const, because CreateProcessW may write into the command line it is given.
  std::wstring commandLine = L"\"" + program + L"\" /a /d:\"" + folder + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  // Started suspended, the program is mapped but has run none of its code, so the swap below comes
  // before it can open its own file.
  ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                             nullptr, installers.own.folder.wide().c_str(), &startup, &created));
  const palisade::OwnedProcess process(created);
  // A run that went wrong is ended with the test.
  struct Ender {
    HANDLE process;
    // Runs on an early return from a failed ASSERT too, and before the process handles close,
    // since ender is declared after them. The wait of 0 only asks whether the process still runs.
    ~Ender() {
      if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 1);
    }
  } ender{process.process.get()};
  // The program is mapped; its file moves away and another takes its name.
  const std::wstring moved = installers.own.folder.wide() + L"\\moved.exe";
  // Windows lets the file of a running program be renamed but not overwritten, so it must move
  // away before the copy can take its name.
  const bool swapped = MoveFileW(program.c_str(), moved.c_str()) &&
                       CopyFileW(installers.other.installerPath().c_str(), program.c_str(), FALSE);
  ResumeThread(process.thread.get());
  ASSERT_TRUE(swapped) << "the running program's file could not be replaced: " << GetLastError();

  HWND box = waitForDialog(created.dwProcessId, 20000);
  ASSERT_NE(box, nullptr) << "no message";
  const std::string text = messageBoxText(box);
  const std::string expected = "Error code 1: The installer could not open itself.\r\nFilename: " +
                               narrow1252(program) + "\r\nError #14: The file's contents are corrupted.";
  EXPECT_EQ(text, expected);
  // If OK cannot be pressed, Cancel is tried, so that an open box does not use up the wait below.
  if (!pressButton(box, IDOK)) pressButton(box, IDCANCEL);
  EXPECT_EQ(WaitForSingleObject(process.process.get(), 20000), WAIT_OBJECT_0);
  // No readme.txt means that neither payload was installed. If there is one, its text in the
  // message tells whose it was.
  EXPECT_EQ(GetFileAttributesW((folder + L"\\readme.txt").c_str()), INVALID_FILE_ATTRIBUTES)
      << "installed from the file that took the name: " << readWholeFile(folder + L"\\readme.txt");
}

}  // namespace
