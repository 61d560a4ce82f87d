#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/startup.h"

namespace palisade {
namespace {

CommandLine parseOk(const String& raw) {
  CommandLine options;
  String usage;
  EXPECT_TRUE(parseCommandLine(raw, options, usage)) << raw << " -> " << usage;
  return options;
}

// The text comes back bare: parseCommandLine gives only the reason and the offending atom, and
// usageMessage adds the list of switches.
String parseError(const String& raw) {
  CommandLine options;
  String usage;
  EXPECT_FALSE(parseCommandLine(raw, options, usage)) << raw;
  return usage;
}

TEST(CommandLine, SwitchesAndQuotedValues) {
  CommandLine o = parseOk("/A /d:\"C:\\My Apps\\Tool\" -n:Product /min");
  EXPECT_TRUE(o.automaticMode);
  EXPECT_EQ(o.installationFolder, "C:\\My Apps\\Tool");
  EXPECT_EQ(o.productName, "Product");
  EXPECT_TRUE(o.startMinimized);
  EXPECT_FALSE(o.uninstallMode);

  for (const char* atom : {"-min", "/MIN", "/Min"}) EXPECT_TRUE(parseOk(atom).startMinimized) << atom;
  EXPECT_EQ(parseOk("/d:\"C:\\Program Files\\My Tool\"").installationFolder, "C:\\Program Files\\My Tool");
}

TEST(CommandLine, DoubledQuoteInsideSectionIsOneQuote) {
  EXPECT_EQ(parseOk("/n:\"Say \"\"hi\"\"\"").productName, "Say \"hi\"");
  // Only an enclosing pair is removed.
  EXPECT_EQ(parseOk("/n:ab\"c\"").productName, "ab\"c\"");
}

TEST(CommandLine, BatchAndLaunchValues) {
  // The number after b counts from 1 while the array counts from 0, so /b3 fills index 2 and the
  // missing /b2 leaves index 1 empty. Two tildes become a line break, and backquotes become double
  // quotes in the /r value.
  CommandLine o = parseOk("/b1:\"echo one~~echo two\" /b3:\"del x\" /r:\"`C:\\a b\\app.exe` -x\"");
  EXPECT_EQ(o.batchAdditions[0], "echo one\r\necho two");
  EXPECT_EQ(o.batchAdditions[1], "");
  EXPECT_EQ(o.batchAdditions[2], "del x");
  EXPECT_EQ(o.launchOnExit, "\"C:\\a b\\app.exe\" -x");
  // A value without its opening quote is not one of these switches.
  EXPECT_EQ(parseError("/r:app.exe"), "Illegal command line atom:\nr:app.exe");
  // A later atom of the same kind replaces the earlier value.
  EXPECT_EQ(parseOk("/d:one /d:two").installationFolder, "two");
}

TEST(CommandLine, UninstallPrefixTrap) {
  struct Case {
    const char* raw;
    const char* name;
  } cases[] = {
      {"/u:\"My Product\"", "My Product"},
      {"/u", ""},
      {"/u:\"\"", ""},
      {"/uninstall", ""},
      {"/update", ""},
      {"-U:Tool", "Tool"},
  };
  // Any atom here that begins with u, in either case, turns uninstall mode on, even /update. Only
  // text after a colon becomes the product name.
  for (const Case& c : cases) {
    CommandLine o = parseOk(c.raw);
    EXPECT_TRUE(o.uninstallMode) << c.raw;
    EXPECT_EQ(o.uninstallProductName, c.name) << c.raw;
  }
}

TEST(CommandLine, Errors) {
  EXPECT_EQ(parseError("setup"), "Unexpected command line parameter:\nsetup");
  EXPECT_EQ(parseError("/a word"), "Unexpected command line parameter:\nword");
  EXPECT_EQ(parseError("/x"), "Illegal command line atom:\nx");
  EXPECT_EQ(parseError("/ab"), "Illegal command line atom:\nab");
  EXPECT_EQ(parseError("/d"), "Illegal command line atom:\nd");
}

TEST(CommandLine, OnlyNineteenAtomsAreLookedAt) {
  String raw;
  // Each turn adds three characters, so 19 turns fill all the places that are looked at.
  for (int i = 0; i < 19; ++i) raw += "/a ";
  CommandLine o = parseOk(raw + "/x /y /z /w /v /u");  // atoms 20 to 25 are ignored
  EXPECT_FALSE(o.uninstallMode);
  // Cutting to 54 characters keeps 18 atoms, which makes /x the nineteenth and still an error.
  EXPECT_EQ(parseError(raw.substr(0, 18 * 3) + "/x"), "Illegal command line atom:\nx");
}

TEST(CommandLine, UnterminatedQuoteTakesTheRest) {
  // Read as atoms of their own, /x and /y would make the parse fail.
  CommandLine o = parseOk("/a /n:\"Open Product /x /y");
  EXPECT_TRUE(o.automaticMode);
  EXPECT_EQ(o.productName, "Open Product /x /y");
}

TEST(CommandLine, WhiteSpaceOfEveryKindSeparatesAtoms) {
  CommandLine o = parseOk("\r\n\t /a\t/min\r\n/n:x  ");
  EXPECT_TRUE(o.automaticMode);
  EXPECT_TRUE(o.startMinimized);
  EXPECT_EQ(o.productName, "x");
}

TEST(CommandLine, UsageMessageLayout) {
  String text = usageMessage("Illegal command line atom:\nx", "setup.exe");
  EXPECT_EQ(text.rfind("Illegal command line atom:\nx\r\n\r\nUsage:\r\nsetup.exe [/a] [/b1:\"commands\"]", 0), 0u);
  // The padding differs by switch: /a is followed by 18 spaces and the eight characters of
  // /d:"dir" by 8, so the texts before the tab are 20 and 16 characters long.
  EXPECT_NE(text.find("\r\n/a" + String(18, ' ') + "\tAutomatic mode.\r\n"), String::npos);
  EXPECT_NE(text.find("\r\n/d:\"dir\"" + String(8, ' ') + "\tOverride installation directory.\r\n"), String::npos);
  // This searches the whole text, so a description containing these three letters would fail it
  // too.
  EXPECT_EQ(text.find("min"), String::npos);
  const String tail = "/r:\"program\"\tRun the specified program after a successful installation.";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

}  // namespace
}  // namespace palisade
