// Installers started without /a over a previous installation: the
// questions before installing over it, the must-uninstall page and its
// batch; a second installer while the first runs; and a person's
// uninstallation through the registered command.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/wizard_scenario.h"

using namespace testsupport;

namespace {

// ------------------------------------------------------------------ previous installation

// A 1.0 installation, then installers of other versions: the question's
// first line tells same, upgrade or downgrade (or neither without the
// comparison), a No says that the installation was cancelled and changes
// nothing; a Yes installs into the previous folder without a destination
// page.
TEST_F(WizardScenario, PreviousInstallationQuestions) {
  Product first;
  ASSERT_NO_FATAL_FAILURE(installAutomatically(first, previous));
  const std::string question = "\r\n" + previous + "\r\n\r\n" + text("en", 7);

  struct Case {
    const char* version;
    bool compare;
    int firstLine;
  };
  const Case cases[] = {{"2.0", true, 5}, {"1.0", true, 4}, {"0.9", true, 6}, {"2.0", false, 3}, {"0.9", false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + (c.compare ? " compared" : " not compared"));
    Product p;
    p.version = c.version;
    if (c.compare) p.flags = ", \"compare-versions\"";
    ASSERT_NO_FATAL_FAILURE(build(p));
    Answers answers;
    answers.boxes = {IDNO};
    std::vector<std::string> seen;
    const int exitCode = walkInstaller(scenario, answers, seen);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(joined(seen), joined({kGreeting, boxLine(text("en", 2), text("en", c.firstLine) + question), kCancelled}));
    EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath, "DisplayVersion"), "1.0");
    EXPECT_FALSE(pathExists(install));
  }

  // The warning below a version: 1.0 is below 1.5, and its Cancel ends the
  // run without a message.
  {
    Product p;
    p.version = "2.0";
    p.flags = ", \"compare-versions\", \"warn-below-version\"";
    p.setup = "warn-below-version = \"1.5\"";
    ASSERT_NO_FATAL_FAILURE(build(p));
    Answers answers;
    answers.boxes = {IDYES, IDCANCEL};
    std::vector<std::string> seen;
    const int exitCode = walkInstaller(scenario, answers, seen);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(joined(seen), joined({kGreeting, boxLine(text("en", 2), text("en", 5) + question),
                                    boxLine(text("en", 20), text("en", 72))}));
    EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath, "DisplayVersion"), "1.0");
  }

  // 1.0 is not below 0.5: no warning; Yes installs 2.0 over 1.0 in its
  // folder, and the destination page is not shown. The answered question
  // made it an upgrade: the upgrade batch runs, then the reinstallation
  // batch, and the log calls it a reinstallation.
  const std::string batches = "\n[batches]\nupgrade = 'echo upgrade>> \"%InstallDir%\\batches.txt\"'\n"
                              "reinstall = 'echo reinstall>> \"%InstallDir%\\batches.txt\"'\n";
  {
    Product p;
    p.version = "2.0";
    p.flags = ", \"compare-versions\", \"warn-below-version\", \"destination-page\"";
    p.setup = "warn-below-version = \"0.5\"";
    p.more = batches;
    ASSERT_NO_FATAL_FAILURE(build(p));
    Answers answers;
    answers.boxes = {IDYES};
    std::vector<std::string> seen;
    const int exitCode = walkInstaller(scenario, answers, seen);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(joined(seen), joined({kGreeting, boxLine(text("en", 2), text("en", 5) + question),
                                    boxLine(text("en", 43), text("en", 42))}));
    expectInstalledIn(previous, "2.0");
    EXPECT_FALSE(pathExists(install));
    EXPECT_EQ(readWholeFile(widen(previous + "\\batches.txt")), "upgrade\r\nreinstall\r\n");
    const std::string log = readWholeFile(widen(previous + "\\Uninstall\\Install.LOG"));
    EXPECT_NE(log.find("Install type: Reinstall\r\nInstall location: " + previous + "\r\n"), std::string::npos) << log;
  }

  // 2.0 is below 2.5: the warning, and its OK goes on.
  {
    Product p;
    p.version = "3.0";
    p.flags = ", \"compare-versions\", \"warn-below-version\"";
    p.setup = "warn-below-version = \"2.5\"";
    ASSERT_NO_FATAL_FAILURE(build(p));
    Answers answers;
    answers.boxes = {IDYES, IDOK};
    std::vector<std::string> seen;
    const int exitCode = walkInstaller(scenario, answers, seen);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(joined(seen), joined({kGreeting, boxLine(text("en", 2), text("en", 5) + question),
                                    boxLine(text("en", 20), text("en", 72)), boxLine(text("en", 43), text("en", 42))}));
    expectInstalledIn(previous, "3.0");
  }
}

