// The runtime started with exact command lines: every command-line error ends
// in the usage message box and exit code 1.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "win/support/process.h"

using namespace testsupport;

namespace {

struct Outcome {
  std::string caption;
  std::string text;
  int exitCode = -2;
};

// Starts the runtime with `arguments`, reads the first dialog it shows,
// presses OK and returns what it saw.
Outcome runWithArguments(const std::wstring& arguments, const std::wstring& program = runtimePath()) {
  Outcome run;
  Process process;
  std::wstring line = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  if (!process.start(program, line)) {
    ADD_FAILURE() << process.error();
    return run;
  }
  HWND box = waitForDialog(process.id(), 20000);
  if (!box) {
    ADD_FAILURE() << "no message box appeared; exit code " << process.wait(0);
    return run;
  }
  run.caption = windowText1252(box);
  run.text = messageBoxText(box);
  pressButton(box, IDOK);
  run.exitCode = process.wait(20000);
  return run;
}

TEST(RuntimeCommandLine, ErrorsShowTheUsageMessageAndExitWithOne) {
  struct Case {
    const wchar_t* arguments;
    const char* firstLine;
  } cases[] = {
      {L"/x", "Illegal command line atom:\nx"},
      {L"/a -Bogus", "Illegal command line atom:\nBogus"},
      {L"setup", "Unexpected command line parameter:\nsetup"},
      {L"/u", "Product name required"},
      {L"/u:\"\"", "Product name required"},
      {L"/uninstall", "Product name required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow1252(c.arguments));
    Outcome run = runWithArguments(c.arguments);
    EXPECT_EQ(run.caption, "Error");
    EXPECT_EQ(run.text, palisade::usageMessage(c.firstLine, "palisade-setup.exe"));
    EXPECT_EQ(run.exitCode, 1);
  }
}

TEST(RuntimeCommandLine, WithoutPayloadSaysThereIsNoInstallationData) {
  const char* expected =
      "This program performs installations and uninstallations.\r\nThere is no installation data "
      "present.\r\nNo uninstallation parameters were specified.\r\n\r\nYou should not delete this "
      "program or execute it directly.";
  Outcome plain = runWithArguments(L"/a /min");
  EXPECT_EQ(plain.text, expected);
  EXPECT_EQ(plain.exitCode, 1);

  // A command line whose program name does not exist falls back to the
  // module's own file name.
  Process process;
  std::wstring line = L"\"C:\\no such folder\\missing\" /a";
  ASSERT_TRUE(process.start(runtimePath(), line)) << process.error();
  HWND box = waitForDialog(process.id(), 20000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(messageBoxText(box), expected);
  pressButton(box, IDOK);
  EXPECT_EQ(process.wait(20000), 1);
}

}  // namespace
