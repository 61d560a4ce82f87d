// The product registry key and the registry script against Wine's registry:
// every value type is read back through the system and compared byte for
// byte. Each test works below keys of its own and removes them again.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/registry_script.h"
#include "engine/stages.h"
#include "state/install_state.h"
#include "win/registry_script_support.h"

namespace palisade {
namespace {

using namespace registrytest;

// Feeds small registry scripts to the stage functions and compares what the system then holds with
// expected types, bytes and failure text. stateWithScript builds the state they work on; its
// installation folder is what %InstallDir% turns into. A ScopedKey clears the key tree first, and
// its path goes into the script text. After writeProductRegistry or runRegistryScript has run on
// the state, the test checks failureSummary and the registry, before the ScopedKey goes out of
// scope and clears the tree again.
InstallState stateWithScript(const String& script) {
  InstallState state;
  state.productName = "Script Test";
  state.installationFolder = "C:\\Program Files\\Script Test";
  state.setup.registryScript = script;
  return state;
}

TEST(RegistryScriptStage, EveryTypeIsWrittenByteForByte) {
  ScopedKey scratch(HKEY_CURRENT_USER, "Software\\" + uniqueName("script"));
  const String key = "\\HKCU\\" + scratch.path();
  // A record here is key path, value name, type number, data, install flag and a last flag. An
  // empty name means the key's default value; that record is written although its last flag is 0.
  // Inside quotes a comma is plain data and a doubled quote stands for one.
  const String script = key + ",Text,1,%InstallDir%\\run.exe,1,1\r\n" +
                        key + ",Expandable,2,%InstallDir%\\run.exe,1,1\r\n" +
                        key + ",Binary,3,0A 0B 0C,1,1\r\n" +
                        key + ",OddBinary,3,0A0,1,1\r\n" +
                        key + ",MinusOne,4,-1,1,1\r\n" +
                        key + ",Twelve,4,12abc,1,1\r\n" +
                        key + ",Big,11,1311768467294899695,1,1\r\n" +
                        key + ",None,0,raw text,1,1\r\n" +
                        key + ",,1,the default,1,0\r\n" +
                        key + ",\"Quoted, name\",1,\"a \"\"b\"\", c\",1,1\r\n" +
                        key + "\\Sub,Skipped,1,never,0,1\r\n" +
                        key + "\\Sub,AlsoSkipped,1,never,,1\r\n";
  InstallState state = stateWithScript(script);
  writeProductRegistry(state);
  EXPECT_EQ(state.failureSummary, "");
  EXPECT_EQ(state.stageLog.memoryText(), "");

  // 12abc is read up to the first non-digit and gives 12. 1311768467294899695 is
  // 0x1234567890ABCDEF, stored low byte first, from EF to 12. The three digits 0A0 make no whole
  // bytes, so their characters are stored as they are. %InstallDir% is replaced in the plain text
  // but stays in the expandable one.
  struct Expected {
    const char* name;
    DWORD type;
    String data;
  } expected[] = {
      {"Text", REG_SZ, "C:\\Program Files\\Script Test\\run.exe"},
      {"Expandable", REG_EXPAND_SZ, "%InstallDir%\\run.exe"},
      {"Binary", REG_BINARY, bytes({0x0A, 0x0B, 0x0C})},
      {"OddBinary", REG_BINARY, "0A0"},
      {"MinusOne", REG_DWORD, bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"Twelve", REG_DWORD, bytes({12, 0, 0, 0})},
      {"Big", REG_QWORD, bytes({0xEF, 0xCD, 0xAB, 0x90, 0x78, 0x56, 0x34, 0x12})},
      {"None", REG_NONE, "raw text"},
      {"", REG_SZ, "the default"},
      {"Quoted, name", REG_SZ, "a \"b\", c"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const RawValue raw = readRaw(HKEY_CURRENT_USER, scratch.path(), e.name);
    // Ends the test at once, since type and bytes mean nothing after a failed read.
    ASSERT_EQ(raw.result, ERROR_SUCCESS);
    EXPECT_EQ(raw.type, e.type);
    EXPECT_EQ(raw.bytes, e.data);
  }
  // Records whose install flag is not exactly "1" create nothing.
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, scratch.path() + "\\Sub"));
}

TEST(RegistryScriptStage, KeyRecordsAndAllUsersPaths) {
  ScopedKey scratch(HKEY_CURRENT_USER, "Software\\" + uniqueName("keys"));
  // Blanks around a record are dropped, and a path alone creates the key with its missing parents.
  // The last record holds nothing but quoted blanks and must leave no failure line.
  const String script = "  \\HKCU\\" + scratch.path() + "\\Empty\\Deep  \r\n" +
                        "\\HKAU\\" + scratch.path() + "\\Users\r\n" +
                        "\\HKAU\\" + scratch.path() + "\\Users\\Values,Count,4,7,1,1\r\n" +
                        "\\HKAU\\" + scratch.path() + "\\Users\\Values,Name,1,%InstallDir%,1,1\r\n" +
                        "\"  \"\r\n";
  InstallState state = stateWithScript(script);
  runRegistryScript(state);
  EXPECT_EQ(state.failureSummary, "");
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, scratch.path() + "\\Empty\\Deep"));
  // The current user's hive is one of the machine's profiles.
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, scratch.path() + "\\Users"));
  RawValue count = readRaw(HKEY_CURRENT_USER, scratch.path() + "\\Users\\Values", "Count");
  ASSERT_EQ(count.result, ERROR_SUCCESS);
  EXPECT_EQ(count.type, REG_DWORD);
  EXPECT_EQ(count.bytes, bytes({7, 0, 0, 0}));
  RawValue name = readRaw(HKEY_CURRENT_USER, scratch.path() + "\\Users\\Values", "Name");
  EXPECT_EQ(name.bytes, "C:\\Program Files\\Script Test");
}