// ------------------------------------------------------------------ must uninstall first

class WizardScenarioMustUninstall : public WizardScenario {
 protected:
  void SetUp() override {
    WizardScenario::SetUp();
    DeleteFileW(reinstallBatch().c_str());
    Product first;
    ASSERT_NO_FATAL_FAILURE(installAutomatically(first, previous));
    quietUninstall = registryText(HKEY_LOCAL_MACHINE, keyPath, "QuietUninstallString");
    ASSERT_FALSE(quietUninstall.empty());
    Product p;
    p.version = "2.0";
    p.flags = ", \"uninstall-previous-first\"";
    p.setup = "uninstall-below-version = \"1.5\"";
    ASSERT_NO_FATAL_FAILURE(build(p));
  }

  // The batch's three lines for an installer started with `arguments`.
  std::string expectedBatch(const std::wstring& arguments) const {
    const std::string batch = narrow1252(reinstallBatch());
    const std::string folder = batch.substr(0, batch.find_last_of('\\'));
    const std::string parent = folder.substr(0, folder.find_last_of('\\'));
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    const std::string interpreter = std::string(system) + "\\cmd.exe";
    return quietUninstall + "\r\n\"" + narrow1252(scenario.installerPath()) + "\" " + narrow1252(arguments) +
           "\r\ndel \"" + batch + "\" & start \"\" /b /d \"" + parent + "\" \"" + interpreter +
           "\" /c \"ping -n 3 127.0.0.1 > nul & rd " + folder.substr(parent.size() + 1) + "\"\r\n";
  }

  // The batch as soon as it is complete; empty when it did not come.
  static std::string readBatchWhenWritten(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
      const std::string bytes = readWholeFile(reinstallBatch());
      if (bytes != "<unreadable>" && bytes.find("\r\ndel ") != std::string::npos && bytes.back() == '\n') return bytes;
      Sleep(20);
    }
    return std::string();
  }

  testing::AssertionResult batchDone() {
    return waitUntil([] { return !privateBatchExists(L"utrri.bat"); },
                     "utrri.bat to run and delete itself and its folder", 90000);
  }

  std::string quietUninstall;
};


// Even in automatic mode the page shows; Uninstall writes the batch, which
// removes 1.0 and runs this installer again (automatically: it installs 2.0).
// A utrri.bat planted under the batch's old fixed name in the temporary
// folder (a link to another's file) is neither written through nor run.
TEST_F(WizardScenarioMustUninstall, UninstallInAutomaticModeRemovesThePreviousAndInstallsAgain) {
  const std::wstring arguments = L"/a /d:\"" + widen(install) + L"\"";
  const std::string planted = narrow1252(temporaryFolder()) + "utrri.bat";
  const std::string victim = install + "-victim.txt";
  ASSERT_TRUE(plantLink(planted, victim));
  std::vector<std::string> seen;
  std::string batch;
  const int exitCode = scenario.runWithPerson(arguments, [&](DWORD id) {
    WizardWalk walk(id);
    if (HWND page = walk.next()) {
      walk.press(page, IDC_PAGE_GO_ON);
      batch = readBatchWhenWritten(10000);
    }
    walk.watchUntilEnd();
    seen = walk.seen;
  });
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(joined(seen), joined({kMustUninstallPage}));
  EXPECT_EQ(batch, expectedBatch(arguments));
  ASSERT_TRUE(batchDone());
  expectInstalledIn(install, "2.0");
  EXPECT_TRUE(waitUntil([&] { return !pathExists(previous) && !selfRemovalBatchExists(); },
                        "the previous installation and its uninstaller's batch to be gone"));
  EXPECT_EQ(readWholeFile(widen(victim)), "victim") << "written through the planted name";
  EXPECT_TRUE(pathExists(planted)) << "the planted name is left alone";
  DeleteFileA(planted.c_str());
  DeleteFileA(victim.c_str());
}