TEST(RegistryScriptStage, FailuresGoToTheSummary) {
  ScopedKey scratch(HKEY_CURRENT_USER, "Software\\" + uniqueName("bad"));
  // Four fields and seven fields are both illegal, and such a record is reported whole. The
  // unknown root HKXX fails at creating the key instead, so its line names the path alone.
  const String script = "\\HKCU\\" + scratch.path() + ",A,1,x\r\n" +
                        "\\HKXX\\Software\\Nowhere,Name,1,x,1,1\r\n" +
                        "\\HKCU\\" + scratch.path() + ",Fine,1,written,1,1\r\n" +
                        "a,b,c,d,e,f,g\r\n";
  InstallState state = stateWithScript(script);
  runRegistryScript(state);
  EXPECT_EQ(state.failureSummary, "Illegal registry entry: \\HKCU\\" + scratch.path() + ",A,1,x\r\n" +
                                      "Failed to create registry key: \\HKXX\\Software\\Nowhere\r\n" +
                                      "Illegal registry entry: a,b,c,d,e,f,g\r\n");
  // The records after a failure still run.
  EXPECT_EQ(readRaw(HKEY_CURRENT_USER, scratch.path(), "Fine").bytes, "written");
}

TEST(RegistryScriptStage, ProductKeyInEveryHiveAndTheMachine) {
  const String name = uniqueName("product");
  // Guards the parent of the Editor key, so that the level the stage creates on the way is removed
  // too.
  ScopedKey machine(HKEY_LOCAL_MACHINE, "Software\\" + name);
  ScopedKey user(HKEY_CURRENT_USER, "Software\\" + name);
  InstallState state = stateWithScript("");
  state.setup.productRegistryPath = name + "\\Editor";
  writeProductRegistry(state);
  EXPECT_EQ(state.failureSummary, "");
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "Software\\" + name + "\\Editor"));
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Software\\" + name + "\\Editor"));

  // Again over the existing keys: simply opened.
  writeProductRegistry(state);
  EXPECT_EQ(state.failureSummary, "");

  // No name, no key.
  InstallState none = stateWithScript("");
  writeProductRegistry(none);
  EXPECT_EQ(none.failureSummary, "");
}

}  // namespace
}  // namespace palisade