// Another tool registered the command as an expandable value: the batch
// gets it with the variable replaced (its "%" would otherwise be taken
// literally), so the previous version goes before the installer runs again.
TEST_F(WizardScenarioMustUninstall, AnExpandableUninstallCommandReachesTheBatchExpanded) {
  const size_t drive = quietUninstall.find("C:\\");
  ASSERT_NE(drive, std::string::npos) << quietUninstall;
  const std::string expandable = quietUninstall.substr(0, drive) + "%SystemDrive%" + quietUninstall.substr(drive + 2);
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  const LONG written = RegSetValueExA(key, "QuietUninstallString", 0, REG_EXPAND_SZ,
                                      reinterpret_cast<const BYTE*>(expandable.c_str()), expandable.size() + 1);
  RegCloseKey(key);
  ASSERT_EQ(written, ERROR_SUCCESS);
  const std::wstring arguments = L"/a /d:\"" + widen(install) + L"\"";
  std::string batch;
  const int exitCode = scenario.runWithPerson(arguments, [&](DWORD id) {
    WizardWalk walk(id);
    if (HWND page = walk.next()) {
      walk.press(page, IDC_PAGE_GO_ON);
      batch = readBatchWhenWritten(10000);
    }
    walk.watchUntilEnd();
  });
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(batch, expectedBatch(arguments));
  ASSERT_TRUE(batchDone());
  expectInstalledIn(install, "2.0");
  EXPECT_TRUE(waitUntil([&] { return !pathExists(previous) && !selfRemovalBatchExists(); },
                        "the previous installation and its uninstaller's batch to be gone"));
}

// The batch is read by the command processor, in the console's code page
// and with "%" starting a variable: a destination with a letter outside ASCII
// and a "%" still reaches the installer that the batch starts again.
TEST_F(WizardScenarioMustUninstall, TheBatchHandsOnADestinationWithPercentAndLettersOutsideAscii) {
  const std::string folder = install + "\\B\xC3\xBCro 100%";  // UTF-8
  const int exitCode = scenario.runWithPerson(L"/a /d:\"" + widen(folder) + L"\"", [&](DWORD id) {
    WizardWalk walk(id);
    if (HWND page = walk.next()) walk.press(page, IDC_PAGE_GO_ON);
    walk.watchUntilEnd();
  });
  EXPECT_EQ(exitCode, 1);
  ASSERT_TRUE(batchDone());
  EXPECT_EQ(readWholeFile(widen(folder + "\\app.txt")), "the application\r\n");
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath, "DisplayVersion"), "2.0");
  EXPECT_FALSE(pathExists(previous + "\\app.txt"));
}

// Started by a person (the greeting comes before the check): the batch
// removes 1.0 before it starts the installer again, which then finds nothing
// to remove and greets; its Cancel ends it.
TEST_F(WizardScenarioMustUninstall, TheBatchRemovesThePreviousBeforeItStartsTheInstallerAgain) {
  std::vector<std::string> seen, seenAgain;
  std::string batch;
  bool previousKeyWhileAgain = true;
  DWORD again = 0;
  std::string processes;
  const int exitCode = scenario.runWithPerson(L"", [&](DWORD id) {
    WizardWalk walk(id);
    if (HWND greeting = walk.next()) walk.press(greeting, IDC_PAGE_GO_ON);
    if (HWND page = walk.next()) walk.press(page, IDC_PAGE_GO_ON);
    walk.watchUntilEnd();
    seen = walk.seen;
    again = waitForProcessOf(scenario.installerPath(), id, 60000);
    if (!again) processes = processList();
  });
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(joined(seen), joined({kGreeting, kMustUninstallPage}));
  ASSERT_NE(again, 0u) << "the installer was not started again; running:\n" << processes;
  {
    WizardWalk walk(again);
    if (HWND greeting = walk.next(60000)) {
      // The batch waits for this run: it is still there to read.
      batch = readWholeFile(reinstallBatch());
      previousKeyWhileAgain = registryKeyExists(HKEY_LOCAL_MACHINE, keyPath);
      walk.press(greeting, IDC_PAGE_CANCEL);
    }
    walk.watchUntilEnd();
    seenAgain = walk.seen;
    EXPECT_TRUE(walk.ended());
  }
  EXPECT_EQ(joined(seenAgain), joined({kGreeting}));
  EXPECT_EQ(batch, expectedBatch(L""));
  EXPECT_FALSE(previousKeyWhileAgain) << "the previous installation was still registered";
  ASSERT_TRUE(batchDone());
  EXPECT_TRUE(processesOf(scenario.installerPath()).empty());
  EXPECT_TRUE(waitUntil([&] { return !pathExists(previous) && !selfRemovalBatchExists(); },
                        "the previous installation and its uninstaller's batch to be gone"));
  EXPECT_FALSE(pathExists(install));
}

TEST_F(WizardScenarioMustUninstall, CancelKeepsThePreviousInstallationAndWritesNoBatch) {
  Answers answers;
  answers.cancelOn = "page plain";
  std::vector<std::string> seen;
  const int exitCode = walkInstaller(scenario, answers, seen);
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(joined(seen), joined({kGreeting, kMustUninstallPage}));
  EXPECT_FALSE(privateBatchExists(L"utrri.bat"));
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath, "DisplayVersion"), "1.0");
  EXPECT_TRUE(pathExists(previous + "\\app.txt"));
  EXPECT_FALSE(pathExists(install));
}

// A previous installation without an uninstall command cannot be removed
// first: the run stops with the must-uninstall text in an error box.
TEST_F(WizardScenarioMustUninstall, WithoutAnUninstallCommandTheRunStops) {
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  RegDeleteValueA(key, "QuietUninstallString");
  RegDeleteValueA(key, "UninstallString");
  RegCloseKey(key);
  std::vector<std::string> seen;
  const int exitCode = scenario.runWithPerson(L"", [&](DWORD id) {
    WizardWalk walk(id);
    walkThrough(walk, Answers{});
    seen = walk.seen;
  });
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(joined(seen), joined({kGreeting, boxLine(text("en", 21), text("en", 9))}));
  EXPECT_FALSE(privateBatchExists(L"utrri.bat"));
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath, "DisplayVersion"), "1.0");
  EXPECT_FALSE(pathExists(install));
}

// ------------------------------------------------------------------ single instance

TEST_F(WizardScenario, ASecondInstallerWaitsForTheFirst) {
  Product p;
  p.flags = ", \"single-instance\"";
  ASSERT_NO_FATAL_FAILURE(build(p));
  std::vector<std::string> seenFirst, seenSecond;
  int secondExit = -3;
  const int firstExit = scenario.runWithPerson(L"", [&](DWORD id) {
    WizardWalk walk(id);
    if (HWND greeting = walk.next()) {
      // The first holds the family's mutex while it greets.
      secondExit = scenario.runWithPerson(L"", [&](DWORD secondId) {
        WizardWalk second(secondId);
        walkThrough(second, Answers{});
        seenSecond = second.seen;
      });
      walk.press(greeting, IDC_PAGE_CANCEL);
    }
    walk.watchUntilEnd();
    seenFirst = walk.seen;
  });
  EXPECT_EQ(firstExit, 1);
  EXPECT_EQ(secondExit, 1);
  EXPECT_EQ(joined(seenFirst), joined({kGreeting}));
  EXPECT_EQ(joined(seenSecond), joined({boxLine(text("en", 21), text("en", 91))}));
  EXPECT_FALSE(pathExists(install));
}

// ------------------------------------------------------------------ a person's uninstallation

// Installed by a person in the second language, the product's uninstaller
// asks in that language.
TEST_F(WizardScenario, APersonUninstallsThroughTheRegisteredCommand) {
  const MachineSnapshot before = picture();
  Product p;
  p.languages = 2;
  ASSERT_NO_FATAL_FAILURE(build(p));
  Answers inGerman;
  inGerman.language = 1;
  ASSERT_EQ(scenario.runWithPerson(L"", [&](DWORD id) {
    WizardWalk walk(id);
    walkThrough(walk, inGerman);
  }), 1);
  ASSERT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath, "InstallLocation"), install);
  const MachineSnapshot installed = picture();
  const std::string command = registryText(HKEY_LOCAL_MACHINE, keyPath, "UninstallString");
  ASSERT_GT(command.size(), 2u);
  ASSERT_EQ(command[0], '"') << command;
  const std::wstring program = widen(command.substr(1, command.find('"', 1) - 1));
  EXPECT_EQ(command.find(" /a"), std::string::npos) << command;

  const auto uninstall = [&](int answer, std::vector<std::string>& seen) {
    Answers answers;
    answers.boxes = {answer};
    return Scenario::runProgramWithPerson(program, widen(command), scenario.folder.wide(), [&](DWORD id) {
      WizardWalk walk(id);
      walkThrough(walk, answers);
      seen = walk.seen;
    });
  };
  const std::string confirmation = boxLine(text("de", 55), text("de", 53));

  std::vector<std::string> seen;
  EXPECT_EQ(uninstall(IDNO, seen), 1);
  EXPECT_EQ(joined(seen), joined({confirmation}));
  EXPECT_EQ(MachineSnapshot::difference(installed, picture()), "") << "a No changes nothing";

  EXPECT_EQ(uninstall(IDYES, seen), 0);
  EXPECT_EQ(joined(seen), joined({confirmation, boxLine(text("de", 15), text("de", 34))}));
  EXPECT_TRUE(waitUntil([&] { return !pathExists(install) && !selfRemovalBatchExists(); },
                        "delunins.bat to remove the uninstaller, the installation folder and itself"));
  EXPECT_EQ(MachineSnapshot::difference(before, picture()), "");
}

}  // namespace
